#include "Stability/LogRedaction.h"

#include <QSet>

namespace {

// The names the maker's devices give themselves: the products' own names, and the Bluetooth names
// the headsets announce.
const QSet<QString>& productNames() {
    static const QSet<QString> names{
        QStringLiteral("Parlon2"),          QStringLiteral("Parlon3"),
        QStringLiteral("Dialon"),           QStringLiteral("Kivo470"),
        QStringLiteral("Kivo480"),          QStringLiteral("Parlon2 by Tarvo"),
        QStringLiteral("Parlon2 UC by Tarvo"), QStringLiteral("Parlon3 by Tarvo"),
        QStringLiteral("Dialon by Tarvo"),
    };
    return names;
}

} // namespace

QString deviceNameForLog(const QString& name) {
    if (productNames().contains(name)) return name;
    // Characters as Unicode counts them: an emoji is one, however UTF-16 writes it.
    qsizetype characters = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!(name.at(i).isLowSurrogate() && i > 0 && name.at(i - 1).isHighSurrogate())) ++characters;
    }
    return QStringLiteral("<name, %1 character%2>").arg(characters).arg(characters == 1 ? QString() : QStringLiteral("s"));
}
