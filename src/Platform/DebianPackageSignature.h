#pragma once
#include <QByteArray>
#include <QString>

namespace Platform {

// The origin signature of a Debian package, as debsig-verify reads it: an "_gpgorigin" member holding
// a detached OpenPGP signature over the contents of "debian-binary", "control.tar.*" and "data.tar.*",
// concatenated in that order. A package passes only when it is a well-formed Debian archive carrying
// exactly one such member whose every signature is good and made by one of the trusted keys. The
// check runs in a temporary GnuPG home of its own that holds the trusted keys only, so the user's
// keyring is neither read nor changed; the package is read piece by piece, never whole. Blocking:
// call it off the main thread for anything but small files. Thread-safe.
class DebianPackageSignature {
public:
    struct Result {
        bool ok = false;
        QString error;   // for the log: why the package was refused
    };
    // `trustedKeys`: one or more ASCII-armoured (or binary) OpenPGP public keys.
    static Result verify(const QString& path, const QByteArray& trustedKeys);

    // The name of the signature member.
    static constexpr const char* kSignatureMember = "_gpgorigin";
};

} // namespace Platform
