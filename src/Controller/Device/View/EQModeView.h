#pragma once
#include "Platform/Scheduler.h"

#include <QWidget>
#include <memory>
#include <optional>

class Headset;
class QLabel;
class QPushButton;

// The EQ tab of a headset's settings page: Standard or Vocal Booster, with a two-line explanation of
// the chosen mode. A click writes the mode at once. The Dialon headset reports its changes itself
// (one listener per panel); the others are read again every 10 s while the tab is shown (one timer
// per panel). Both end with the panel.
class EQModeView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPollSeconds = 10.0;

    explicit EQModeView(QWidget* parent = nullptr);
    ~EQModeView() override;

    std::shared_ptr<Headset> headset() const { return m_headset; }
    // Reads the headset's EQ and, for a Dialon, listens to its reports (replacing this panel's
    // earlier listener).
    void setHeadset(std::shared_ptr<Headset> headset);

    // Reads now, then every 10 s for headsets that do not report their changes; a running poll is
    // replaced, never doubled.
    void startLoopGetHeadsetEQ();
    void stopLoopGetHeadsetEQ();
    // Stops following the Dialon's reports (the page is closing).
    void stopListenHeadsetEQ() { removeListener(); }
    bool isPolling() const { return m_timer.has_value(); }
    bool isListening() const { return m_listenerToken != 0; }

    // The mode shown: true Standard, false Vocal Booster, none when the headset's mode is unknown.
    std::optional<bool> isStandardMode() const { return m_isStandardMode; }

    QPushButton* standardModeButton() const { return m_standardModeButton; }
    QPushButton* vocalBoosterModeButton() const { return m_vocalBoosterModeButton; }
    QLabel* modeTitleLabel() const { return m_modeTitleLabel; }
    QLabel* modeDescLabel() const { return m_modeDescLabel; }

    void refreshTexts();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setIsStandardMode(std::optional<bool> mode);
    void getHeadsetEQ();
    void listenHeadsetEQ();
    void removeListener();
    void scheduleTick();
    void updateUIOnMode();
    void saveModel();

    QLabel* m_standardIcon;
    QLabel* m_boosterIcon;
    QPushButton* m_standardModeButton;
    QPushButton* m_vocalBoosterModeButton;
    QLabel* m_standardModeLabel;
    QLabel* m_vocalBoosterModeLabel;
    QLabel* m_modeTitleLabel;
    QLabel* m_modeDescLabel;
    std::optional<Platform::Scheduler::TimerId> m_timer;
    std::shared_ptr<Headset> m_headset;
    std::optional<bool> m_isStandardMode = true;
    quint64 m_listenerToken = 0;
    std::weak_ptr<Headset> m_listenedHeadset;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
