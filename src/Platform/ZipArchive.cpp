/*
 * Packs files into a zip archive, lists an archive's entry names and unpacks one into a folder,
 * calling libzip through a table of function pointers filled at run time. Each public method first
 * obtains that table and gives up when it is incomplete. Packing writes to a temporary file beside
 * the target and renames it into place at the end. Unpacking makes two passes: the first judges
 * each entry and records its declared size, the second writes and holds the bytes produced against
 * those sizes. Once an archive is open, each way out must close or discard it.
 */
#include "Platform/ZipArchive.h"

#include "Platform/LoadedLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <sys/stat.h>
#include <vector>
#include <zip.h>

namespace Platform {
namespace {

// libzip is loaded when an archive is first packed or read, not with the program: it brings
// OpenSSL's libcrypto and three compression libraries that start-up has no use for. libzip 1.x is
// the library of this name.
static_assert(LIBZIP_VERSION_MAJOR == 1, "libzip 1.x is libzip.so.4");
constexpr const char* kLibZip = "libzip.so.4";

// One pointer for each libzip function used here. The types are taken from zip.h by decltype,
// which evaluates nothing, so a signature stays checked by the compiler while the program keeps no
// link-time reference to the library. A function added here needs both a member and a matching
// find() line in the constructor.
struct LibZip {
    LibZip() {
        library.find(open, "zip_open");
        library.find(strerror, "zip_strerror");
        library.find(errorInitWithCode, "zip_error_init_with_code");
        library.find(errorStrerror, "zip_error_strerror");
        library.find(errorFini, "zip_error_fini");
        library.find(fileGetExternalAttributes, "zip_file_get_external_attributes");
        library.find(sourceFile, "zip_source_file");
        library.find(sourceFree, "zip_source_free");
        library.find(fileAdd, "zip_file_add");
        library.find(registerProgressCallbackWithState, "zip_register_progress_callback_with_state");
        library.find(registerCancelCallbackWithState, "zip_register_cancel_callback_with_state");
        library.find(close, "zip_close");
        library.find(discard, "zip_discard");
        library.find(getNumEntries, "zip_get_num_entries");
        library.find(getName, "zip_get_name");
        library.find(statInit, "zip_stat_init");
        library.find(statIndex, "zip_stat_index");
        library.find(fopenIndex, "zip_fopen_index");
        library.find(fread, "zip_fread");
        library.find(fclose, "zip_fclose");
    }
    // Declared first, and members are set up in order of declaration: the library object exists
    // and the pointers are null before the constructor's body looks anything up.
    LoadedLibrary library{kLibZip};
    decltype(&::zip_open) open = nullptr;
    decltype(&::zip_strerror) strerror = nullptr;
    decltype(&::zip_error_init_with_code) errorInitWithCode = nullptr;
    decltype(&::zip_error_strerror) errorStrerror = nullptr;
    decltype(&::zip_error_fini) errorFini = nullptr;
    decltype(&::zip_file_get_external_attributes) fileGetExternalAttributes = nullptr;
    decltype(&::zip_source_file) sourceFile = nullptr;
    decltype(&::zip_source_free) sourceFree = nullptr;
    decltype(&::zip_file_add) fileAdd = nullptr;
    decltype(&::zip_register_progress_callback_with_state) registerProgressCallbackWithState = nullptr;
    decltype(&::zip_register_cancel_callback_with_state) registerCancelCallbackWithState = nullptr;
    decltype(&::zip_close) close = nullptr;
    decltype(&::zip_discard) discard = nullptr;
    decltype(&::zip_get_num_entries) getNumEntries = nullptr;
    decltype(&::zip_get_name) getName = nullptr;
    decltype(&::zip_stat_init) statInit = nullptr;
    decltype(&::zip_stat_index) statIndex = nullptr;
    decltype(&::zip_fopen_index) fopenIndex = nullptr;
    decltype(&::zip_fread) fread = nullptr;
    decltype(&::zip_fclose) fclose = nullptr;
};

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

// The library's functions, loaded once; none (and the reason in `error`) where it cannot be loaded.
const LibZip* libzip(QString* error) {
    // A function-local static is built once even when several threads arrive together. A load that
    // failed is not tried again: later calls meet the same object.
    static const LibZip z;
    if (z.library.complete()) return &z;
    setError(error, QStringLiteral("the zip library cannot be used: ") + z.library.failure());
    return nullptr;
}

// Reads the error kept in the archive handle, so it has to be called before that handle is
// discarded.
QString libzipError(const LibZip& z, zip_t* archive) {
    return archive ? QString::fromUtf8(z.strerror(archive)) : QStringLiteral("unknown libzip error");
}

zip_t* openForReading(const LibZip& z, const QString& path, QString* error) {
    int code = 0;
    // ZIP_CHECKCONS asks libzip for stricter consistency checks on opening, so an archive whose
    // records contradict each other fails here and not part-way through reading.
    zip_t* archive = z.open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive) {
        // With no archive handle to ask, the bare code is turned into an error object to get its
        // text. The text is copied into a QString before errorFini() releases what the object
        // holds.
        zip_error_t e;
        z.errorInitWithCode(&e, code);
        setError(error, QStringLiteral("cannot open %1: %2").arg(path, QString::fromUtf8(z.errorStrerror(&e))));
        z.errorFini(&e);
    }
    return archive;
}

// A name that stays inside the destination: relative, no "..", no empty name.
bool isSafeName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))) return false;
    // Any name whose second character is a colon goes, so a plain "a:b" is refused along with
    // "C:/x".
    if (name.size() >= 2 && name[1] == QLatin1Char(':')) return false; // "C:..." from other systems
    // Backslashes count as separators here, so "a\..\b" splits into "a", "..", "b" and is refused.
    // Only a whole part equal to ".." matters: "a..b" passes, and so do "." and empty parts, as in
    // "./" or "a//b".
    const QStringList parts = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part == QLatin1String("..")) return false;
    }
    return true;
}

