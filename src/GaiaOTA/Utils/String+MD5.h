#pragma once
#include <QString>

namespace GaiaString {
// The MD5 digest of the text's UTF-8 bytes as 32 lowercase hexadecimal digits.
QString md5(const QString& text);
}
