/*
 * Drives the shared Unzipper with archives written on the spot and checks both the reported result
 * and what is left on disk. writeZip and LyingZip build the input in a temporary folder, unzipPkg
 * turns the callback into a plain return value, and workingFolders lists what remains under the
 * working root. Since one Unzipper serves all the tests, the fixture removes its folders and
 * resets its size limit before each of them. Refused archives must leave no folder, while unpacked
 * ones keep theirs, even when the application could not be moved out.
 */
#include "Components/Unzipper.h"

#include "Platform/Paths.h"
#include "support/LyingZip.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

namespace {

struct ZipEntry {
    QByteArray name;
    QByteArray data;
    // When set, data holds the path the link points to instead of file contents.
    bool symlink = false;
};

// Writes an archive exactly as given, hostile names and links included.
bool writeZip(const QString& path, const QList<ZipEntry>& entries) {
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    for (const auto& e : entries) {
        // A trailing slash marks a folder entry; it has no contents, so data is ignored.
        if (e.name.endsWith('/')) {
            if (zip_dir_add(z, e.name.constData(), ZIP_FL_ENC_UTF_8) < 0) return false;
            continue;
        }
        // libzip keeps a pointer to the bytes until the archive is closed.
        auto* copy = static_cast<char*>(malloc(std::max<qsizetype>(1, e.data.size())));
        memcpy(copy, e.data.constData(), e.data.size());
        // The last argument hands the buffer to libzip, which frees it with free(); hence malloc
        // above, with at least one byte so that an empty entry still gets a real pointer.
        zip_source_t* src = zip_source_buffer(z, copy, e.data.size(), 1);
        const zip_int64_t index = zip_file_add(z, e.name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) return false;
        // For entries marked as Unix, the upper 16 bits of the attributes carry the file mode.
        // S_IFLNK there is what makes an extractor see a link; without it the entry would be a
        // plain file holding a path.
        if (e.symlink) zip_file_set_external_attributes(z, index, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
    }
    // libzip writes the archive only on closing, so an error in the contents or on the disk can
    // still show up here.
    return zip_close(z) == 0;
}

class UnzipperTest : public ::testing::Test {
protected:
    void SetUp() override {
        Unzipper::shared().cleanUp();
        // The limit belongs to the shared object and outlives a test, so the 16 KiB set by
        // SizesAreCapped would otherwise apply to later tests too. The value here is 2 GiB.
        Unzipper::shared().setMaxUnpackedBytes(qint64(2) << 30);
    }
    void TearDown() override { Unzipper::shared().cleanUp(); }

    QStringList workingFolders() const {
        QStringList out;
        for (const QString& n : QDir(Unzipper::workingRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            // Stricter than cleanUp, which takes any name containing the prefix; folders named
            // otherwise are not counted.
            if (n.startsWith(QStringLiteral("Unzipper_"))) out << n;
        }
        return out;
    }
    struct PkgResult {
        // Set only by the callback, so the wait can tell a reported failure from no answer yet.
        bool done = false;
        bool ok = false;
        std::optional<Unzipper::Error> error;
        std::optional<QString> path;
    };
    PkgResult unzipPkg(const QString& archive) {
        PkgResult r;
        Unzipper::shared().unzipPkgFile(archive, nullptr, [&r](bool ok, std::optional<Unzipper::Error> e, std::optional<QString> p) {
            r = {true, ok, e, p};
        });
        // The callback writes into the local r, so the result may be read only once it has run.
        TestUtil::waitUntil([&r] { return r.done; });
        return r;
    }

    // GoogleTest builds a new fixture for each test, so archive names can repeat between tests
    // without clashing.
    QTemporaryDir dir;
};

TEST_F(UnzipperTest, HostileArchivesAreRefusedBeforeAnythingIsWritten) {
    const QByteArray deb = "!<arch>\ndebian-binary";
    struct Case {
        const char* name;
        QList<ZipEntry> entries;
    };
    const Case cases[] = {
        {"absolute path", {{"Tarvo Studio.deb", deb}, {"/tmp/tarvo-owned", "x"}}},
        {"parent folder", {{"Tarvo Studio.deb", deb}, {"../../outside.txt", "x"}}},
        {"parent inside", {{"Tarvo Studio.deb", deb}, {"a/../../outside.txt", "x"}}},
        {"symbolic link", {{"Tarvo Studio.deb", deb}, {"link", "/etc/passwd", true}}},
        {"link as package", {{"Tarvo Studio.deb", "/etc/passwd", true}}},
    };
    // Each case overwrites the same archive; ZIP_TRUNCATE drops the entries of the one before. The
    // valid package comes first in four of the cases, so an Unzipper that checked entries only as
    // it wrote them would already have made a folder.
    for (const auto& c : cases) {
        const QString archive = dir.filePath(QStringLiteral("hostile.zip"));
        ASSERT_TRUE(writeZip(archive, c.entries)) << c.name;
        const PkgResult r = unzipPkg(archive);
        EXPECT_FALSE(r.ok) << c.name;
        ASSERT_TRUE(r.error) << c.name;
        EXPECT_EQ(r.error->domain, QStringLiteral("UnzipErrorDomain"));
        EXPECT_FALSE(r.path) << c.name;
        EXPECT_TRUE(workingFolders().isEmpty()) << c.name << ": nothing stays behind";
        // "../outside.txt" is taken from the working root: it is where "../../outside.txt" lands
        // from a folder one level below the root.
        EXPECT_FALSE(QFileInfo::exists(QDir(Unzipper::workingRoot()).filePath(QStringLiteral("../outside.txt")))) << c.name;
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/tarvo-owned"))) << c.name;
    }
}

TEST_F(UnzipperTest, SizesAreCapped) {
    const QString archive = dir.filePath(QStringLiteral("big.zip"));
    ASSERT_TRUE(writeZip(archive, {{"Tarvo Studio.deb", QByteArray(64 * 1024, 'z')}}));
    // The single entry unpacks to 64 KiB, four times this limit.
    Unzipper::shared().setMaxUnpackedBytes(16 * 1024);
    const PkgResult r = unzipPkg(archive);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(workingFolders().isEmpty());
}

TEST_F(UnzipperTest, ArchiveThatLiesAboutItsSizesIsRefusedAndLeavesNothing) {
    const QString archive = dir.filePath(QStringLiteral("lying.zip"));
    ASSERT_TRUE(LyingZip::write(archive, {{"Tarvo Studio.deb", QByteArray(64 << 20, '\0')}}));
    // The entry really holds 64 MiB but claims 4096 bytes. Both figures are below the 2 GiB limit
    // from SetUp, so the refusal has to come from the false size and not from the cap.
    ASSERT_TRUE(LyingZip::declareSize(archive, "Tarvo Studio.deb", 4096));
    const PkgResult r = unzipPkg(archive);
    EXPECT_FALSE(r.ok);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, Unzipper::archiveRefused);
    EXPECT_FALSE(r.path);
    EXPECT_TRUE(workingFolders().isEmpty());
}

// The working folder's name: "Unzipper_" and a fresh UUID in upper case with hyphens.
bool isWorkingFolderName(const QString& name) {
    static const QRegularExpression pattern(
        QStringLiteral("^Unzipper_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    return pattern.match(name).hasMatch();
}

TEST_F(UnzipperTest, PackagePathIsHandedBackWhetherOrNotThePackageIsThere) {
    const QString good = dir.filePath(QStringLiteral("good.zip"));
    ASSERT_TRUE(writeZip(good, {{"Tarvo Studio.deb", "!<arch>\ndebian-binary"}, {"docs/", {}}, {"docs/README", "hi"}}));
    PkgResult r = unzipPkg(good);
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.path);
    QFile pkg(*r.path);
    ASSERT_TRUE(pkg.open(QIODevice::ReadOnly));
    EXPECT_EQ(pkg.readAll(), QByteArray("!<arch>\ndebian-binary"));
    // The inner path() drops the package's file name and fileName() then takes the last folder,
    // which is the working folder itself.
    const QString firstFolder = QFileInfo(QFileInfo(*r.path).path()).fileName();
    EXPECT_TRUE(isWorkingFolderName(firstFolder)) << firstFolder.toStdString();
    EXPECT_FALSE(Unzipper::shared().isUnzippingInProgress());

    // No package in the archive: still a success, with the path where it would be.
    const QString empty = dir.filePath(QStringLiteral("nopkg.zip"));
    ASSERT_TRUE(writeZip(empty, {{"readme.txt", "no package here"}}));
    r = unzipPkg(empty);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.error);
    ASSERT_TRUE(r.path);
    EXPECT_TRUE(r.path->endsWith(QStringLiteral("/Tarvo Studio.deb")));
    EXPECT_FALSE(QFileInfo::exists(*r.path));
    const QString secondFolder = QFileInfo(QFileInfo(*r.path).path()).fileName();
    EXPECT_TRUE(isWorkingFolderName(secondFolder)) << secondFolder.toStdString();
    EXPECT_NE(secondFolder, firstFolder);
    EXPECT_TRUE(QFile::exists(QFileInfo(*r.path).path() + QStringLiteral("/readme.txt"))) << "the working folder stays";
    QStringList both{firstFolder, secondFolder};
    both.sort();
    // Folder names are random, so both lists are sorted before they are compared.
    QStringList found = workingFolders();
    found.sort();
    EXPECT_EQ(found, both);

    const QString corrupt = dir.filePath(QStringLiteral("corrupt.zip"));
    QFile c(corrupt);
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    // Begins with the signature of a ZIP local file header but has no central directory, so it
    // cannot be opened as an archive.
    c.write("PK\x03\x04 this is not really a zip");
    c.close();
    r = unzipPkg(corrupt);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(Unzipper::shared().isUnzippingInProgress());
}

TEST_F(UnzipperTest, ApplicationFolderMovesOnceIntoTheTarget) {
    const QString archive = dir.filePath(QStringLiteral("app.zip"));
    ASSERT_TRUE(writeZip(archive, {{"Tarvo Studio.app/", {}}, {"Tarvo Studio.app/bin/tarvo-studio", "ELF"}}));
    const QString noApp = dir.filePath(QStringLiteral("noapp.zip"));
    ASSERT_TRUE(writeZip(noApp, {{"readme.txt", "no application here"}}));
    const QString target = dir.filePath(QStringLiteral("Applications"));
    QDir().mkpath(target);
    auto run = [&](const QString& path) {
        std::optional<std::pair<bool, std::optional<Unzipper::Error>>> result;
        QStringList progress;
        Unzipper::shared().unzipFile(path, target, [&progress](const QString& t) { progress << t; },
                                     [&result](bool ok, std::optional<Unzipper::Error> e) { result = std::make_pair(ok, e); });
        TestUtil::waitUntil([&result] { return result.has_value(); });
        // If no callback came in time this gives a failure without an error, which the checks on
        // the error below then catch.
        return result.value_or(std::make_pair(false, std::optional<Unzipper::Error>()));
    };
    auto first = run(archive);
    EXPECT_TRUE(first.first);
    EXPECT_TRUE(QFile::exists(target + QStringLiteral("/Tarvo Studio.app/bin/tarvo-studio")));
    auto second = run(archive);
    EXPECT_FALSE(second.first) << "an application already at the target is not overwritten";
    ASSERT_TRUE(second.second);
    EXPECT_EQ(second.second->code, Unzipper::moveFailed);
    auto third = run(noApp);
    EXPECT_FALSE(third.first) << "an archive without the application";
    ASSERT_TRUE(third.second);
    EXPECT_EQ(third.second->code, Unzipper::moveFailed);
    // The copy that could not be moved stays in its working folder, like the archive without it.
    int keptCopies = 0, keptReadmes = 0;
    for (const QString& name : workingFolders()) {
        const QString folder = Unzipper::workingRoot() + QLatin1Char('/') + name;
        // Each bool adds 0 or 1. The first run moved its copy away, so only the second run's
        // folder still holds the application, and only the third run's holds the readme.
        keptCopies += QFile::exists(folder + QStringLiteral("/Tarvo Studio.app/bin/tarvo-studio"));
        keptReadmes += QFile::exists(folder + QStringLiteral("/readme.txt"));
    }
    EXPECT_EQ(keptCopies, 1);
    EXPECT_EQ(keptReadmes, 1);
}

TEST_F(UnzipperTest, CleanUpRemovesEveryEntryNamedForIt) {
    const QString root = Unzipper::workingRoot();
    const QString outside = dir.filePath(QStringLiteral("precious"));
    QDir().mkpath(outside);
    QFile keep(outside + QStringLiteral("/keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    const QString own = root + QStringLiteral("/Unzipper_0F8FAD5B-D9CB-469F-A165-70867728950E");
    QDir().mkpath(own + QStringLiteral("/sub"));
    // A link of a working folder's name pointing elsewhere is removed as a link, never followed.
    const QString link = root + QStringLiteral("/Unzipper_1F8FAD5B-D9CB-469F-A165-70867728950E");
    ASSERT_TRUE(QFile::link(outside, link));
    // Any name holding "Unzipper_" goes, whoever made it; a file as well as a folder.
    const QString notes = root + QStringLiteral("/Unzipper_notes");
    const QString lookAlike = root + QStringLiteral("/MyUnzipper_0F8FAD5B-D9CB-469F-A165-70867728950E");
    const QString file = root + QStringLiteral("/old.Unzipper_.txt");
    QDir().mkpath(notes);
    QDir().mkpath(lookAlike);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // A hyphen in place of the underscore: the name does not contain "Unzipper_" and must survive.
    const QString other = root + QStringLiteral("/Unzipper-not-this");
    QDir().mkpath(other);

    Unzipper::shared().cleanUp();
    for (const QString& gone : {own, notes, lookAlike, file}) EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
    // Asks about the link itself; exists() would follow it and answer for the target.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/keep.txt"))) << "a link is never followed";
    EXPECT_TRUE(QFileInfo::exists(other));
    // cleanUp leaves this folder alone, in TearDown too, so the test has to remove it.
    QDir(other).removeRecursively();
}

} // namespace