// Makes `path` and its missing parents, noting each folder made (outermost first) in `made`.
bool makeFolders(const QString& path, QStringList& made) {
    QStringList missing;
    // Climbs until something exists. With only /a present, /a/b/c gives the list /a/b, /a/b/c,
    // which is the order mkdir needs, since it makes one level at a time.
    for (QString p = path; !QFileInfo::exists(p); p = QFileInfo(p).path()) {
        missing.prepend(p);
        // A path that is its own parent cannot be climbed further; without this the loop would not
        // end.
        if (QFileInfo(p).path() == p) break;
    }
    for (const QString& folder : missing) {
        if (!QDir().mkdir(folder)) return false;
        made << folder;
    }
    // Also catches a path that exists already but is a file: nothing was missing, yet it cannot
    // serve as a folder.
    return QFileInfo(path).isDir();
}

// Takes back what a failed unpacking wrote: its files, then its folders, innermost first.
void removeWritten(const QStringList& files, const QStringList& folders) {
    for (const QString& file : files) QFile::remove(file);
    for (auto it = folders.crbegin(); it != folders.crend(); ++it) QDir(*it).removeRecursively();
}

bool isSymlink(const LibZip& z, zip_t* archive, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (z.fileGetExternalAttributes(archive, index, 0, &opsys, &attributes) != 0) return false;
    if (opsys != ZIP_OPSYS_UNIX) return false;
    // Entries made on Unix keep their st_mode in the upper 16 bits. For attributes 0xA1FF0000 the
    // shift gives 0xA1FF, octal 0120777, whose type bits mark a symbolic link.
    const mode_t mode = static_cast<mode_t>(attributes >> 16);
    return S_ISLNK(mode);
}

} // namespace

