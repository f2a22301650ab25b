#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTemporaryDir>

// Debian packages made at test time: a small package built with dpkg-deb, signed (or not) with
// packaging/sign-deb.sh by one of two throwaway OpenPGP keys generated in a private GnuPG home
// (the user's keyring is never touched; its agent is stopped and the home removed at exit).
class SignedPackages {
public:
    enum class Signer { none, maker, other };

    static SignedPackages& shared();
    ~SignedPackages();

    // Empty when the tools are missing or failed; `error` then says why.
    const QString& error() const { return m_error; }
    bool isValid() const { return m_error.isEmpty(); }
    // The maker's public key, ASCII-armoured: what the application is told to trust.
    const QByteArray& makerKey() const { return m_makerKey; }
    // A package of `version`, signed by `signer`.
    QByteArray package(Signer signer, const QString& version = QStringLiteral("2.2.0"));

private:
    SignedPackages();
    bool run(const QString& program, const QStringList& arguments, QByteArray* out = nullptr);

    QTemporaryDir m_dir;
    QString m_home;
    QString m_error;
    QByteArray m_makerKey;
    QHash<QString, QByteArray> m_made;
};
