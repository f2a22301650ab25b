#pragma once
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class DeviceUpdateViewModel;
class Dongle;
class Headset;
class UpdateReleaseNotesAlert;

// Starts a firmware update of a dongle or a headset from any screen: the release notes, the confirm
// sheet, the headset battery rule, the call check (Dialon headsets and dongles), the music check
// (dongles), a fresh package address, then the update engine. The sheets and alerts are presented
// on `presenter`'s window (none: the front window). A refusal shows the standard "Update failed"
// alert with its reason.
//
// Every wait for the device or the backend ends within `checkTimeout` with a message; a check whose
// screen has gone fails closed (nothing starts); a second start for a device whose flow is still
// running is refused.
//
// The device tiles' update badge calls `UpdateStartFlow::updateDongle` / `updateHeadset` with no view
// model and no cancel action, exactly like a row of the Software Updates page.
class UpdateStartFlow : public QObject {
    Q_OBJECT
public:
    static void updateDongle(QWidget* presenter, const std::shared_ptr<Dongle>& dongle,
                             std::shared_ptr<DeviceUpdateViewModel> viewModel = nullptr, std::function<void()> cancel = {});
    static void updateHeadset(QWidget* presenter, const std::shared_ptr<Headset>& headset,
                              std::shared_ptr<DeviceUpdateViewModel> viewModel = nullptr, std::function<void()> cancel = {});

    // True while a flow for this device (a Dongle or a Headset object) has not ended.
    static bool isRunning(const void* device);
    // How long a device or backend answer is waited for (seconds).
    static double checkTimeout;

    ~UpdateStartFlow() override;

private:
    UpdateStartFlow(QWidget* presenter, const void* key, std::shared_ptr<Dongle> dongle, std::shared_ptr<Headset> headset,
                    std::shared_ptr<DeviceUpdateViewModel> given, std::shared_ptr<DeviceUpdateViewModel> resolved,
                    std::function<void()> cancel);
    void showReleaseNotes();
    void showConfirm();
    void confirmed();
    void runChecks(int step);
    void fetchAddress();
    void start(const QString& url, std::optional<qint64> fileLength = std::nullopt);
    void refuse(const QString& message);
    void end();
    // One answer at a time, with its time-out; `done` runs at most once, on the main thread.
    void awaitAnswer(const std::function<void(std::function<void(bool)>)>& ask, std::function<void(bool)> done);
    bool presenterGone() const { return m_presenter.isNull(); }

    QPointer<QWidget> m_presenter;
    const void* m_key;
    std::weak_ptr<Dongle> m_dongle;
    std::weak_ptr<Headset> m_headset;
    bool m_isDongleUpdate;
    std::shared_ptr<DeviceUpdateViewModel> m_given;
    std::shared_ptr<DeviceUpdateViewModel> m_resolved;
    std::function<void()> m_cancel;
    QPointer<UpdateReleaseNotesAlert> m_releaseNotes;
    quint64 m_wait = 0;   // the answer being waited for; a late or timed-out one finds it changed
    bool m_ended = false;
    bool m_confirmPending = false;   // the release notes closed towards the confirm sheet
};
