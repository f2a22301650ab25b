#include "DeviceCenter/Developer/LogViewController.h"

#include "Platform/Dispatch.h"
#include "Platform/Paths.h"
#include "Stability/Logger.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QTextEdit>
#include <QTextLayout>
#include <algorithm>
#include <cstring>
#include <limits>

// ---- LogTail ----

LogTail::LogTail(QString path, int maxInitialLines, qint64 maxInitialBytes, qint64 maxChunk)
    : m_path(std::move(path)), m_maxInitialLines(std::max(1, maxInitialLines)), m_maxInitialBytes(maxInitialBytes), m_maxChunk(maxChunk) {}

bool LogTail::open() {
    m_file.setFileName(m_path);
    if (!m_file.open(QIODevice::ReadOnly)) return false;
    const qint64 size = m_file.size();
    const qint64 from = std::max<qint64>(0, size - m_maxInitialBytes);
    if (!m_file.seek(from)) return true;
    const QByteArray end = m_file.read(size - from);
    // Where the last `m_maxInitialLines` lines begin: after that many line ends, counted back from
    // the end (the last line's own end, if it has one, not counted).
    qsizetype at = end.size() - (end.endsWith('\n') ? 1 : 0);
    int lines = 0;
    qint64 start = -1;
    while (at > 0) {
        const auto* newline = static_cast<const char*>(memrchr(end.constData(), '\n', size_t(at)));
        if (!newline) break;
        at = newline - end.constData();
        if (++lines == m_maxInitialLines) {
            start = from + at + 1;
            break;
        }
    }
    if (start < 0 && from > 0) {
        // Cut by the byte bound: start at a line boundary, so the first line shown is whole (and no
        // character is cut).
        const qsizetype newline = end.indexOf('\n');
        start = newline < 0 ? size : from + newline + 1;
    }
    if (start > 0) {
        m_position = start;
        m_skipped = start;
    }
    m_opened = end.sliced(std::min<qsizetype>(end.size(), qsizetype(m_position - from)));
    return true;
}

QByteArray LogTail::readMore() {
    if (!m_file.isOpen()) return {};
    const qint64 size = m_file.size();
    if (size < m_position) {
        // Truncated or replaced: start over.
        m_position = 0;
        m_decoder.resetState();
        m_opened.clear();
    }
    if (!m_opened.isEmpty()) {
        QByteArray bytes = std::exchange(m_opened, {}).left(m_maxChunk);
        m_position += bytes.size();
        return bytes;
    }
    if (size == m_position) return {};
    m_file.seek(m_position);
    QByteArray bytes = m_file.read(std::min(m_maxChunk, size - m_position));
    m_position += bytes.size();
    return bytes;
}

// ---- viewer ----

namespace {
// The emoji font the level symbols are drawn from. Qt picks a character's font from the list in
// order and honours no emoji presentation selector, so without this the monospace font's small
// grey forms of the verbose and warning symbols would be drawn.
const QStringList& emojiFamilies() {
    static const QStringList families{QStringLiteral("Noto Color Emoji")};
    return families;
}

// Draws every level symbol (with its presentation selector) of a line from the emoji font, as the
// info and error symbols, which no text font has, are drawn anyway. The look is given to a line's
// layout, not written with the text: the text goes in as one plain piece, and only the lines in view
// are given the look (giving each line of a long log a look of its own as it is added takes longer
// than adding the text itself).
class LevelSymbolLook {
public:
    LevelSymbolLook() {
        m_symbolFormat.setFontFamilies(emojiFamilies());
        for (const LogLevel level : {LogLevel::verbose, LogLevel::info, LogLevel::warning, LogLevel::error}) {
            m_symbols.append(logConsole(level));
            m_lowest = std::min(m_lowest, m_symbols.back().at(0).unicode());
        }
    }

