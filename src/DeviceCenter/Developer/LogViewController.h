#pragma once
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringDecoder>
#include <QTextCursor>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Follows a growing text file: each read returns what was appended since the last one, at most
// `maxChunk` bytes, decoded as UTF-8. A multi-byte character split between two reads is held back
// until its last byte arrives. A file larger than `maxInitialBytes` is read from that far before its
// end (from the next line start), so a huge log neither stalls the reader nor fills memory.
class LogTail {
public:
    explicit LogTail(QString path, qint64 maxInitialBytes = 4 * 1024 * 1024, qint64 maxChunk = 4 * 1024 * 1024);
    bool open();
    QString readMore();
    // Bytes left unread at the start of a huge file.
    qint64 skippedBytes() const { return m_skipped; }

private:
    QString m_path;
    qint64 m_maxInitialBytes;
    qint64 m_maxChunk;
    QFile m_file;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    qint64 m_position = 0;
    qint64 m_skipped = 0;
};

// The developer's live view of the newest run log, with a search that highlights every match and
// steps between them. It only reads, polling the file every 0.2 s. The text kept on screen is
// bounded: the oldest lines leave once it holds `kMaxLines` lines, and new text is added at the end
// rather than setting the whole text again, so a long run's log never freezes the window. Its
// polling ends with it.
//
// A search goes through the text `kSearchLinesPerStep` lines at a time, the window answering its
// events between two steps, and keeps only where each match lies; the marks are drawn for the
// matches in view, made again as the view scrolls or changes size.
class LogViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 50000;
    static constexpr int kPollMs = 200;
    static constexpr int kSearchLinesPerStep = 2000;

    // `logRoot` empty: the run-log root of this user.
    explicit LogViewController(const QString& logRoot = {}, QWidget* parent = nullptr);
    ~LogViewController() override;

    QPlainTextEdit* logTextView() const { return m_logTextView; }
    QLineEdit* searchField() const { return m_searchField; }
    QLabel* matchCountLabel() const { return m_matchCountLabel; }
    QPushButton* previousMatchButton() const { return m_previousMatchButton; }
    QPushButton* nextMatchButton() const { return m_nextMatchButton; }
    const QList<QPair<int, int>>& matchRanges() const { return m_matchRanges; }
    int currentMatchIndex() const { return m_currentMatchIndex; }
    bool isSearching() const { return m_isSearching; }
    // A search has lines left to go through.
    bool searchInProgress() const { return m_searchLinesLeft > 0; }
    // The file being read; empty when no log file was found.
    const QString& logPath() const { return m_logPath; }

    // The first line shown when the start of a huge file is left unread.
    static QString skippedNotice(qint64 skippedBytes);
    // The newest run file: inside the entry of the root modified last, the file created last.
    static std::optional<QString> getMostRecentLogFilePath(const QString& root);

    void applyFilter();
    void highlightSearchTerm(const QString& term);
    void showCurrentMatch();
    void previousMatch();
    void nextMatch();

private:
    void captureLogs(const QString& path);
    void poll();
    void append(const QString& text);
    void searchStep();
    void stopSearch();
    // The marks of the matches in view, or none when the marks are off.
    void markMatchesInView();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPlainTextEdit* m_logTextView;
    QLineEdit* m_searchField;
    QLabel* m_matchCountLabel;
    QPushButton* m_previousMatchButton;
    QPushButton* m_nextMatchButton;
    QList<QPair<int, int>> m_matchRanges;
    int m_currentMatchIndex = 0;
    bool m_isSearching = false;
    // The running search: its term, where its next line starts (a cursor, so it follows the oldest
    // lines leaving), where that was when the last step ended, and how many lines are left.
    QString m_searchTerm;
    QTextCursor m_searchAt;
    int m_searchAtPosition = 0;
    int m_searchLinesLeft = 0;
    quint64 m_searchGeneration = 0;
    // The matches are marked until text is added or the search is cleared.
    bool m_marksShown = false;
    QString m_logPath;
    std::unique_ptr<LogTail> m_tail;
    std::optional<quint64> m_timer;
};

// Opens another "Log Viewer" window (800 x 400) on the newest run log; returns it.
QWidget* showLogAlertAsWindow();
