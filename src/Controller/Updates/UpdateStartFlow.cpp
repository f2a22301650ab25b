/*
 * Leads one firmware update from the release notes through the confirm sheet and the device checks
 * to TVOTAManager::startUpdate. updateDongle and updateHeadset create a flow that belongs to no
 * one else: end() schedules its deletion. After confirmed(), runChecks puts its questions one at a
 * time, fetchAddress gets the download address and start hands over to the engine. Devices are
 * held weakly and locked again at each step, because they can disconnect between answers. m_wait
 * numbers the open question, so that late answers and time-outs are ignored.
 */
#include "Controller/Updates/UpdateStartFlow.h"

#include "Controller/Updates/AlertView/UpdateConfirmAlert.h"
#include "Controller/Updates/AlertView/UpdateReleaseNotesAlert.h"
#include "DeviceCenter/Device/DeviceUpdateViewModel.h"
#include "DeviceCenter/Device/DongleUpdate.h"
#include "DeviceCenter/Device/HeadsetUpdate.h"
#include "DeviceCenter/Dongle/Dongle.h"
#include "DeviceCenter/Headset/Headset.h"
#include "DeviceCenter/Headset/Headset_JWNKTQ.h"
#include "DeviceCenter/Headset/Headset_MZK.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/TAHelper.h"
#include "Manager/TVOTAManager.h"
#include "Platform/Dispatch.h"
#include "Stability/Logger.h"
#include "common/Helper/Debouncer.h"
#include "common/ViewController/CustomAlertViewController.h"

#include <set>

namespace {

// The addresses of the devices that have a start in progress, compared but not dereferenced.
// updateDongle and updateHeadset look here before they make a flow. A headset and its dongle have
// different addresses, so a start of one does not refuse the other.
std::set<const void*>& runningFlows() {
    static std::set<const void*> flows;
    return flows;
}

struct HeadsetStart {
    // Weak, so a start waiting in the debouncer does not keep a removed dongle alive.
    std::weak_ptr<Dongle> dongle;
    QString urlString;
    std::optional<qint64> fileLength;
};

// The debounced start of headset updates: only the last of several starts within 0.1 s goes on.
const std::function<void(HeadsetStart)>& debounceStartUpdateAction() {
    // Static, because the debouncer has to see successive starts to drop the earlier ones; one
    // made per call would let each start through.
    static const std::function<void(HeadsetStart)> action = Debouncer::debounce<HeadsetStart>(0.1, [](HeadsetStart start) {
        auto dongle = start.dongle.lock();
        // The flow has ended by now, so a dongle lost during the 0.1 s drops the start without an
        // alert.
        if (!dongle) return;
        TVOTAManager::shared().startUpdate(dongle, start.urlString, false, false, false, start.fileLength);
    });
    return action;
}

// The standard refusal, on the front window.
void showFailure(const QString& message) {
    CustomAlertViewController::Content content;
    content.title = localizable(QStringLiteral("Update failed"));
    content.tips = localizable(message);
    CustomAlertViewController::show(TAHelper::getCurrentVC(), content);
}

// The battery rule of a headset update: true when the headset may be updated.
bool batteryAllows(const Headset& headset) {
    // The reading is compared with a different limit for each type, so the limits cannot be
    // swapped. A KTQ headset at 30 passes while charging, another Headset_JWNKTQ at 30 does not,
    // and both pass at exactly 50. A Headset_MZK must be above 3.785. Other types are not checked.
    const double level = headset.batteryLevel();
    if (dynamic_cast<const Headset_MZK*>(&headset)) return level > 3.785;
    if (auto jwnktq = dynamic_cast<const Headset_JWNKTQ*>(&headset)) {
        if (headset.headsetType() == HeadsetType::KTQ) return jwnktq->isCharging() || level >= 50;
        return level >= 50;
    }
    return true;
}

} // namespace

// In seconds, for each device question and for the address request separately. A dongle that
// answers both questions just in time and gets no address starts after nearly 3 x 10 = 30 s.
double UpdateStartFlow::checkTimeout = 10.0;

bool UpdateStartFlow::isRunning(const void* device) { return runningFlows().count(device) > 0; }

