#pragma once
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringDecoder>
#include <QTextCursor>
#include <QWidget>
#include <limits>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Follows a growing text file: each read returns what was appended since the last one, at most
// `maxChunk` bytes, and `decode` makes text of what the reads returned, in their order, as UTF-8. A
// multi-byte character split between two reads (or two pieces decoded) is held back until its last
// byte arrives. The first read starts at the last `maxInitialLines` lines of the file,
// and never more than `maxInitialBytes` before its end (then at the next line start), so a huge log
// neither stalls the reader nor fills memory, and no line is read that its view would drop at once.
class LogTail {
public:
    explicit LogTail(QString path, int maxInitialLines = std::numeric_limits<int>::max(),
                     qint64 maxInitialBytes = 4 * 1024 * 1024, qint64 maxChunk = 4 * 1024 * 1024);
    bool open();
    QByteArray readMore();
    QString decode(QByteArrayView bytes) { return m_decoder.decode(bytes); }
    // Bytes left unread at the start of a huge file.
    qint64 skippedBytes() const { return m_skipped; }

private:
    QString m_path;
    int m_maxInitialLines;
    qint64 m_maxInitialBytes;
    qint64 m_maxChunk;
    QFile m_file;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    qint64 m_position = 0;
    qint64 m_skipped = 0;
    // What opening read past `m_position`, handed out by the first read.
    QByteArray m_opened;
};

// The developer's live view of the newest run log, with a search that highlights every match and
// steps between them. It only reads, polling the file every 0.2 s. The text kept on screen is
// bounded: the oldest lines leave once it holds `kMaxLines` lines, and new text is added at the end
// rather than setting the whole text again, so a long run's log never freezes the window. What one
// read brings is added `kLoadLinesPerStep` lines at a time, the window answering its events between
// two steps (the text view is drawn again once the read is all in), and the next read waits for the
// last step. Its polling ends with it.
//
// Each line is added once, as plain text; the level symbols are drawn from the emoji font as their
// lines come into view.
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
    static constexpr int kLoadLinesPerStep = 2000;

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
    // Text read from the file is still being added to the view.
    bool loadInProgress() const { return m_loadAt < m_loading.size(); }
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
    void loadStep();
    // `last`: the last step of a read.
    void append(const QString& text, bool last);
    // The level symbols of the lines in view drawn from the emoji font.
    void showLevelSymbolsInView();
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
    // The last read, added to the view up to `m_loadAt`.
    QByteArray m_loading;
    qsizetype m_loadAt = 0;
    std::optional<quint64> m_timer;
};

// Opens another "Log Viewer" window (800 x 400) on the newest run log; returns it.
QWidget* showLogAlertAsWindow();
