#pragma once
#include "Controller/Pairing/View/SearchListModel.h"
#include "Platform/Scheduler.h"

#include <QDialog>
#include <QHash>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ActivityIndicator;
class Dongle480;
class PairingBlankView;
class QLabel;
class FoundDevicesModel;
class QPushButton;
class RecordListView;

// The scan-and-pair sheet of a Kivo480: it keeps the dongle scanning while open, lists every
// headset the dongle reports (once each), pairs the one the user presses, follows the dongle's
// pairing report and closes. A failed pairing, or one that never reports within
// `kPairingGiveUpSeconds`, is told to the owner through `connectedError`. Leaving sends leave-scan
// and removes the sheet's listeners, whichever way the user leaves (Cancel, Escape, the window's
// close); a closed sheet leaves no timer behind. While the dongle searches and nothing has been found
// the sheet says that it is searching; when the search reaches its time limit the sheet closes.
class SearchView : public QDialog {
    Q_OBJECT
public:
    static constexpr double kScanSeconds = 120.0;
    static constexpr double kPairingGiveUpSeconds = 60.0;
    static constexpr double kSuccessCloseSeconds = 0.4;

    explicit SearchView(QWidget* parent = nullptr);
    ~SearchView() override;

    void setDongle(const std::shared_ptr<Dongle480>& dongle) { m_dongle = dongle; }
    std::shared_ptr<Dongle480> dongle() const { return m_dongle.lock(); }
    std::function<void()> connectedError;

    const std::vector<SearchListModel>& devices() const;
    bool isPairing() const { return m_isPairing; }
    int exitCount() const { return m_exitCount; }
    bool isListeningForScans() const { return m_listenScanToken != 0; }
    bool isListeningForPairing() const { return m_pairingToken != 0; }
    bool isSearching() const { return m_searching; }

    void listenScanResult();
    void startScan();
    void pairDevice(SearchListModel model);
    void updateDevicePairState(const QString& address, PairState state);
    void dismissView();
    void closeAlert();
    void cancleAction();
    // Escape leaves as Cancel does; while a pairing runs it also stops waiting for its report.
    void reject() override;

    QLabel* titleLab() const { return m_titleLab; }
    QPushButton* cancelBtn() const { return m_cancelBtn; }
    ActivityIndicator* progressIndicator() const { return m_progressIndicator; }
    PairingBlankView* blankView() const { return m_blankView; }
    // The list of found devices: it draws only those in view, however many are found.
    RecordListView* tableView() const { return m_tableView; }
    // Loaded as it is first shown, before the window shows it.
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void viewDidLoad();
    void handlePairingResult(const QString& address, bool success);
    // What a found device's record offers: pairing, unless the sheet pairs one already.
    bool canPair(std::size_t index) const;
    void removePairingListener();
    void setDevicesChanged();
    void setSearching(bool searching);
    // Every way out the user takes: the scan ends as with Cancel.
    void leaveByUser();

    std::weak_ptr<Dongle480> m_dongle;
    FoundDevicesModel* m_model;
    // Each found device's place in the list, by its address.
    QHash<QString, std::size_t> m_indexOfAddress;
    std::optional<SearchListModel> m_picked;
    bool m_loaded = false;
    bool m_isPairing = false;
    bool m_searching = false;
    int m_exitCount = 0;
    quint64 m_listenScanToken = 0;
    quint64 m_pairingToken = 0;
    quint64 m_destroyToken = 0;
    std::optional<Platform::Scheduler::TimerId> m_scanTimer;
    std::optional<Platform::Scheduler::TimerId> m_pairingTimer;
    std::optional<Platform::Scheduler::TimerId> m_successTimer;

    QLabel* m_titleLab;
    QPushButton* m_cancelBtn;
    ActivityIndicator* m_progressIndicator;
    PairingBlankView* m_blankView;
    // The found devices are one Tab stop before Cancel; the arrow keys move through them.
    RecordListView* m_tableView;
};