// A null `headset` is what marks a dongle update. `given` is the caller's view model and may be
// null; it only decides which address request is made. `resolved` must not be null: it supplies
// the texts shown and the fallback address.
UpdateStartFlow::UpdateStartFlow(QWidget* presenter, const void* key, std::shared_ptr<Dongle> dongle,
                                 std::shared_ptr<Headset> headset, std::shared_ptr<DeviceUpdateViewModel> given,
                                 std::shared_ptr<DeviceUpdateViewModel> resolved, std::function<void()> cancel)
    : m_presenter(presenter ? presenter : TAHelper::getCurrentVC()), m_key(key), m_dongle(dongle), m_headset(headset), m_isDongleUpdate(!headset),
      m_given(std::move(given)), m_resolved(std::move(resolved)), m_cancel(std::move(cancel)) {
    runningFlows().insert(m_key);
    // Fails closed: with its screen gone the flow starts nothing, whatever it was waiting for.
    if (m_presenter) {
        connect(m_presenter, &QObject::destroyed, this, [this] {
            Logger::info(QStringLiteral("update start dropped: its screen has gone"));
            end();
        });
    }
}

UpdateStartFlow::~UpdateStartFlow() {
    runningFlows().erase(m_key);
    // The sheet was made without a parent and is only hidden when it closes, so the flow has to
    // delete it. Deferred, as the sheet may still be running one of its own handlers.
    if (m_releaseNotes) m_releaseNotes->deleteLater();
}

void UpdateStartFlow::updateDongle(QWidget* presenter, const std::shared_ptr<Dongle>& dongle,
                                   std::shared_ptr<DeviceUpdateViewModel> viewModel, std::function<void()> cancel) {
    if (!dongle) return;
    if (isRunning(dongle.get())) {
        Logger::warning(QStringLiteral("update start refused: a start for this dongle is running"));
        return;
    }
    // The caller's view model wins over the device's own. Both the original argument and the
    // result go to the flow, which needs to know whether the caller gave one.
    auto resolved = viewModel ? viewModel : DongleUpdate::of(dongle)->deviceUpdateViewModel();
    if (!resolved) {
        Logger::error(QStringLiteral("deviceUpdateViewModel is nil"));
        return;
    }
    // The pointer is not kept: the flow lives until its end().
    auto* flow = new UpdateStartFlow(presenter, dongle.get(), dongle, nullptr, std::move(viewModel), resolved, std::move(cancel));
    flow->showReleaseNotes();
}

void UpdateStartFlow::updateHeadset(QWidget* presenter, const std::shared_ptr<Headset>& headset,
                                    std::shared_ptr<DeviceUpdateViewModel> viewModel, std::function<void()> cancel) {
    if (!headset) return;
    // The engine is given the dongle even for a headset update, so a headset without one cannot be
    // updated.
    auto dongle = headset->dongle();
    if (!dongle) {
        Logger::error(QStringLiteral("headset.dongle is nil"));
        return;
    }
    if (isRunning(headset.get())) {
        Logger::warning(QStringLiteral("update start refused: a start for this headset is running"));
        return;
    }
    auto resolved = viewModel ? viewModel : HeadsetUpdate::of(headset)->deviceUpdateViewModel();
    if (!resolved) {
        Logger::error(QStringLiteral("deviceUpdateViewModel is nil"));
        return;
    }
    auto* flow = new UpdateStartFlow(presenter, headset.get(), dongle, headset, std::move(viewModel), resolved, std::move(cancel));
    flow->showReleaseNotes();
}

void UpdateStartFlow::showReleaseNotes() {
    if (!m_releaseNotes) {
        // Made once per flow: going back from the confirm sheet presents the same sheet again,
        // with the texts it was filled with the first time.
        m_releaseNotes = new UpdateReleaseNotesAlert();
        // The caller's cancel runs only when the release notes are left; that ends the flow.
        std::function<void()> cancel = [this] {
            // Copied so that the call does not depend on the flow's lifetime; the flow is closed
            // before the caller's function runs.
            auto callerCancel = m_cancel;
            end();
            if (callerCancel) callerCancel();
        };
        // The sheet labels its second button by whether it gets a cancel handler, so an empty
        // function is passed when the caller gave none.
        m_releaseNotes->showAlert(m_resolved, [this] { showConfirm(); }, m_cancel ? cancel : std::function<void()>());
        if (!m_cancel) {
            // Without a caller's cancel the second button reads "Cancel" and still ends the flow.
            connect(m_releaseNotes, &UpdateSheet::disappeared, this, [this] {
                // The notes also disappear after "Update now". That handler runs showConfirm,
                // which sets m_confirmPending, before the sheet is dismissed, so the flow goes on;
                // after "Cancel" the flag is false and the flow ends.
                if (!m_ended && !m_confirmPending) end();
            });
        }
    }
    // Back from the confirm sheet, closing the notes must end the flow again.
    m_confirmPending = false;
    if (presenterGone() || !m_releaseNotes->presentOn(m_presenter)) {
        end();
        return;
    }
}

