#include "DeviceCenter/Developer/LogViewController.h"
#include "Stability/Logger.h"
#include "support/FakeScheduler.h"
#include "support/ShellFixture.h"
#include "support/TestUtil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QTextBlock>
#include <QTextDocument>
#include <QRawFont>
#include <QTextLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QUuid>

#include <sys/time.h>

namespace {

class LogViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = TestUtil::tempRoot() + QStringLiteral("/viewer-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        QDir().mkpath(root + QStringLiteral("/2026-12-14"));
        path = root + QStringLiteral("/2026-12-14/LOG-2026-12-14 09:00:00_01.txt");
    }
    void write(const QByteArray& bytes, bool truncate = false) {
        QFile f(path);
        ASSERT_TRUE(f.open(truncate ? QIODevice::WriteOnly : QIODevice::Append));
        f.write(bytes);
    }
    void tick() { clock.advance(std::chrono::milliseconds(LogViewController::kPollMs + 10)); }
    QString shown(LogViewController& v) const { return v.logTextView()->toPlainText(); }

    FakeScheduler clock;
    QString root;
    QString path;
};

TEST_F(LogViewerTest, FollowsTheNewestRunFileAsItGrows) {
    // An older day folder, modified earlier, is not followed.
    QDir().mkpath(root + QStringLiteral("/2026-12-13"));
    QFile old(root + QStringLiteral("/2026-12-13/LOG-2026-12-13 08:00:00_01.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old run\n");
    old.close();
    QThread::msleep(20);
    write("first line\n", true);
    QDir(root).mkpath(QStringLiteral("2026-12-14"));
    QFile dayTouch(root + QStringLiteral("/2026-12-14/.touch"));
    ASSERT_TRUE(dayTouch.open(QIODevice::WriteOnly));
    dayTouch.close();
    QFile::remove(root + QStringLiteral("/2026-12-14/.touch"));

    LogViewController viewer(root);
    EXPECT_EQ(viewer.logPath(), path);
    EXPECT_EQ(shown(viewer), QStringLiteral("first line\n"));
    write("second line\n");
    tick();
    EXPECT_EQ(shown(viewer), QStringLiteral("first line\nsecond line\n"));
}

// Each level's symbol is drawn from a font that has it, not as the box of a missing glyph: the
// emoji font is installed with the application's other fonts.
TEST_F(LogViewerTest, EveryLevelSymbolIsDrawnFromAFontThatHasIt) {
    write("", true);
    LogViewController viewer(root);
    for (const LogLevel level : {LogLevel::verbose, LogLevel::info, LogLevel::warning, LogLevel::error}) {
        const QString symbol = logConsole(level);
        SCOPED_TRACE(symbol.toStdString());
        write((symbol + QStringLiteral("[12:00:00] a line\n")).toUtf8());
        tick();
        ASSERT_TRUE(shown(viewer).contains(symbol));
        QTextLayout layout(symbol, viewer.logTextView()->font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        ASSERT_FALSE(runs.isEmpty());
        for (const QGlyphRun& run : runs) {
            for (const quint32 glyph : run.glyphIndexes()) EXPECT_NE(glyph, 0u) << "no glyph in " << run.rawFont().familyName().toStdString();
        }
    }
}

// All four level symbols are drawn from the emoji font, in colour, the text around them from the
// monospace font: none of them takes the text font's small grey form.
TEST_F(LogViewerTest, EveryLevelSymbolIsDrawnFromTheEmojiFont) {
    const QString emoji = QStringLiteral("Noto Color Emoji");
    if (!QFontDatabase::families().contains(emoji)) GTEST_SKIP() << "fonts-noto-color-emoji is not installed";
    const QList<LogLevel> levels{LogLevel::verbose, LogLevel::info, LogLevel::warning, LogLevel::error};
    QByteArray text;
    for (const LogLevel level : levels) text += (logConsole(level) + QStringLiteral("[12:00:00] a line\n")).toUtf8();
    write(text, true);
    LogViewController viewer(root);
    // Each line is given its look as it is drawn.
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    viewer.logTextView()->viewport()->repaint();
    QTextDocument* document = viewer.logTextView()->document();
    ASSERT_EQ(shown(viewer), QString::fromUtf8(text));
    for (int i = 0; i < levels.size(); ++i) {
        const QString symbol = logConsole(levels[i]);
        SCOPED_TRACE(symbol.toStdString());
        const QTextBlock block = document->findBlockByNumber(i);
        ASSERT_TRUE(block.text().startsWith(symbol));
        document->documentLayout()->blockBoundingRect(block); // laid out as it is drawn
        // The symbol's own character (its presentation selector draws nothing).
        const int drawn = symbol.at(0).isHighSurrogate() ? 2 : 1;
        const QList<QGlyphRun> symbolRuns = block.layout()->glyphRuns(0, drawn);
        ASSERT_FALSE(symbolRuns.isEmpty());
        for (const QGlyphRun& run : symbolRuns) EXPECT_EQ(run.rawFont().familyName(), emoji);
        const QList<QGlyphRun> restRuns = block.layout()->glyphRuns(int(symbol.size()), int(block.length() - 1 - symbol.size()));
        ASSERT_FALSE(restRuns.isEmpty());
        for (const QGlyphRun& run : restRuns) EXPECT_NE(run.rawFont().familyName(), emoji);
    }
}

// A long log's lines get their look as they come into view: the last lines once the log is all in,
// the first ones when the view is scrolled back to them.
TEST_F(LogViewerTest, LinesScrolledIntoViewDrawTheirSymbolsFromTheEmojiFont) {
    const QString emoji = QStringLiteral("Noto Color Emoji");
    if (!QFontDatabase::families().contains(emoji)) GTEST_SKIP() << "fonts-noto-color-emoji is not installed";
    const QString symbol = logConsole(LogLevel::warning);
    const int lines = 3 * LogViewController::kLoadLinesPerStep;
    QByteArray text;
    for (int i = 0; i < lines; ++i) text += (symbol + QStringLiteral("[12:00:00] line %1\n").arg(i)).toUtf8();
    write(text, true);
    LogViewController viewer(root);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    QTextDocument* document = viewer.logTextView()->document();
    ASSERT_TRUE(TestUtil::waitUntil([&] { return document->blockCount() == lines + 1; }));
    const auto symbolFont = [&](const QTextBlock& block) {
        document->documentLayout()->blockBoundingRect(block); // laid out as it is drawn
        const QList<QGlyphRun> runs = block.layout()->glyphRuns(0, symbol.at(0).isHighSurrogate() ? 2 : 1);
        return runs.isEmpty() ? QString() : runs.front().rawFont().familyName();
    };
    viewer.logTextView()->viewport()->repaint();
    EXPECT_EQ(symbolFont(document->findBlockByNumber(lines - 1)), emoji);
    viewer.logTextView()->verticalScrollBar()->setValue(0);
    viewer.logTextView()->viewport()->repaint();
    EXPECT_EQ(symbolFont(document->firstBlock()), emoji);
}

TEST_F(LogViewerTest, ACharacterSplitAcrossTwoReadsIsKeptWhole) {
    write("caf", true);
    LogViewController viewer(root);
    const QByteArray e = QStringLiteral("é").toUtf8();       // two bytes
    const QByteArray han = QStringLiteral("漢").toUtf8();    // three bytes
    ASSERT_EQ(e.size(), 2);
    write(e.left(1));
    tick();
    write(e.mid(1) + han.left(2));
    tick();
    write(han.mid(2) + "\n");
    tick();
    EXPECT_EQ(shown(viewer), QStringLiteral("café漢\n"));
    EXPECT_FALSE(shown(viewer).contains(QChar(0xFFFD)));
}

TEST_F(LogViewerTest, AHugeLogShowsItsTailWithoutHoldingTheWholeFile) {
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray block;
        for (int i = 0; i < 16384; ++i) block += "I [2026-12-14 09:00:00:000] [Dongle.cpp:12] read - 5AA50C00010000\n";  // ~1 MB
        for (int i = 0; i < 200; ++i) ASSERT_EQ(f.write(block), block.size());
        f.write("the last line\n");
    }
    ASSERT_GT(QFileInfo(path).size(), 200LL * 1024 * 1024);
    LogViewController viewer(root);
    QTextDocument* document = viewer.logTextView()->document();
    ASSERT_TRUE(TestUtil::waitUntil([&] { return document->lastBlock().previous().text() == QStringLiteral("the last line"); }));
    const QString text = shown(viewer);
    // Bounded: a tail of a few megabytes, whole lines, never the 200 MB.
    EXPECT_LT(text.size(), 8 * 1024 * 1024);
    EXPECT_LE(document->blockCount(), LogViewController::kMaxLines);
    // No more is read than the view keeps: the notice of what is left out stays above the first line.
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_GT(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("at the start of the file not shown …"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("I [2026-12-14")));
}

// A log of more short lines than the view keeps, though far smaller than the bytes a first read may
// take, shows its last lines under the notice of what is left out, none of them dropped on arrival.
TEST_F(LogViewerTest, AShortLinedLogShowsAsManyLastLinesAsTheViewKeeps) {
    constexpr int kFileLines = LogViewController::kMaxLines + 10000;
    QByteArray text;
    for (int i = 0; i < kFileLines; ++i) text += "line " + QByteArray::number(i) + '\n';
    write(text, true);
    LogViewController viewer(root);
    QTextDocument* document = viewer.logTextView()->document();
    const QString last = QStringLiteral("line %1").arg(kFileLines - 1);
    ASSERT_TRUE(TestUtil::waitUntil([&] { return document->lastBlock().previous().text() == last; }));
    // The notice, the last lines, and the empty line after the last line end.
    EXPECT_EQ(document->blockCount(), LogViewController::kMaxLines);
    const int firstShown = kFileLines - (LogViewController::kMaxLines - 2);
    qint64 leftOut = 0;
    for (int i = 0; i < firstShown; ++i) leftOut += QByteArray("line " + QByteArray::number(i) + '\n').size();
    EXPECT_EQ(document->firstBlock().text(), QStringLiteral("… %1 kB at the start of the file not shown …").arg(leftOut / 1024));
    EXPECT_EQ(document->firstBlock().next().text(), QStringLiteral("line %1").arg(firstShown));
}

// What a long log's view leaves out is said on a line of its own, above the first whole line shown.
TEST_F(LogViewerTest, TheNoticeOfWhatIsLeftOutIsALineOfItsOwn) {
    const QByteArray line = "I [2026-12-14 09:00:00:000] [Dongle.cpp:12] read - " + QByteArray(100, 'A') + "\n";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (qint64 written = 0; written < 5 * 1024 * 1024 + 512 * 1024; written += line.size()) ASSERT_EQ(f.write(line), line.size());
    }
    LogViewController viewer(root);
    tick();
    const QStringList lines = shown(viewer).split(QLatin1Char('\n'));
    ASSERT_GT(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("… 1 MB at the start of the file not shown …"));
    EXPECT_EQ(lines[1], QString::fromLatin1(line.chopped(1)));
}

