#pragma once
#include <QString>

// True when `version1` is the same as or newer than `version2`, comparing dot-separated numbers left
// to right. Empty parts are dropped, a part that is not a whole signed decimal number counts as 0, and
// the shorter list is padded with zeros. Used only for the application's own version: devices trust
// the backend's verdict.
bool compareVersion(const QString& version1, const QString& version2);
