/*
 * Checks the detached OpenPGP signature carried inside a .deb against a given set of keys, and
 * answers with success or the reason for refusal. verify() opens the package once, and
 * readLayout() maps its archive members to byte ranges without unpacking them. The keys go into a
 * temporary GnuPG home, and GPGME then pulls the three covered members through SignedText from the
 * same descriptor. GPGME's functions come from one shared table, which has to be complete before
 * use. Only the last statement of verify() reports success.
 */
#include "Platform/DebianPackageSignature.h"

#include "Platform/LoadedLibrary.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gpgme.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Platform {
namespace {

constexpr qint64 kArMagicSize = 8;
// Fields used from the 60 bytes: the name at 0 (16 bytes), the decimal size at 48 (10 bytes) and
// the two end marks at 58 and 59.
constexpr qint64 kArHeaderSize = 60;
// Far above any real "debian-binary" ("2.0\n") or detached signature.
constexpr qint64 kMaxVersionMemberBytes = 64;
// Checked before the signature is read, so a package can make verify() allocate 65536 bytes for it
// at most.
constexpr qint64 kMaxSignatureBytes = 64 * 1024;

// A member's contents, counted from the start of the file; its header and padding are not
// included.
struct Range {
    qint64 offset = 0;
    qint64 size = 0;
};

// An open file descriptor, closed with its owner.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Succeeds only when all `size` bytes were read: short reads are continued, interrupted ones
// retried, and an early end of file counts as failure. pread leaves the descriptor's own position
// alone, so callers can read in any order.
bool readAt(int fd, qint64 offset, char* buffer, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, buffer, static_cast<size_t>(size), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buffer += n;
        offset += n;
        size -= n;
    }
    return true;
}

// The members the signature covers, and the signature itself, as found in the archive.
struct Layout {
    Range version;
    Range control;
    Range data;
    Range signature;
};

// Takes the bare stem or the stem with one listed suffix, compared whole: "data.tar.xz" matches
// "data.tar", while "data.tar.xz.old" does not.
bool isCompressedTar(const QByteArray& name, const char* stem) {
    if (name == stem) return true;
    for (const char* suffix : {".gz", ".xz", ".zst", ".bz2", ".lzma"}) {
        if (name == QByteArray(stem) + suffix) return true;
    }
    return false;
}

// Walks the "ar" archive: "debian-binary" first, then "control.tar*", then "data.tar*", and one
// signature member anywhere after "debian-binary". Any other member, a repeated one, a size beyond
// the file or a malformed header refuses the package.
std::optional<Layout> readLayout(int fd, qint64 fileSize, QString* error) {
    char magic[kArMagicSize];
    if (fileSize < kArMagicSize || !readAt(fd, 0, magic, kArMagicSize) || QByteArray(magic, kArMagicSize) != "!<arch>\n") {
        *error = QStringLiteral("not a Debian package (no archive header)");
        return std::nullopt;
    }
    Layout layout;
    // Moves forward only, which enforces both the member order and that each of the three occurs
    // once.
    enum { wantVersion, wantControl, wantData, done } step = wantVersion;
    bool haveSignature = false;
    qint64 offset = kArMagicSize;
    while (offset < fileSize) {
        char header[kArHeaderSize];
        if (fileSize - offset < kArHeaderSize || !readAt(fd, offset, header, kArHeaderSize) ||
            header[58] != '`' || header[59] != '\n') {
            *error = QStringLiteral("malformed archive member header at byte %1").arg(offset);
            return std::nullopt;
        }
        QByteArray name = QByteArray(header, 16).trimmed();
        // Some ar writers end the name with a slash; one is dropped so that both spellings compare
        // equal.
        if (name.endsWith('/')) name.chop(1);
        const QByteArray sizeText = QByteArray(header + 48, 10).trimmed();
        bool sizeOk = !sizeText.isEmpty();
        // Digits only, because toLongLong would also accept a sign. Ten digits at most cannot
        // overflow a qint64.
        for (char c : sizeText) sizeOk = sizeOk && c >= '0' && c <= '9';
        const qint64 size = sizeOk ? sizeText.toLongLong(&sizeOk) : -1;
        const qint64 start = offset + kArHeaderSize;
        // Compared by subtraction, so that no sum can overflow; `start` is within the file because
        // the whole header was just read.
        if (!sizeOk || size < 0 || size > fileSize - start) {
            *error = QStringLiteral("archive member \"%1\" has a size beyond the file").arg(QString::fromLatin1(name.left(16)));
            return std::nullopt;
        }
        const Range range{start, size};
        // A member that fails its size limit matches no branch and is refused as unexpected, just
        // like one with an unknown name.
        if (step == wantVersion && name == "debian-binary" && size <= kMaxVersionMemberBytes) {
            layout.version = range;
            step = wantControl;
        } else if (step == wantControl && isCompressedTar(name, "control.tar")) {
            layout.control = range;
            step = wantData;
        } else if (step == wantData && isCompressedTar(name, "data.tar")) {
            layout.data = range;
            step = done;
        } else if (step != wantVersion && !haveSignature && name == DebianPackageSignature::kSignatureMember &&
                   size > 0 && size <= kMaxSignatureBytes) {
            layout.signature = range;
            haveSignature = true;
        } else {
            *error = QStringLiteral("unexpected archive member \"%1\"").arg(QString::fromLatin1(name.left(16)));
            return std::nullopt;
        }
        // Members start at even offsets, so an odd size is followed by one padding byte. A 4-byte
        // "debian-binary" has its header at 8 and its contents at 68, and the next header is at
        // 72; with 5 bytes it would be at 74. A missing pad after the last member does no harm, as
        // the loop ends anyway.
        offset = start + size + (size % 2);
    }
    // Reached with an archive that simply stops early, for instance after the control member or
    // right after the magic.
    if (step != done) {
        *error = QStringLiteral("not a complete Debian package");
        return std::nullopt;
    }
    if (!haveSignature) {
        *error = QStringLiteral("the package carries no origin signature");
        return std::nullopt;
    }
    return layout;
}

