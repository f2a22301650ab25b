/*
 * Computes the raw MD5 digest with QCryptographicHash; empty input gives a full digest too.
 */
#include "GaiaOTA/Utils/Data+MD5.h"

#include <QCryptographicHash>

namespace GaiaData {
QByteArray md5(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Md5); }
}
