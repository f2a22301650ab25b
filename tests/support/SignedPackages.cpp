/*
 * Builds small Debian packages and the OpenPGP keys that sign them by running gpg, dpkg-deb and
 * the packaging script as child processes. The constructor prepares a temporary folder, a GnuPG
 * home inside it and two keys, then exports the maker's key. Each package is built on first
 * request and kept in memory by signer and version. A failing step leaves its message in the
 * shared error, and from then on no new package is built.
 */
#include "support/SignedPackages.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>

namespace {
const QString kMakerUid = QStringLiteral("Tarvo Test Maker <maker@tarvo.invalid>");
const QString kOtherUid = QStringLiteral("Somebody Else <other@tarvo.invalid>");
} // namespace

SignedPackages& SignedPackages::shared() {
    static SignedPackages packages;
    return packages;
}

// Stops at the first failing step, so the error names the root cause and not its consequences.
SignedPackages::SignedPackages() : m_dir(QDir::tempPath() + QStringLiteral("/tarvo-pkg-XXXXXX")) {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    m_home = m_dir.path() + QStringLiteral("/gnupg");
    if (!QDir().mkpath(m_home) || !QFile::setPermissions(m_home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        m_error = QStringLiteral("no GnuPG home");
        return;
    }
    for (const QString& uid : {kMakerUid, kOtherUid}) {
        if (!run(QStringLiteral("gpg"), {QStringLiteral("--batch"), QStringLiteral("--passphrase"), QString(),
                                         QStringLiteral("--quick-gen-key"), uid, QStringLiteral("ed25519"),
                                         QStringLiteral("sign"), QStringLiteral("never")})) {
            return;
        }
    }
    run(QStringLiteral("gpg"), {QStringLiteral("--batch"), QStringLiteral("--armor"), QStringLiteral("--export"), kMakerUid}, &m_makerKey);
    // The validity check keeps the message from a failed export; only an export that succeeded
    // without an armoured key gets this one.
    if (isValid() && !m_makerKey.contains("BEGIN PGP PUBLIC KEY BLOCK")) m_error = QStringLiteral("the maker's key was not exported");
}

// Runs before the members are destroyed, so the agent is stopped while its home folder still
// exists.
SignedPackages::~SignedPackages() {
    if (m_home.isEmpty()) return;
    const QByteArray command = "GNUPGHOME='" + QFile::encodeName(m_home) + "' gpgconf --kill all >/dev/null 2>&1";
    // Best effort: an agent left running holds nothing but the removed home's throwaway keys.
    [[maybe_unused]] const int status = std::system(command.constData());
}

bool SignedPackages::run(const QString& program, const QStringList& arguments, QByteArray* out) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GNUPGHOME"), m_home);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    // Waits at most two minutes. A program that could not be started also ends up here: its error
    // output is empty, so the process's own error string explains the failure.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                  QString::fromLocal8Bit(process.readAllStandardError()) + process.errorString();
        return false;
    }
    if (out) *out = process.readAllStandardOutput();
    return true;
}

// The key joins signer and version: the maker's 2.2.0 is "1-2.2.0". The lookup comes before the
// validity check, so packages already made stay available after a later failure.
QByteArray SignedPackages::package(Signer signer, const QString& version) {
    const QString name = QStringLiteral("%1-%2").arg(static_cast<int>(signer)).arg(version);
    if (auto it = m_made.constFind(name); it != m_made.constEnd()) return *it;
    if (!isValid()) return {};
    const QString root = m_dir.path() + QStringLiteral("/root-") + name;
    QDir().mkpath(root + QStringLiteral("/DEBIAN"));
    QDir().mkpath(root + QStringLiteral("/usr/share/tarvo-test"));
    {
        // The inner block closes both files, flushing their contents to disk before dpkg-deb reads
        // the tree.
        QFile control(root + QStringLiteral("/DEBIAN/control"));
        if (!control.open(QIODevice::WriteOnly)) return {};
        control.write(QStringLiteral("Package: tarvo-studio\nVersion: %1\nArchitecture: all\nMaintainer: Test <maker@tarvo.invalid>\n"
                                     "Description: test package\n").arg(version).toUtf8());
        QFile payload(root + QStringLiteral("/usr/share/tarvo-test/payload"));
        if (!payload.open(QIODevice::WriteOnly)) return {};
        payload.write(QByteArray(3000, 'p') + version.toUtf8());
    }
    const QString deb = m_dir.path() + QLatin1Char('/') + name + QStringLiteral(".deb");
    if (!run(QStringLiteral("dpkg-deb"), {QStringLiteral("--root-owner-group"), QStringLiteral("-Znone"), QStringLiteral("--build"), root, deb})) return {};
    if (signer != Signer::none) {
        const QString script = QStringLiteral(TARVO_PACKAGING_DIR "/sign-deb.sh");
        // The script gets the path of the built package, and that same path is read back below.
        if (!run(script, {deb, signer == Signer::maker ? kMakerUid : kOtherUid})) return {};
    }
    QFile file(deb);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return m_made[name] = file.readAll();
}
