#pragma once
#include <QByteArray>

namespace GaiaData {
// The 16-byte MD5 digest of all the bytes.
QByteArray md5(const QByteArray& data);
}