void UpdateStartFlow::showConfirm() {
    // Must be set before this returns, because the release notes are dismissed right after it.
    m_confirmPending = true;
    if (presenterGone()) {
        end();
        return;
    }
    auto* confirm = new UpdateConfirmAlert();
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    confirm->showAlert(m_resolved, m_isDongleUpdate, [this] { confirmed(); }, [this] { showReleaseNotes(); });
    if (!confirm->presentOn(m_presenter)) {
        // A sheet that did not come up is not closed either, so WA_DeleteOnClose would not free
        // it.
        confirm->deleteLater();
        end();
    }
}

void UpdateStartFlow::confirmed() {
    auto headset = m_headset.lock();
    if (!m_isDongleUpdate) {
        if (!headset) {
            end();
            return;
        }
        // The rule is the screen's: with the screen gone the update does not start.
        if (presenterGone()) {
            Logger::info(QStringLiteral("update start dropped: its screen has gone"));
            end();
            return;
        }
        if (!batteryAllows(*headset)) {
            refuse(QStringLiteral("Please ensure that the headset battery is above 50%."));
            return;
        }
    }
    runChecks(0);
}

// Puts one question and passes the first answer to `done`; silence for checkTimeout refuses the
// update. If m_wait is 4, this wait takes 5; the answer finds 5 and raises it to 6, so the timer,
// still holding 5, does nothing. A second answer is ignored the same way.
void UpdateStartFlow::awaitAnswer(const std::function<void(std::function<void(bool)>)>& ask, std::function<void(bool)> done) {
    const quint64 wait = ++m_wait;
    // Shared by the timer and the answer. `done` may hold a plain `this`, because it is called
    // only after the check that the flow still exists.
    auto finish = std::make_shared<std::function<void(std::optional<bool>)>>(
        [self = QPointer(this), wait, done = std::move(done)](std::optional<bool> answer) {
            if (!self || self->m_ended || self->m_wait != wait) return;
            ++self->m_wait;
            if (!answer) {
                self->refuse(QStringLiteral("The device did not respond. Please try again."));
                return;
            }
            done(*answer);
        });
    // Set before asking, and needed even when `ask` cannot reach its device: it then returns
    // without answering, and this timer is what moves the flow on.
    Platform::Dispatch::main().afterSeconds(checkTimeout, [finish] { (*finish)(std::nullopt); });
    ask([finish](bool answer) { (*finish)(answer); });
}

// Step 0: the call check (Dialon headsets and dongles); step 1: the music check (dongles); then the address.
void UpdateStartFlow::runChecks(int step) {
    auto dongle = m_dongle.lock();
    auto headset = m_headset.lock();
    if (!dongle || (!m_isDongleUpdate && !headset)) {
        refuse(QStringLiteral("Device disconnected"));
        return;
    }
    if (presenterGone()) {
        Logger::info(QStringLiteral("update start dropped: its screen has gone"));
        end();
        return;
    }
    // A KTQ headset answers step 0, returns with step 1, passes the dongle-only block and fetches
    // the address. Other headsets pass both blocks at step 0. A dongle goes through both
    // questions.
    const bool dialon = headset && headset->headsetType() == HeadsetType::KTQ;
    if (step == 0 && (m_isDongleUpdate || dialon)) {
        std::weak_ptr<Dongle> weakDongle = dongle;
        std::weak_ptr<Headset> weakHeadset = headset;
        awaitAnswer(
            [weakDongle, weakHeadset, dialon](std::function<void(bool)> answer) {
                if (dialon) {
                    // With the headset gone, or of another class, nothing is answered and the
                    // time-out refuses the update.
                    if (auto h = std::dynamic_pointer_cast<Headset_JWNKTQ>(weakHeadset.lock())) {
                        h->getDeviceCallingStatus([answer](bool inCall) {
                            Logger::info(QStringLiteral("getDeviceCallingStatus ") + (inCall ? QStringLiteral("true") : QStringLiteral("false")));
                            answer(inCall);
                        });
                    }
                    return;
                }
                if (auto d = weakDongle.lock()) {
                    // An answer that leaves out the call state counts as no call; only complete
                    // silence refuses.
                    d->getCurrentMode([answer](std::optional<bool> call, std::optional<bool>, std::optional<bool>) { answer(call.value_or(false)); });
                }
            },
            [this](bool inCall) {
                if (inCall) refuse(QStringLiteral("Cannot upgrade during a call"));
                else runChecks(1);
            });
        return;
    }
    if (step <= 1 && m_isDongleUpdate) {
        std::weak_ptr<Dongle> weakDongle = dongle;
        awaitAnswer(
            [weakDongle](std::function<void(bool)> answer) {
                if (auto d = weakDongle.lock()) {
                    // The mode is asked for again instead of being kept from step 0, so the music
                    // state is that of this step. A missing value counts as not playing.
                    d->getCurrentMode([answer](std::optional<bool>, std::optional<bool> music, std::optional<bool>) { answer(music.value_or(false)); });
                }
            },
            [this](bool playing) {
                if (playing) refuse(QStringLiteral("Cannot upgrade while playing music"));
                else fetchAddress();
            });
        return;
    }
    fetchAddress();
}