bool ZipArchive::create(const QString& archivePath, const QList<Entry>& entries,
                        const std::function<void(double)>& progress, QString* error,
                        const std::function<bool()>& cancelled) {
    const LibZip* z = libzip(error);
    if (!z) return false;
    const QFileInfo target(archivePath);
    QDir().mkpath(target.absolutePath());
    // For "out.zip" this is a hidden name such as ".out.zip.aB3xYz" in the same folder. Being in
    // that folder keeps it on one file system with the target, which the rename at the end depends
    // on.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!temp.open()) {
        setError(error, QStringLiteral("cannot create a file beside %1").arg(archivePath));
        return false;
    }
    const QString tempPath = temp.fileName();
    // Closing keeps the file and its name for libzip to use. Automatic removal stays on, so the
    // early returns below leave no temporary file behind.
    temp.close();

    int code = 0;
    // The temporary file exists already and is empty; ZIP_TRUNCATE makes libzip start a new
    // archive without trying to read one from it.
    zip_t* archive = z->open(QFile::encodeName(tempPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        setError(error, QStringLiteral("cannot create the archive (libzip error %1)").arg(code));
        return false;
    }
    for (const Entry& entry : entries) {
        const QFileInfo info(entry.filePath);
        // The size is fixed now, though libzip reads the data only in close(). A log of 900 bytes
        // here that has grown to 1000 by then is still packed as its first 900.
        const qint64 length = entry.length >= 0 ? entry.length : info.size();
        // libzip reads a length of 0 as "to the end": none of a file that holds something is refused.
        zip_source_t* source = info.isFile() && length <= info.size() && (length > 0 || info.size() == 0)
            ? z->sourceFile(archive, QFile::encodeName(entry.filePath).constData(), 0, length)
            : nullptr;
        if (!source) {
            setError(error, QStringLiteral("cannot read %1").arg(entry.filePath));
            z->discard(archive);
            return false;
        }
        // ZIP_FL_OVERWRITE lets a repeated name replace the entry added before it instead of
        // failing. On success the archive owns the source; on failure it is still ours, hence the
        // sourceFree() before the discard.
        if (z->fileAdd(archive, entry.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            setError(error, QStringLiteral("cannot add %1: %2").arg(entry.name, libzipError(*z, archive)));
            z->sourceFree(source);
            z->discard(archive);
            return false;
        }
    }
    if (progress) {
        // libzip takes a plain function pointer and a state pointer, so the lambda captures
        // nothing and gets the caller's function through the state. That reference outlives its
        // use, because the callbacks run inside close() below. The 0.01 limits calls to steps of
        // about one percent.
        z->registerProgressCallbackWithState(
            archive, 0.01,
            [](zip_t*, double value, void* state) { (*static_cast<const std::function<void(double)>*>(state))(value); },
            nullptr, const_cast<std::function<void(double)>*>(&progress));
    }
    if (cancelled) {
        // Answering 1 makes close() fail, so a cancelled packing leaves through the same branch as
        // a write error.
        z->registerCancelCallbackWithState(
            archive, [](zip_t*, void* state) { return (*static_cast<const std::function<bool()>*>(state))() ? 1 : 0; }, nullptr,
            const_cast<std::function<bool()>*>(&cancelled));
    }
    // The actual packing happens here. When close() fails the handle remains open, so its error
    // can still be read and it must then be discarded.
    if (z->close(archive) != 0) {
        setError(error, QStringLiteral("cannot write the archive: ") + libzipError(*z, archive));
        z->discard(archive);
        QFile::remove(tempPath);
        return false;
    }
    if (entries.isEmpty()) {
        // libzip writes no file for an empty archive.
        QFile::remove(tempPath);
        setError(error, QStringLiteral("nothing to pack"));
        return false;
    }
    // POSIX rename() replaces an existing target in one step, so a reader finds either the earlier
    // archive or the complete new one. QFile::rename() would refuse a target that exists.
    if (::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(archivePath).constData()) != 0) {
        QFile::remove(tempPath);
        setError(error, QStringLiteral("cannot replace %1").arg(archivePath));
        return false;
    }
    // The file now lives under its final name, so the temporary object has nothing left to remove
    // when it goes out of scope.
    temp.setAutoRemove(false);
    return true;
}

std::optional<QStringList> ZipArchive::entryNames(const QString& archivePath, QString* error) {
    const LibZip* z = libzip(error);
    if (!z) return std::nullopt;
    zip_t* archive = openForReading(*z, archivePath, error);
    if (!archive) return std::nullopt;
    QStringList names;
    const zip_int64_t count = z->getNumEntries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = z->getName(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        // An unreadable name becomes an empty string and is not skipped, so positions in the list
        // match the entry indexes.
        names.append(name ? QString::fromUtf8(name) : QString());
    }
    // Discarding closes an archive that was only read, with nothing to write back.
    z->discard(archive);
    return names;
}