// A backlog larger than one read is taken a chunk per poll: every read, the first included, is
// followed by the 0.2 s pause.
TEST_F(LogViewerTest, EveryReadIsFollowedByThePause) {
    write("first line\n", true);
    LogViewController viewer(root);
    ASSERT_EQ(shown(viewer), QStringLiteral("first line\n"));
    // Five megabytes in lines of a kilobyte, then a last line: more than one read takes.
    const QByteArray line = QByteArray(1023, 'x') + '\n';
    QByteArray backlog;
    for (int i = 0; i < 5 * 1024; ++i) backlog += line;
    write(backlog + "the last line\n");
    tick();
    // What one read brought is added a few thousand lines at a time.
    ASSERT_TRUE(TestUtil::waitUntil([&] { return !viewer.loadInProgress(); }));
    EXPECT_FALSE(shown(viewer).endsWith(QStringLiteral("the last line\n"))) << "the whole backlog came in one poll";
    EXPECT_TRUE(shown(viewer).startsWith(QStringLiteral("first line\nxxx")));
    tick();
    EXPECT_TRUE(shown(viewer).endsWith(QStringLiteral("xxx\nthe last line\n")));
    EXPECT_EQ(viewer.logTextView()->document()->blockCount(), 1 + 5 * 1024 + 1 + 1);
}

