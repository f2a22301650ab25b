#pragma once
#include "Components/ZQCountDownTimer.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The resend count-down of the code screens: the seconds the backend asks the user to wait before
// another code may be requested. The start and the length are stored in the user defaults under
// `key` + "lastTime" and `key` + "lastCountdown", so a count-down outlives its screen and a restart
// and a new service with the same key can resume it. Ticks once a second on the main thread; shows
// nothing itself. Main thread only.
//
// The count is the time left from the stored start, in whole seconds with the fraction dropped, and
// a moment has always passed since the start: a new count-down of N seconds reports N - 2, ..., 1
// one second apart and ends N - 1 seconds after its start; a resumed one reports, a second after it
// resumed, the whole seconds then left minus one and ends as many whole seconds after resuming, at
// most a second before the stored start plus the length. It never reports less than 1 and never
// runs longer than its length, also when the calendar clock was set back. One with no whole second
// to count neither starts nor resumes (a resumed one would report neither a count nor its end, and
// the screen would take it for running); one it replaces ends with its end reported, so no count is
// left standing on a button.
class CountdownService {
public:
    explicit CountdownService(const QString& key);
    ~CountdownService();
    CountdownService(const CountdownService&) = delete;
    CountdownService& operator=(const CountdownService&) = delete;

    // The keys of the screens' count-downs: one per screen and mode, shared by every account, so
    // the settings file names no account.
    static const QString registerKey;        // "register"
    static const QString changePasswordKey;  // "changePassword"
    static const QString loginForCodeKey;    // "LoginForCodeViewController"
    // The longest count-down: no resend wait the backend asks for comes near a day.
    static constexpr double kMaxCountdownSeconds = 24 * 60 * 60;
    // Removes count-downs stored by earlier versions under a key made from the account's digest
    // ("register.<16 hex digits>lastTime", ...). Run once at start-up.
    static void removeAccountKeyedEntries();

    // Called on every tick with the whole seconds left (1 or more).
    std::function<void(int)> countdownUpdateCallback;
    // Called once when the count-down ends by itself, before its stored state is removed, or when
    // a new one with nothing to count replaces it.
    std::function<void()> countdownEndedCallback;

    bool isCountdownRunning() const;
    std::optional<QDateTime> startTime() const { return m_startTime; }
    const QString& lastTimeKey() const { return m_lastTimeKey; }
    const QString& lastCountdownKey() const { return m_lastCountdownKey; }

    // Continues a stored count-down that has at least one whole second left; true when it did.
    // With less than that left the count-down is over: its stored state is removed, no callback
    // runs, and the result is false. One that has run out leaves its stored state as it is. A stored length that is no count-down (negative, not finite,
    // or longer than kMaxCountdownSeconds) reads as none: it is removed with one log line.
    bool resumeCountdown();
    // Stores and starts a new count-down of the given seconds (at most kMaxCountdownSeconds),
    // replacing the current one. A length with no whole second to count (a second or less), or
    // one that is not a number, stores and starts nothing: a running count-down it replaces ends
    // at once, with its end reported (countdownEndedCallback), so no count is left standing.
    void resetAndStart(double withDuration);
    // Stops the ticks and removes the stored state; no callback runs.
    void stop();

private:
    void setupCountdownTimer(int count);
    void startTimer();

    std::unique_ptr<ZQCountDownTimer> m_countdownTimer;
    std::optional<QDateTime> m_startTime;
    QString m_lastTimeKey;
    QString m_lastCountdownKey;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