// The signed text, fed to GnuPG piece by piece straight from the file.
struct SignedText {
    // Borrowed from verify(), which keeps it open for longer than GPGME reads from here.
    int fd = -1;
    std::vector<Range> parts;
    size_t index = 0;
    qint64 done = 0;   // within parts[index]

    static ssize_t read(void* handle, void* buffer, size_t size) {
        auto* self = static_cast<SignedText*>(handle);
        // Steps over finished and empty parts first, because returning 0 tells GPGME that the
        // whole text has ended.
        while (self->index < self->parts.size() && self->done >= self->parts[self->index].size) {
            ++self->index;
            self->done = 0;
        }
        if (self->index >= self->parts.size()) return 0;
        const Range& part = self->parts[self->index];
        // One call never crosses into the next part. With parts of 4 and 1000 bytes and a 512-byte
        // buffer, the calls return 4, 512 and 488.
        const qint64 want = std::min<qint64>(static_cast<qint64>(size), part.size - self->done);
        const ssize_t n = ::pread(self->fd, buffer, static_cast<size_t>(want), static_cast<off_t>(part.offset + self->done));
        if (n > 0) self->done += n;
        if (n == 0) {
            errno = EIO;   // the file shrank under us
            return -1;
        }
        return n;
    }
    // Rewinding to the start is the one move supported; it resets both counters, so the text can
    // be read again from the first part.
    static off_t seek(void* handle, off_t offset, int whence) {
        auto* self = static_cast<SignedText*>(handle);
        if (offset == 0 && whence == SEEK_SET) {
            self->index = 0;
            self->done = 0;
            return 0;
        }
        errno = EINVAL;
        return -1;
    }
};

// GPGME is loaded when a package is first checked, not with the program: with it come libassuan
// and libgpg-error, which start-up has no use for. GPGME 1.x is the library of this name.
static_assert(GPGME_VERSION_NUMBER >= 0x010000 && GPGME_VERSION_NUMBER < 0x020000, "GPGME 1.x is libgpgme.so.11");
constexpr const char* kGpgme = "libgpgme.so.11";