void UpdateStartFlow::fetchAddress() {
    auto dongle = m_dongle.lock();
    auto headset = m_headset.lock();
    if (!dongle || (!m_isDongleUpdate && !headset)) {
        refuse(QStringLiteral("Device disconnected"));
        return;
    }
    // The same numbering as in awaitAnswer, but here the time-out goes on with the fallback
    // address instead of refusing.
    const quint64 wait = ++m_wait;
    // Copied into the closures, so they need nothing from the flow until `begin` has checked that
    // it exists.
    const QString fallback = m_resolved->url();
    // Whichever comes first, the answer or the time-out, starts the download.
    auto begin = [self = QPointer(this), wait](const QString& url, std::optional<qint64> fileLength) {
        if (!self || self->m_ended || self->m_wait != wait) return;
        ++self->m_wait;
        self->start(url, fileLength);
    };
    // A missing record and a record without an address both use the fallback. No length goes with
    // it, since a record's length belongs to that record's own package.
    auto answer = [begin, fallback](std::optional<UpdateInfo> info) {
        // The record's package length, when it gives one, decides whether a download is complete.
        if (info && info->url && !info->url->isEmpty()) begin(*info->url, info->fileLength);
        else begin(fallback, std::nullopt);
    };
    // Without an answer in time the address the user was shown is used, as after a failed request.
    Platform::Dispatch::main().afterSeconds(checkTimeout, [begin, fallback] { begin(fallback, std::nullopt); });
    // Read from the view model the caller gave, not from the resolved one: a start that took the
    // device's own view model makes the ordinary request.
    const std::optional<QString> secretKey = m_given ? m_given->secretKey() : std::nullopt;
    if (m_isDongleUpdate) {
        auto item = DongleUpdate::of(dongle);
        if (secretKey) item->getBetaUpdateInfo(*secretKey, answer);
        else item->getUpdateInfo(answer);
    } else {
        auto item = HeadsetUpdate::of(headset);
        if (secretKey) item->getBetaUpdateInfo(*secretKey, answer);
        else item->getUpdateInfo(answer);
    }
}

void UpdateStartFlow::start(const QString& url, std::optional<qint64> fileLength) {
    if (presenterGone()) {
        end();
        return;
    }
    auto dongle = m_dongle.lock();
    if (!dongle) {
        refuse(QStringLiteral("Device disconnected"));
        return;
    }
    Logger::info(QStringLiteral("update start handed to the engine (%1)").arg(m_isDongleUpdate ? QStringLiteral("dongle") : QStringLiteral("headset")));
    if (m_isDongleUpdate) TVOTAManager::shared().startUpdate(dongle, url, false, true, false, fileLength);
    else debounceStartUpdateAction()(HeadsetStart{dongle, url, fileLength});
    end();
}

// `message` is the untranslated key: it is logged as it is, and showFailure translates it for the
// alert.
void UpdateStartFlow::refuse(const QString& message) {
    Logger::info(QStringLiteral("update refused: ") + message);
    showFailure(message);
    end();
}

void UpdateStartFlow::end() {
    // Several routes can lead here for one flow, such as a cancel followed by the screen's
    // destruction; only the first has an effect.
    if (m_ended) return;
    m_ended = true;
    // Makes the number held by an open question stale, so its answer or time-out does nothing
    // while the flow waits to be deleted.
    ++m_wait;
    runningFlows().erase(m_key);
    // Deferred, because end() is called from the flow's own methods and handlers, which still have
    // to return.
    deleteLater();
}
