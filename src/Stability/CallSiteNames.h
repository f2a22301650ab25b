#pragma once
#include <QString>

// Texts derived from a call site's compiler strings (`std::source_location`), which live for the
// whole run: each is worked out once per site and thread, not on every logged line.
namespace CallSiteNames {
// "void ns::Type::fn(int) const" -> "Type::fn", as `Logger::shortFunctionName`.
const QString& shortFunctionName(const char* prettyFunction);
// The file path as text.
const QString& filePath(const char* path);
} // namespace CallSiteNames