// Pointers to the GPGME functions used here. They are looked up at run time, so calls must go
// through this table; calling a gpgme function directly would make the program need the library at
// start-up.
struct Gpgme {
    Gpgme() {
        library.find(checkVersionInternal, "gpgme_check_version_internal");
        library.find(strerror, "gpgme_strerror");
        library.find(engineCheckVersion, "gpgme_engine_check_version");
        library.find(newContext, "gpgme_new");
        library.find(release, "gpgme_release");
        library.find(ctxSetEngineInfo, "gpgme_ctx_set_engine_info");
        library.find(setProtocol, "gpgme_set_protocol");
        library.find(setOffline, "gpgme_set_offline");
        library.find(dataNewFromMem, "gpgme_data_new_from_mem");
        library.find(dataNewFromCbs, "gpgme_data_new_from_cbs");
        library.find(dataRelease, "gpgme_data_release");
        library.find(opImport, "gpgme_op_import");
        library.find(opKeylistStart, "gpgme_op_keylist_start");
        library.find(opKeylistNext, "gpgme_op_keylist_next");
        library.find(opKeylistEnd, "gpgme_op_keylist_end");
        library.find(keyUnref, "gpgme_key_unref");
        library.find(opVerify, "gpgme_op_verify");
        library.find(opVerifyResult, "gpgme_op_verify_result");
        // The library's own set-up, once, before any other call.
        if (library.complete()) checkVersionInternal(nullptr, offsetof(struct _gpgme_signature, validity));
    }
    LoadedLibrary library{kGpgme};
    // decltype takes the signature from the header without evaluating the name, so the types stay
    // checked and no link to the library arises.
    decltype(&::gpgme_check_version_internal) checkVersionInternal = nullptr;
    decltype(&::gpgme_strerror) strerror = nullptr;
    decltype(&::gpgme_engine_check_version) engineCheckVersion = nullptr;
    decltype(&::gpgme_new) newContext = nullptr;
    decltype(&::gpgme_release) release = nullptr;
    decltype(&::gpgme_ctx_set_engine_info) ctxSetEngineInfo = nullptr;
    decltype(&::gpgme_set_protocol) setProtocol = nullptr;
    decltype(&::gpgme_set_offline) setOffline = nullptr;
    decltype(&::gpgme_data_new_from_mem) dataNewFromMem = nullptr;
    decltype(&::gpgme_data_new_from_cbs) dataNewFromCbs = nullptr;
    decltype(&::gpgme_data_release) dataRelease = nullptr;
    decltype(&::gpgme_op_import) opImport = nullptr;
    decltype(&::gpgme_op_keylist_start) opKeylistStart = nullptr;
    decltype(&::gpgme_op_keylist_next) opKeylistNext = nullptr;
    decltype(&::gpgme_op_keylist_end) opKeylistEnd = nullptr;
    decltype(&::gpgme_key_unref) keyUnref = nullptr;
    decltype(&::gpgme_op_verify) opVerify = nullptr;
    decltype(&::gpgme_op_verify_result) opVerifyResult = nullptr;
};

// The library's functions, loaded once (thread-safe); check `library.complete()` before use.
const Gpgme& gpgme() {
    // Built by the first caller and kept until exit, so the lookups are not repeated after a
    // failure.
    static const Gpgme g;
    return g;
}

// unique_ptr skips its deleter for null, so these run only for objects GPGME really made, by which
// time the table is known to be complete.
struct ContextDeleter {
    void operator()(gpgme_context* c) const { gpgme().release(c); }
};
struct DataDeleter {
    void operator()(gpgme_data* d) const { gpgme().dataRelease(d); }
};
using Context = std::unique_ptr<gpgme_context, ContextDeleter>;
using Data = std::unique_ptr<gpgme_data, DataDeleter>;

// GPGME errors are zero for success, hence the `if (err = ...)` form at the callers; `what` names
// the failed step.
QString gpgError(const char* what, gpgme_error_t err) {
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromUtf8(gpgme().strerror(err)));
}

DebianPackageSignature::Result refuse(const QString& why) { return {false, why}; }

} // namespace