bool ZipArchive::extract(const QString& archivePath, const QString& destination, QString* error,
                         qint64 maxTotalBytes) {
    const LibZip* z = libzip(error);
    if (!z) return false;
    zip_t* archive = openForReading(*z, archivePath, error);
    if (!archive) return false;
    const zip_int64_t count = z->getNumEntries(archive, 0);
    // Checked before the vector below is sized from it: a negative count would turn into a huge
    // size.
    if (count < 0 || count > kMaxEntries) {
        setError(error, QStringLiteral("archive holds %1 entries, more than %2").arg(count).arg(kMaxEntries));
        z->discard(archive);
        return false;
    }

    // Judge every entry before writing anything.
    qint64 total = 0;
    std::vector<zip_uint64_t> declaredSizes(static_cast<std::size_t>(count), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw = z->getName(archive, index, ZIP_FL_ENC_GUESS);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        zip_stat_t st;
        z->statInit(&st);
        if (!raw || z->statIndex(archive, index, 0, &st) != 0) {
            setError(error, QStringLiteral("unreadable entry %1").arg(i));
            z->discard(archive);
            return false;
        }
        if (!isSafeName(name)) {
            setError(error, QStringLiteral("refused entry name: ") + name);
            z->discard(archive);
            return false;
        }
        if (isSymlink(*z, archive, index)) {
            setError(error, QStringLiteral("refused symbolic link: ") + name);
            z->discard(archive);
            return false;
        }
        // Declared sizes are unsigned 64-bit and may be anything: each, and the running sum, is
        // compared without overflow before it is added.
        const zip_uint64_t limit = maxTotalBytes > 0 ? static_cast<zip_uint64_t>(maxTotalBytes) : 0;
        // An entry that gives no size counts as 0 here, so in the second pass the first byte it
        // produces is over its declaration and stops the unpacking.
        const zip_uint64_t declared = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        // The first test keeps `limit - declared` from wrapping below zero. With a limit of 100
        // and a total of 70, an entry of 40 fits alone, but 70 is more than the 60 left, so it is
        // refused.
        const bool tooLarge = declared > limit || static_cast<zip_uint64_t>(total) > limit - declared;
        if (!tooLarge) total += static_cast<qint64>(declared);
        declaredSizes[static_cast<std::size_t>(i)] = declared;
        if (tooLarge) {
            setError(error, QStringLiteral("archive expands beyond %1 bytes").arg(maxTotalBytes));
            z->discard(archive);
            return false;
        }
    }

    const QString root = QDir(destination).absolutePath();
    // Everything written is noted, so that a failure part-way takes all of it back.
    QStringList madeFolders, writtenFiles;
    bool ok = makeFolders(root, madeFolders);
    if (!ok) setError(error, QStringLiteral("cannot create ") + root);
    qint64 produced = 0;
    for (zip_int64_t i = 0; i < count && ok; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        // The name needs no null test: the first pass ended the call for any entry without one.
        const QString name = QString::fromUtf8(z->getName(archive, index, ZIP_FL_ENC_GUESS));
        const QString path = QDir::cleanPath(root + QLatin1Char('/') + name);
        const bool isFolder = name.endsWith(QLatin1Char('/'));
        // "./" names the archive's root, which is `destination` itself: nothing to make.
        if (isFolder && path == root) continue;
        // Compared on the cleaned path and with the slash included, so for root /tmp/out the path
        // /tmp/outer/x does not pass. An entry named just "." cleans to the root itself without
        // being a folder, and is refused here.
        if (!path.startsWith(root + QLatin1Char('/'))) {
            setError(error, QStringLiteral("refused entry name: ") + name);
            ok = false;
            break;
        }
        if (isFolder) {
            if (!makeFolders(path, madeFolders)) {
                setError(error, QStringLiteral("cannot unpack ") + name);
                ok = false;
            }
            continue;
        }
        // An archive need not list its folders, so an entry "a/b.txt" may be the first mention of
        // "a".
        if (!makeFolders(QFileInfo(path).absolutePath(), madeFolders)) {
            setError(error, QStringLiteral("cannot unpack ") + name);
            ok = false;
            break;
        }
        zip_file_t* in = z->fopenIndex(archive, index, 0);
        QFile out(path);
        if (!in || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            setError(error, QStringLiteral("cannot unpack ") + name);
            if (in) z->fclose(in);
            ok = false;
            break;
        }
        // Noted only once the file is open for writing, and before its first byte, so a failure
        // anywhere in the copy still has it removed.
        writtenFiles << path;
        // The sizes in the directory can lie, and a compressed entry inflates to whatever it holds:
        // the bytes actually produced count, against the entry's declared size and the total cap,
        // and the first byte over either ends the unpacking.
        const zip_uint64_t declared = declaredSizes[static_cast<std::size_t>(i)];
        zip_uint64_t entryBytes = 0;
        char buffer[64 * 1024];
        for (;;) {
            const zip_int64_t n = z->fread(in, buffer, sizeof buffer);
            if (n < 0) {
                setError(error, QStringLiteral("corrupt entry ") + name);
                ok = false;
                break;
            }
            if (n == 0) break;
            // Counted and checked before the write, so a block that goes over either bound never
            // reaches the disk.
            entryBytes += static_cast<zip_uint64_t>(n);
            produced += n;
            if (entryBytes > declared) {
                setError(error, QStringLiteral("entry %1 expands beyond the %2 bytes it declares").arg(name).arg(declared));
                ok = false;
                break;
            }
            if (produced > maxTotalBytes) {
                setError(error, QStringLiteral("archive expands beyond %1 bytes").arg(maxTotalBytes));
                ok = false;
                break;
            }
            if (out.write(buffer, n) != n) {
                setError(error, QStringLiteral("cannot write ") + name);
                ok = false;
                break;
            }
        }
        // Each way out of the copy loop arrives here, so the entry is closed after an error too;
        // the outer loop then ends because `ok` is false.
        z->fclose(in);
    }
    if (!ok) removeWritten(writtenFiles, madeFolders);
    z->discard(archive);
    return ok;
}

} // namespace Platform
