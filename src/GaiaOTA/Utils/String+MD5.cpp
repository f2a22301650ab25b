/*
 * Hashes text through GaiaData::md5; hexadecimal digits are plain ASCII, so fromLatin1 loses
 * nothing.
 */
#include "GaiaOTA/Utils/String+MD5.h"

#include "GaiaOTA/Utils/Data+MD5.h"

namespace GaiaString {
QString md5(const QString& text) { return QString::fromLatin1(GaiaData::md5(text.toUtf8()).toHex()); }
}