    // Gives `block` the look of its symbols unless it has it for its present text. The block's
    // state holds the length of the text its look was made for.
    void apply(QTextBlock block, QTextDocument* document) const {
        if (block.userState() == block.length()) return;
        block.setUserState(block.length());
        const QString text = block.text();
        QList<QTextLayout::FormatRange> ranges;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i).unicode() < m_lowest) continue;
            const QStringView rest = QStringView(text).sliced(i);
            for (const QString& symbol : m_symbols) {
                if (!rest.startsWith(symbol)) continue;
                ranges.append({int(i), int(symbol.size()), m_symbolFormat});
                i += symbol.size() - 1;
                break;
            }
        }
        QTextLayout* layout = block.layout();
        if (ranges.isEmpty() && layout->formats().isEmpty()) return;
        layout->setFormats(ranges);
        // Laid out again with the look before it is drawn.
        document->markContentsDirty(block.position(), block.length());
    }

private:
    QTextCharFormat m_symbolFormat;
    QStringList m_symbols;
    char16_t m_lowest = 0xFFFF;
};

const LevelSymbolLook& levelSymbolLook() {
    static const LevelSymbolLook look;
    return look;
}
} // namespace

LogViewController::LogViewController(const QString& logRoot, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LogViewController"));
    resize(800, 400);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(10, 10, 10, 10);
    m_logTextView = new QPlainTextEdit(this);
    m_logTextView->setObjectName(QStringLiteral("logTextView"));
    m_logTextView->setReadOnly(true);
    m_logTextView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_logTextView->setMaximumBlockCount(kMaxLines);
    m_logTextView->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(11);
    m_logTextView->setFont(mono);
    // Only read: no undo history kept for text that only ever arrives.
    m_logTextView->document()->setUndoRedoEnabled(false);
    connect(m_logTextView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { markMatchesInView(); });
    m_logTextView->viewport()->installEventFilter(this);
    v->addWidget(m_logTextView, 1);
    auto* row = new QHBoxLayout();
    m_searchField = new QLineEdit(this);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(QStringLiteral("Search logs..."));
    m_searchField->setFixedWidth(200);
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] { applyFilter(); });
    m_matchCountLabel = new QLabel(this);
    m_matchCountLabel->setObjectName(QStringLiteral("matchCountLabel"));
    m_matchCountLabel->setMinimumWidth(80);
    m_previousMatchButton = new QPushButton(QStringLiteral("<"), this);
    m_previousMatchButton->setObjectName(QStringLiteral("previousMatchButton"));
    m_previousMatchButton->setFixedSize(30, 30);
    m_nextMatchButton = new QPushButton(QStringLiteral(">"), this);
    m_nextMatchButton->setObjectName(QStringLiteral("nextMatchButton"));
    m_nextMatchButton->setFixedSize(30, 30);
    connect(m_previousMatchButton, &QPushButton::clicked, this, [this] { previousMatch(); });
    connect(m_nextMatchButton, &QPushButton::clicked, this, [this] { nextMatch(); });
    row->addWidget(m_searchField);
    row->addWidget(m_matchCountLabel);
    row->addWidget(m_previousMatchButton);
    row->addWidget(m_nextMatchButton);
    row->addStretch(1);
    v->addLayout(row);

    const QString root = logRoot.isEmpty() ? Platform::Paths::logRoot() : logRoot;
    if (auto path = getMostRecentLogFilePath(root)) {
        m_logPath = *path;
        captureLogs(m_logPath);
    } else {
        // Never a guessed shared path: with no run log there is nothing to follow.
        m_logTextView->setPlainText(QStringLiteral("No log file found in ") + root);
    }
    print(QStringLiteral("Log capture started"));
}

QString LogViewController::skippedNotice(qint64 skippedBytes) {
    constexpr qint64 kMB = 1024 * 1024;
    if (skippedBytes >= kMB) return QStringLiteral("… %1 MB at the start of the file not shown …").arg(skippedBytes / kMB);
    return QStringLiteral("… %1 kB at the start of the file not shown …").arg(std::max<qint64>(1, skippedBytes / 1024));
}

