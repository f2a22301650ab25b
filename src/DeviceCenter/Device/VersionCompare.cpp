/*
 * Compares dotted version texts number by number, so that "1.10" is newer than "1.9". Each text is
 * split and converted to a list of integers, and the first difference decides.
 */
#include "DeviceCenter/Device/VersionCompare.h"

#include <QStringList>
#include <vector>

namespace {

// The whole part must be an optional sign and decimal digits that fit in 64 bits; anything else is 0.
qint64 partValue(const QString& part) {
    int i = 0;
    if (part.startsWith(u'+') || part.startsWith(u'-')) i = 1;
    if (i >= part.size()) return 0;
    // The digits are checked by hand because toLongLong would also accept surrounding spaces.
    for (int k = i; k < part.size(); ++k) {
        const QChar c = part.at(k);
        if (c < u'0' || c > u'9') return 0;
    }
    bool ok = false;
    const qint64 value = part.toLongLong(&ok, 10);
    return ok ? value : 0;
}

std::vector<qint64> parts(const QString& version) {
    std::vector<qint64> out;
    for (const QString& p : version.split(u'.', Qt::SkipEmptyParts)) out.push_back(partValue(p));
    return out;
}

} // namespace

bool compareVersion(const QString& version1, const QString& version2) {
    std::vector<qint64> a = parts(version1);
    std::vector<qint64> b = parts(version2);
    // Padding makes "1.2" and "1.2.0" equal: both become 1, 2, 0 and the loop finds no difference.
    const std::size_t n = std::max(a.size(), b.size());
    a.resize(n, 0);
    b.resize(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return a[i] > b[i];
    }
    return true;
}
