#include "Stability/LogRedaction.h"

#include <QStringView>
#include <algorithm>
#include <string_view>

namespace {

// The names the maker's devices give themselves: the products' own names, and the Bluetooth names
// the headsets announce. Constant data without a destructor: a device object that logs while the
// process ends still finds it.
constexpr std::u16string_view kProductNames[] = {
    u"Parlon2", u"Parlon3", u"Dialon", u"Kivo470", u"Kivo480",
    u"Parlon2 by Tarvo", u"Parlon2 UC by Tarvo", u"Parlon3 by Tarvo", u"Dialon by Tarvo",
};

} // namespace

QString deviceNameForLog(const QString& name) {
    const QStringView given(name);
    if (std::any_of(std::begin(kProductNames), std::end(kProductNames), [given](std::u16string_view product) {
            return given == QStringView(product.data(), qsizetype(product.size()));
        }))
        return name;
    // Characters as Unicode counts them: an emoji is one, however UTF-16 writes it.
    qsizetype characters = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!(name.at(i).isLowSurrogate() && i > 0 && name.at(i - 1).isHighSurrogate())) ++characters;
    }
    return QStringLiteral("<name, %1 character%2>").arg(characters).arg(characters == 1 ? QString() : QStringLiteral("s"));
}