LogViewController::~LogViewController() {
    if (m_timer) Platform::Scheduler::instance().cancel(*m_timer);
}

std::optional<QString> LogViewController::getMostRecentLogFilePath(const QString& root) {
    auto newestFirst = [](QFileInfoList list, bool byCreation) {
        auto key = [byCreation](const QFileInfo& info) {
            QDateTime t = byCreation ? info.birthTime() : info.lastModified();
            if (!t.isValid()) t = info.lastModified();
            return t.isValid() ? t.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        };
        std::stable_sort(list.begin(), list.end(), [&key](const QFileInfo& a, const QFileInfo& b) { return key(a) > key(b); });
        return list;
    };
    QDir dir(root);
    if (!dir.exists()) {
        print(QStringLiteral("Error while accessing log files: the folder ") + root + QStringLiteral(" does not exist"));
        return std::nullopt;
    }
    const QFileInfoList days = newestFirst(dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot), false);
    if (days.isEmpty()) return std::nullopt;
    const QFileInfo& day = days.front();
    if (!day.isDir()) {
        // The newest entry must be a day folder: its listing fails otherwise.
        print(QStringLiteral("Error while accessing log files: ") + day.absoluteFilePath() + QStringLiteral(" is not a folder"));
        return std::nullopt;
    }
    const QFileInfoList files = newestFirst(QDir(day.absoluteFilePath()).entryInfoList(QDir::Files), true);
    if (files.isEmpty()) return std::nullopt;
    return files.front().absoluteFilePath();
}

void LogViewController::captureLogs(const QString& path) {
    // As many lines as the view keeps: the notice of what is left out takes one, and the empty line
    // after the last line end one more.
    m_tail = std::make_unique<LogTail>(path, kMaxLines - 2);
    if (!m_tail->open()) {
        print(QStringLiteral("Failed to open log file."));
        m_tail.reset();
        return;
    }
    if (m_tail->skippedBytes() > 0) {
        // A line of its own: the file's text begins on the next one.
        m_logTextView->setPlainText(skippedNotice(m_tail->skippedBytes()) + QLatin1Char('\n'));
    }
    poll();
}

void LogViewController::poll() {
    m_timer.reset();
    if (!m_tail) return;
    // At most one chunk per read, on the main thread: a backlog of many megabytes is taken a chunk
    // at a time, and added to the view a few thousand lines per turn of the event loop, so the window
    // keeps answering. Every read is followed by the 0.2 s pause once it has all been added.
    m_loading = m_tail->readMore();
    m_loadAt = 0;
    loadStep();
}

void LogViewController::loadStep() {
    qsizetype end = m_loadAt;
    for (int n = 0; n < kLoadLinesPerStep && end < m_loading.size(); ++n) {
        const qsizetype newline = m_loading.indexOf('\n', end);
        end = newline < 0 ? m_loading.size() : newline + 1;
    }
    // Decoded a step at a time too: a step ends at a line end or at the end of the read, so a
    // character split between two reads is the only one the decoder holds back.
    if (end > m_loadAt) append(m_tail->decode(QByteArrayView(m_loading).sliced(m_loadAt, end - m_loadAt)), end == m_loading.size());
    m_loadAt = end;
    QWidget* viewport = m_logTextView->viewport();
    if (loadInProgress()) {
        // A read added over several turns is drawn once it is all in, not at each step: each frame
        // would lay out and draw lines the view soon leaves, every level symbol scaled down from
        // the emoji font's large pictures.
        viewport->setUpdatesEnabled(false);
        Platform::Dispatch::main().async([self = QPointer(this)] {
            if (self) self->loadStep();
        });
        return;
    }
    if (!viewport->updatesEnabled()) viewport->setUpdatesEnabled(true);
    m_loading.clear();
    m_loadAt = 0;
    m_timer = Platform::Dispatch::main().after(std::chrono::milliseconds(kPollMs), [self = QPointer(this)] {
        if (self) self->poll();
    });
}

