#pragma once
#include <QByteArray>
#include <QImage>

// Every picture the account centre uploads passes through here: the one place where pictures are
// prepared for the backend (scaled down by the shared image shrinking, then encoded).
struct AccountImageUpload {
    // JPEG bytes of the picture as uploaded; empty when it cannot be encoded (the upload then
    // leaves it out).
    static QByteArray jpegForUpload(const QImage& image);
};