// The newest entry of the run-log root must be a day folder: a plain file there is no run log, and
// the viewer reads nothing (an older day folder is not taken instead).
TEST_F(LogViewerTest, ANewestEntryThatIsNoFolderIsNoRunLog) {
    write("the day's run\n", true);
    const QString stray = root + QStringLiteral("/notes.txt");
    {
        QFile f(stray);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a run log\n");
    }
    // The day folder was modified an hour before the file beside it.
    const qint64 earlier = QDateTime::currentSecsSinceEpoch() - 3600;
    const struct timeval times[2] = {{static_cast<time_t>(earlier), 0}, {static_cast<time_t>(earlier), 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(root + QStringLiteral("/2026-12-14")).constData(), times), 0);
    EXPECT_EQ(LogViewController::getMostRecentLogFilePath(root), std::nullopt);
    LogViewController viewer(root);
    EXPECT_TRUE(viewer.logPath().isEmpty());
    EXPECT_FALSE(shown(viewer).contains(QStringLiteral("not a run log")));
}

TEST_F(LogViewerTest, WithoutARunLogItReadsNothingElsewhere) {
    LogViewController viewer(root + QStringLiteral("/missing"));
    EXPECT_TRUE(viewer.logPath().isEmpty());
    EXPECT_TRUE(shown(viewer).startsWith(QStringLiteral("No log file found")));
}

