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
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QTextEdit>
#include <algorithm>
#include <limits>

// ---- LogTail ----

LogTail::LogTail(QString path, qint64 maxInitialBytes, qint64 maxChunk)
    : m_path(std::move(path)), m_maxInitialBytes(maxInitialBytes), m_maxChunk(maxChunk) {}

bool LogTail::open() {
    m_file.setFileName(m_path);
    if (!m_file.open(QIODevice::ReadOnly)) return false;
    const qint64 size = m_file.size();
    if (size > m_maxInitialBytes) {
        // Start at a line boundary, so the first line shown is whole (and no character is cut).
        qint64 start = size - m_maxInitialBytes;
        m_file.seek(start);
        char c = 0;
        while (m_file.getChar(&c)) {
            ++start;
            if (c == '\n') break;
        }
        m_position = start;
        m_skipped = start;
    }
    return true;
}

QString LogTail::readMore() {
    if (!m_file.isOpen()) return {};
    const qint64 size = m_file.size();
    if (size < m_position) {
        // Truncated or replaced: start over.
        m_position = 0;
        m_decoder.resetState();
    }
    if (size == m_position) return {};
    m_file.seek(m_position);
    const QByteArray bytes = m_file.read(std::min(m_maxChunk, size - m_position));
    m_position += bytes.size();
    return m_decoder.decode(bytes);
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

// Draws every level symbol of the log (with its presentation selector) from the emoji font, as the
// info and error symbols, which no text font has, are drawn anyway.
class LevelSymbolLook : public QSyntaxHighlighter {
public:
    explicit LevelSymbolLook(QTextDocument* document) : QSyntaxHighlighter(document) {
        m_format.setFontFamilies(emojiFamilies());
        for (const LogLevel level : {LogLevel::verbose, LogLevel::info, LogLevel::warning, LogLevel::error})
            m_symbols.append(logConsole(level));
    }

protected:
    void highlightBlock(const QString& text) override {
        for (qsizetype i = 0; i < text.size(); ++i) {
            for (const QString& symbol : m_symbols) {
                if (text.at(i) != symbol.at(0) || !QStringView(text).sliced(i).startsWith(symbol)) continue;
                setFormat(int(i), int(symbol.size()), m_format);
                i += symbol.size() - 1;
                break;
            }
        }
    }

private:
    QTextCharFormat m_format;
    QStringList m_symbols;
};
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
    new LevelSymbolLook(m_logTextView->document());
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
    return QStringLiteral("… %1 MB at the start of the file not shown …").arg(skippedBytes / (1024 * 1024));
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
    m_tail = std::make_unique<LogTail>(path);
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
    // at a time, so the window keeps answering. Every read is followed by the 0.2 s pause.
    const QString text = m_tail->readMore();
    if (!text.isEmpty()) append(text);
    m_timer = Platform::Dispatch::main().after(std::chrono::milliseconds(kPollMs), [self = QPointer(this)] {
        if (self) self->poll();
    });
}

void LogViewController::append(const QString& text) {
    QTextCursor cursor(m_logTextView->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    if (m_isSearching) {
        // New text drops the marks; the count stays until the next search.
        m_logTextView->setExtraSelections({});
    } else {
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
    m_logTextView->setExtraSelections({});
    m_logTextView->verticalScrollBar()->setValue(m_logTextView->verticalScrollBar()->maximum());
}

void LogViewController::highlightSearchTerm(const QString& term) {
    m_matchRanges.clear();
    QList<QTextEdit::ExtraSelection> marks;
    QTextDocument* doc = m_logTextView->document();
    QTextCursor found = doc->find(term, 0);
    while (!found.isNull()) {
        m_matchRanges.append({found.selectionStart(), found.selectionEnd() - found.selectionStart()});
        QTextEdit::ExtraSelection mark;
        mark.cursor = found;
        mark.format.setBackground(QColor(Qt::lightGray));
        mark.format.setForeground(QColor(Qt::black));
        marks.append(mark);
        found = doc->find(term, found.selectionEnd());
    }
    m_logTextView->setExtraSelections(marks);
    m_matchCountLabel->setText(QStringLiteral("%1 matches").arg(m_matchRanges.size()));
    m_currentMatchIndex = 0;
    showCurrentMatch();
    m_previousMatchButton->setEnabled(!m_matchRanges.isEmpty());
    m_nextMatchButton->setEnabled(!m_matchRanges.isEmpty());
}

void LogViewController::showCurrentMatch() {
    if (m_matchRanges.isEmpty() || m_currentMatchIndex < 0 || m_currentMatchIndex >= m_matchRanges.size()) return;
    QTextCursor c(m_logTextView->document());
    c.setPosition(m_matchRanges[m_currentMatchIndex].first);
    // Scrolled into view, not selected.
    const QTextCursor keep = m_logTextView->textCursor();
    m_logTextView->setTextCursor(c);
    m_logTextView->ensureCursorVisible();
    Q_UNUSED(keep);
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
