#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// Text helpers of the device link (version texts, hexadecimal payloads).
namespace StringExtension {

// The characters in reverse order.
QString reverse(const QString& text);
QString removingNullCharacters(const QString& text);
// Spaces removed, ends trimmed, then two base-16 digits per byte; nothing for an odd count or a
// non-hexadecimal pair. Empty text gives empty bytes.
std::optional<QByteArray> hexStringToData(const QString& text);
// Characters [from, to), both clamped to the text; empty when the range is empty.
QString subString(const QString& text, int from, int to);

} // namespace StringExtension