void LogViewController::append(const QString& text, bool last) {
    QTextCursor cursor(m_logTextView->document());
    cursor.movePosition(QTextCursor::End);
    // One piece, one change: the lines' look is given as they come into view.
    if (!text.isEmpty()) cursor.insertText(text);
    if (m_isSearching) {
        // New text drops the marks; the count stays until the next search.
        m_marksShown = false;
        markMatchesInView();
    } else if (last) {
        // The view goes to the end once the read is all in: the lines in view do not change at
        // each step, so they are laid out and given their look once.
        m_logTextView->verticalScrollBar()->setValue(m_logTextView->verticalScrollBar()->maximum());
    }
}

void LogViewController::applyFilter() {
    const QString term = m_searchField->text().toLower();
    if (!term.isEmpty()) {
        m_isSearching = true;
        highlightSearchTerm(term);
        return;
    }
    m_isSearching = false;
    stopSearch();
    m_marksShown = false;
    markMatchesInView();
    m_logTextView->verticalScrollBar()->setValue(m_logTextView->verticalScrollBar()->maximum());
}

// Matches are found case-insensitively and otherwise literally, each search going on right after
// the previous match, so they never overlap.
void LogViewController::highlightSearchTerm(const QString& term) {
    stopSearch();
    m_matchRanges.clear();
    m_matchRanges.squeeze();
    m_currentMatchIndex = 0;
    m_marksShown = true;
    m_searchTerm = term;
    QTextDocument* doc = m_logTextView->document();
    m_searchAt = QTextCursor(doc);
    m_searchAtPosition = 0;
    m_searchLinesLeft = doc->blockCount();
    markMatchesInView();
    searchStep();
}

void LogViewController::stopSearch() {
    ++m_searchGeneration;
    m_searchLinesLeft = 0;
    m_searchAt = QTextCursor();
}

void LogViewController::searchStep() {
    if (m_searchLinesLeft <= 0 || m_searchAt.isNull()) return;
    // Lines that left the top of the view since the last step moved every match found so far.
    const int shift = m_searchAt.position() - m_searchAtPosition;
    if (shift != 0) {
        auto kept = std::remove_if(m_matchRanges.begin(), m_matchRanges.end(),
                                   [shift](const QPair<int, int>& r) { return r.first + shift < 0; });
        m_matchRanges.erase(kept, m_matchRanges.end());
        for (auto& r : m_matchRanges) r.first += shift;
    }
    QTextBlock block = m_searchAt.block();
    const qsizetype termLength = m_searchTerm.size();
    for (int n = 0; n < kSearchLinesPerStep && m_searchLinesLeft > 0 && block.isValid(); ++n, --m_searchLinesLeft) {
        const QString text = block.text();
        const int start = block.position();
        for (qsizetype at = text.indexOf(m_searchTerm, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(m_searchTerm, at + termLength, Qt::CaseInsensitive))
            m_matchRanges.append({start + int(at), int(termLength)});
        block = block.next();
    }
    if (m_searchLinesLeft > 0 && block.isValid()) {
        m_searchAt.setPosition(block.position());
        m_searchAtPosition = block.position();
        markMatchesInView();
        Platform::Dispatch::main().async([self = QPointer(this), generation = m_searchGeneration] {
            if (self && self->m_searchGeneration == generation) self->searchStep();
        });
        return;
    }
    stopSearch();
    m_matchRanges.squeeze();
    m_matchCountLabel->setText(QStringLiteral("%1 matches").arg(m_matchRanges.size()));
    m_currentMatchIndex = 0;
    showCurrentMatch();
    markMatchesInView();
    m_previousMatchButton->setEnabled(!m_matchRanges.isEmpty());
    m_nextMatchButton->setEnabled(!m_matchRanges.isEmpty());
}

void LogViewController::markMatchesInView() {
    if (!m_marksShown || m_matchRanges.isEmpty()) {
        if (!m_logTextView->extraSelections().isEmpty()) m_logTextView->setExtraSelections({});
        return;
    }
    const QWidget* viewport = m_logTextView->viewport();
    const int first = m_logTextView->cursorForPosition(QPoint(0, 0)).block().position();
    const QTextBlock last = m_logTextView->cursorForPosition(QPoint(0, std::max(viewport->height() - 1, 0))).block();
    const int end = last.position() + last.length();
    auto match = std::lower_bound(m_matchRanges.cbegin(), m_matchRanges.cend(), first,
                                  [](const QPair<int, int>& r, int at) { return r.first + r.second <= at; });
    QTextCharFormat look;
    look.setBackground(QColor(Qt::lightGray));
    look.setForeground(QColor(Qt::black));
    QList<QTextEdit::ExtraSelection> marks;
    for (; match != m_matchRanges.cend() && match->first < end; ++match) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(m_logTextView->document());
        mark.cursor.setPosition(match->first);
        mark.cursor.setPosition(match->first + match->second, QTextCursor::KeepAnchor);
        mark.format = look;
        marks.append(mark);
    }
    m_logTextView->setExtraSelections(marks);
}