TEST_F(LogViewerTest, SearchCountsCaseInsensitiveMatchesAndStepsWithoutWrapping) {
    write("ERROR one\nerror two\ninfo\nError three\n", true);
    LogViewController viewer(root);
    viewer.show();
    struct Case {
        const char* term;
        int matches;
    };
    const Case cases[] = {{"error", 3}, {"ERROR", 3}, {"info", 1}, {"absent", 0}, {"aa", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        viewer.searchField()->setText(QString::fromLatin1(c.term));
        QTest::keyClick(viewer.searchField(), Qt::Key_Return);
        EXPECT_EQ(viewer.matchRanges().size(), c.matches);
        EXPECT_EQ(viewer.matchCountLabel()->text(), QStringLiteral("%1 matches").arg(c.matches));
        EXPECT_EQ(viewer.nextMatchButton()->isEnabled(), c.matches > 0);
        EXPECT_EQ(viewer.previousMatchButton()->isEnabled(), c.matches > 0);
    }
    viewer.searchField()->setText(QStringLiteral("error"));
    QTest::keyClick(viewer.searchField(), Qt::Key_Return);
    QTest::mouseClick(viewer.previousMatchButton(), Qt::LeftButton);
    EXPECT_EQ(viewer.currentMatchIndex(), 0);
    for (int i = 0; i < 5; ++i) QTest::mouseClick(viewer.nextMatchButton(), Qt::LeftButton);
    EXPECT_EQ(viewer.currentMatchIndex(), 2);
    // Non-overlapping: "aa" in "aaaa" is two matches.
    write("aaaa\n");
    tick();
    viewer.searchField()->setText(QStringLiteral("aa"));
    QTest::keyClick(viewer.searchField(), Qt::Key_Return);
    EXPECT_EQ(viewer.matchRanges().size(), 2);
    // Clearing the field follows the end of the log again.
    viewer.searchField()->clear();
    QTest::keyClick(viewer.searchField(), Qt::Key_Return);
    EXPECT_FALSE(viewer.isSearching());
}

// The positions of the matches whose start is drawn inside the view. The plain text view scrolls
// by lines, so only the lines from the scroll position on are laid out to be asked.
QList<int> matchesInView(const LogViewController& viewer) {
    QList<int> out;
    const QRect view = viewer.logTextView()->viewport()->rect();
    const int top = viewer.logTextView()->verticalScrollBar()->value();
    QTextDocument* document = viewer.logTextView()->document();
    for (const auto& r : viewer.matchRanges()) {
        const int line = document->findBlock(r.first).blockNumber();
        if (line < top - 1 || line > top + view.height()) continue;
        QTextCursor at(document);
        at.setPosition(r.first);
        if (view.intersects(viewer.logTextView()->cursorRect(at))) out << r.first;
    }
    return out;
}
QList<int> markedPositions(const LogViewController& viewer) {
    QList<int> out;
    for (const auto& mark : viewer.logTextView()->extraSelections()) out << mark.cursor.selectionStart();
    std::sort(out.begin(), out.end());
    return out;
}

// A common term in a long log: Return hands the window back before the whole log is searched, an
// event posted meanwhile is answered before the search ends, and the marks cover the matches in
// view, following the view as it scrolls.
TEST_F(LogViewerTest, ASearchOfALongLogAnswersEventsBetweenStepsAndMarksWhatIsInView) {
    const int lines = 5 * LogViewController::kSearchLinesPerStep;
    QByteArray text;
    int expected = 0;
    for (int i = 0; i < lines; ++i) {
        QByteArray line = (logConsole(LogLevel::info) + QStringLiteral("[2026-12-14 09:00:00:000] [Link.cpp:%1] poll - ").arg(i)).toUtf8();
        if (i % 3 == 0) { line += "Needle found"; ++expected; }
        if (i % 7 == 0) { line += " and needle again, NEEDLE"; expected += 2; }
        text += line + "\n";
    }
    write(text, true);
    LogViewController viewer(root);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    ASSERT_TRUE(TestUtil::waitUntil([&] { return viewer.logTextView()->document()->blockCount() == lines + 1; }));
    const QString document = viewer.logTextView()->toPlainText();
    ASSERT_EQ(document.count(QLatin1Char('\n')), lines);

    viewer.searchField()->setText(QStringLiteral("needle"));
    QTest::keyClick(viewer.searchField(), Qt::Key_Return);
    EXPECT_LT(viewer.matchRanges().size(), expected) << "the whole log was searched before Return came back";
    std::optional<QString> countWhenAnswered;
    QMetaObject::invokeMethod(
        &viewer, [&] { countWhenAnswered = viewer.matchCountLabel()->text(); }, Qt::QueuedConnection);
    const QString finalCount = QStringLiteral("%1 matches").arg(expected);
    ASSERT_TRUE(TestUtil::waitUntil([&] { return viewer.matchCountLabel()->text() == finalCount; }));
    ASSERT_TRUE(countWhenAnswered);
    EXPECT_NE(*countWhenAnswered, finalCount) << "the posted event waited for the whole search";

    ASSERT_EQ(viewer.matchRanges().size(), expected);
    for (const auto& r : viewer.matchRanges()) ASSERT_EQ(document.mid(r.first, r.second).toLower(), QStringLiteral("needle"));
    EXPECT_TRUE(viewer.nextMatchButton()->isEnabled());

    // The first match is in view and marked, and only what is in view is.
    QList<int> inView = matchesInView(viewer);
    ASSERT_FALSE(inView.isEmpty());
    EXPECT_EQ(inView.front(), viewer.matchRanges().front().first);
    EXPECT_EQ(markedPositions(viewer), inView);
    EXPECT_LT(viewer.logTextView()->extraSelections().size(), 200);
    // Scrolled to the middle of the log, the marks follow.
    QScrollBar* bar = viewer.logTextView()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    TestUtil::processEvents();
    inView = matchesInView(viewer);
    ASSERT_FALSE(inView.isEmpty());
    EXPECT_GT(inView.front(), viewer.matchRanges()[expected / 3].first);
    EXPECT_EQ(markedPositions(viewer), inView);
    // Made taller, the window marks the matches that came into view.
    viewer.resize(viewer.width(), viewer.height() + 300);
    TestUtil::processEvents();
    const QList<int> taller = matchesInView(viewer);
    EXPECT_GT(taller.size(), inView.size());
    EXPECT_EQ(markedPositions(viewer), taller);
}

} // namespace