// Runs from cheap checks to costly ones: library, file, archive layout, then GnuPG. Locals are
// destroyed in reverse order, and the order of declaration relies on that: data objects go before
// the buffers and callbacks they point to, the context before its home directory, and the
// descriptor last.
DebianPackageSignature::Result DebianPackageSignature::verify(const QString& path, const QByteArray& trustedKeys) {
    const Gpgme& g = gpgme();
    if (!g.library.complete()) return refuse(QStringLiteral("GnuPG's library cannot be used: ") + g.library.failure());

    // The package itself, never through a symbolic link, and only a regular file.
    Fd file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    // Type and size are taken from the open descriptor, and later reads use it too, so replacing
    // the file at `path` meanwhile does not change what is checked.
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return refuse(QStringLiteral("the package cannot be opened as a regular file"));
    }
    QString error;
    const std::optional<Layout> layout = readLayout(file.fd, static_cast<qint64>(st.st_size), &error);
    if (!layout) return refuse(error);
    QByteArray signature(layout->signature.size, Qt::Uninitialized);
    if (!readAt(file.fd, layout->signature.offset, signature.data(), signature.size())) {
        return refuse(QStringLiteral("the signature member cannot be read"));
    }

    if (gpgme_error_t err = g.engineCheckVersion(GPGME_PROTOCOL_OpenPGP)) return refuse(gpgError("no OpenPGP engine", err));
    // A GnuPG home of its own, removed afterwards: the user's keys never take part, and no agent
    // or key server is started for it.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tarvo-gpg-XXXXXX"));
    if (!home.isValid()) return refuse(QStringLiteral("no temporary GnuPG home: ") + home.errorString());
    {
        // The enclosing braces close the file, which flushes the setting to disk before GnuPG is
        // first run.
        QFile conf(home.path() + QStringLiteral("/gpg.conf"));
        if (!conf.open(QIODevice::WriteOnly) || conf.write("no-autostart\n") < 0) return refuse(QStringLiteral("cannot prepare the GnuPG home"));
    }
    gpgme_ctx_t rawContext = nullptr;
    if (gpgme_error_t err = g.newContext(&rawContext)) return refuse(gpgError("gpgme_new", err));
    Context context(rawContext);
    const QByteArray homePath = QFile::encodeName(home.path());
    // The null file name keeps the default GnuPG program; only the home changes, and only for this
    // context.
    if (gpgme_error_t err = g.ctxSetEngineInfo(context.get(), GPGME_PROTOCOL_OpenPGP, nullptr, homePath.constData())) {
        return refuse(gpgError("engine", err));
    }
    g.setProtocol(context.get(), GPGME_PROTOCOL_OpenPGP);
    g.setOffline(context.get(), 1);

    // The trusted keys: every primary and subkey fingerprint they bring.
    gpgme_data_t rawKeys = nullptr;
    // The final 0 means GPGME does not copy the bytes, so `trustedKeys` must stay unchanged until
    // `keys` is released.
    if (trustedKeys.isEmpty() || g.dataNewFromMem(&rawKeys, trustedKeys.constData(), static_cast<size_t>(trustedKeys.size()), 0)) {
        return refuse(QStringLiteral("no trusted signing key is configured"));
    }
    Data keys(rawKeys);
    if (gpgme_error_t err = g.opImport(context.get(), keys.get())) return refuse(gpgError("the trusted key cannot be read", err));
    QSet<QByteArray> trusted;
    gpgme_key_t key = nullptr;
    // A null pattern lists every key in the home, which holds just those imported above. If the
    // listing cannot start, the set stays empty and the package is refused below.
    if (!g.opKeylistStart(context.get(), nullptr, 0)) {
        while (!g.opKeylistNext(context.get(), &key)) {
            // The list begins with the primary key, so a key with one signing subkey adds two
            // fingerprints.
            for (gpgme_subkey_t sub = key->subkeys; sub; sub = sub->next) {
                if (sub->fpr) trusted.insert(QByteArray(sub->fpr).toUpper());
            }
            // Each listed key is a reference to give back; its fingerprints have been copied by
            // now.
            g.keyUnref(key);
        }
        g.opKeylistEnd(context.get());
    }
    // Also catches key data that imported without error but held no key.
    if (trusted.isEmpty()) return refuse(QStringLiteral("no trusted signing key is configured"));

    gpgme_data_t rawSignature = nullptr;
    if (gpgme_error_t err = g.dataNewFromMem(&rawSignature, signature.constData(), static_cast<size_t>(signature.size()), 0)) {
        return refuse(gpgError("signature", err));
    }
    Data signatureData(rawSignature);
    // The signed text is the contents of these three members joined in this order, wherever the
    // signature member sits. Changing the order or the set would make existing signatures fail.
    SignedText text{file.fd, {layout->version, layout->control, layout->data}};
    // No write callback, as the text is only read, and no release callback, as `file` and `text`
    // clean up themselves.
    gpgme_data_cbs callbacks{&SignedText::read, nullptr, &SignedText::seek, nullptr};
    gpgme_data_t rawText = nullptr;
    if (gpgme_error_t err = g.dataNewFromCbs(&rawText, &callbacks, &text)) return refuse(gpgError("package data", err));
    Data textData(rawText);

    // Success here means only that the check ran; the verdict on each signature is in the result,
    // which belongs to the context and is not freed here.
    if (gpgme_error_t err = g.opVerify(context.get(), signatureData.get(), textData.get(), nullptr)) {
        return refuse(gpgError("the signature cannot be checked", err));
    }
    const gpgme_verify_result_t result = g.opVerifyResult(context.get());
    // Without this, an empty list would skip the loop below and count as success.
    if (!result || !result->signatures) return refuse(QStringLiteral("the signature member holds no signature"));
    // All signatures have to pass: one good and one bad together are refused.
    for (gpgme_signature_t s = result->signatures; s; s = s->next) {
        const QByteArray signer = QByteArray(s->fpr ? s->fpr : "").toUpper();
        // An expired signature or a revoked key has a code of its own, so it is refused here as
        // well.
        if (gpgme_err_code(s->status) != GPG_ERR_NO_ERROR) {
            return refuse(QStringLiteral("signature by %1 refused: %2")
                              .arg(QString::fromLatin1(signer.left(40)), QString::fromUtf8(g.strerror(s->status))));
        }
        // A signature names its key by fingerprint, or by the last 16 digits of it when it is old.
        const bool byTrustedKey = std::any_of(trusted.cbegin(), trusted.cend(), [&](const QByteArray& fpr) {
            // A full fingerprint must equal a trusted one, and a 16-digit key ID must be its
            // ending. The minimum length matters because an empty signer is a suffix of every
            // fingerprint.
            return signer.size() >= 16 && fpr.endsWith(signer);
        });
        if (!byTrustedKey) {
            return refuse(QStringLiteral("signed by %1, which is not the trusted key").arg(QString::fromLatin1(signer.left(40))));
        }
    }
    return {true, {}};
}

} // namespace Platform