void LogViewController::showLevelSymbolsInView() {
    // Every line is one line high (nothing wraps); counted at the text font's height, with two to
    // spare, they are at least as many as fit (a line with a symbol is no lower).
    int lines = m_logTextView->viewport()->height() / std::max(1, m_logTextView->fontMetrics().lineSpacing()) + 2;
    for (QTextBlock block = m_logTextView->cursorForPosition(QPoint(0, 0)).block(); block.isValid() && lines > 0;
         block = block.next(), --lines)
        levelSymbolLook().apply(block, m_logTextView->document());
}

bool LogViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_logTextView->viewport()) {
        if (event->type() == QEvent::Resize) markMatchesInView();
        if (event->type() == QEvent::Paint) showLevelSymbolsInView();
    }
    return QWidget::eventFilter(watched, event);
}

void LogViewController::showCurrentMatch() {
    if (m_matchRanges.isEmpty() || m_currentMatchIndex < 0 || m_currentMatchIndex >= m_matchRanges.size()) return;
    // Scrolled into view, neither selected nor given the caret. The view scrolls by whole lines
    // (nothing wraps), so whether the line is in view is told by line numbers: asking where a line
    // far out of view is drawn would lay out every line between. A line out of view comes to the
    // top, then the match's column into view.
    const auto& [start, length] = m_matchRanges[m_currentMatchIndex];
    QTextCursor c(m_logTextView->document());
    c.setPosition(start);
    const QRect view = m_logTextView->viewport()->rect();
    QScrollBar* down = m_logTextView->verticalScrollBar();
    const int linesInView = std::max(1, view.height() / std::max(1, m_logTextView->fontMetrics().lineSpacing()));
    if (c.blockNumber() < down->value() || c.blockNumber() >= down->value() + linesInView) down->setValue(c.blockNumber());
    c.setPosition(start + length);
    const QRect end = m_logTextView->cursorRect(c);
    c.setPosition(start);
    const QRect begin = m_logTextView->cursorRect(c);
    QScrollBar* across = m_logTextView->horizontalScrollBar();
    if (end.right() > view.right()) across->setValue(across->value() + end.right() - view.right());
    if (begin.left() < view.left()) across->setValue(across->value() + begin.left() - view.left());
}

void LogViewController::previousMatch() {
    if (m_matchRanges.isEmpty()) return;
    m_currentMatchIndex = std::max(m_currentMatchIndex - 1, 0);
    showCurrentMatch();
}

void LogViewController::nextMatch() {
    if (m_matchRanges.isEmpty()) return;
    m_currentMatchIndex = std::min(m_currentMatchIndex + 1, static_cast<int>(m_matchRanges.size()) - 1);
    showCurrentMatch();
}

QWidget* showLogAlertAsWindow() {
    auto* viewer = new LogViewController();
    viewer->setWindowFlag(Qt::Window);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setWindowTitle(QStringLiteral("Log Viewer"));
    viewer->resize(800, 400);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return viewer;
}
