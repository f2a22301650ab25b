#include "Stability/LogRedaction.h"

#include <QStringView>
#include <algorithm>
#include <string_view>

namespace {

// Constant data without a destructor: a device object that logs while the process ends still
// finds it. The products' own names come first, then the Bluetooth names the headsets announce.
constexpr std::u16string_view kProductNames[] = {
    u"Parlon2", u"Parlon3", u"Dialon", u"Kivo470", u"Kivo480",
    u"Parlon2 by Tarvo", u"Parlon2 UC by Tarvo", u"Parlon3 by Tarvo", u"Dialon by Tarvo",
};
constexpr std::size_t kOwnNames = 5;

bool among(QStringView given, const std::u16string_view* begin, const std::u16string_view* end) {
    return std::any_of(begin, end, [given](std::u16string_view product) {
        return given == QStringView(product.data(), qsizetype(product.size()));
    });
}

} // namespace

bool isProductName(QStringView text) { return among(text, std::begin(kProductNames), std::begin(kProductNames) + kOwnNames); }

QString deviceNameForLog(const QString& name) {
    const QStringView given(name);
    if (among(given, std::begin(kProductNames), std::end(kProductNames))) return name;
    return LogRedaction::textShape(name, QLatin1StringView("name"));
}
