#pragma once
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class QTableWidget;
class QWidget;

// The firmware-update loop-test recorder: the number of cycles typed in the developer window,
// whether the test is switched on, the cycle in progress and one result line per cycle plus a
// closing line. The update engine drives the cycles; this only records and shows them. Main thread.
class UpdateDebugManager : public QObject {
    Q_OBJECT
public:
    static UpdateDebugManager& share();

    // Whole numbers of the platform's 64-bit integer, as the count field reads them.
    qint64 totalCount = 10;
    qint64 updateCount = 1;
    std::function<void(const QStringList&)> resultListChange;
    std::function<void()> startTesttingChange;
    QStringList resultList;

    bool isStartTestting() const { return m_isStartTestting; }
    // Runs `startTesttingChange` every time, also when the value stays.
    void setIsStartTestting(bool on);
    qint64 inputCount() const { return m_inputCount; }

    void start();
    void stop();
    void addResult(bool success, const QDateTime& startDate, const QDateTime& endDate);
    // True when the stored update-debug mode is 2 or 3 and the test is switched on.
    bool isTestLoopUpdate() const;
    // The developer window's count field changed: a decimal integer (optional sign) is taken for
    // the next series; anything else leaves the count as it was.
    void controlTextDidChange(const QString& text);

    // The result window's rows: the line without its four-character tag, red for "fail".
    int numberOfRows() const { return static_cast<int>(resultList.size()); }
    static QString rowText(const QString& line);
    static bool rowFailed(const QString& line);

private:
    UpdateDebugManager() = default;
    qint64 m_inputCount = 10;
    bool m_isStartTestting = false;
};

// Opens the "Update Test Viewer" window (800 x 400) on the recorder's lines; returns it.
QWidget* showUpdateDebugResultViewAsWindow();
