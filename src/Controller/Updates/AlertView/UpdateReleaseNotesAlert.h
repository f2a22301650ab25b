#pragma once
#include "Controller/Updates/AlertView/UpdateSheet.h"

#include <QPointer>
#include <functional>
#include <memory>

class ClockAnimation;
class DeviceUpdateViewModel;
class QLabel;
class QPushButton;
class QTextBrowser;

// What a new version brings, before an update starts: the item's name, the current and latest
// version and the release notes in a scrolling view whose height follows the text (50 to 240),
// growing or shrinking to it once the notes are laid out.
// "Update now" runs the confirm handler, the second button ("Cancel", or "Previous Step" when the
// caller can go back) the cancel handler; each runs while the sheet is still up, then it closes.
class UpdateReleaseNotesAlert : public UpdateSheet {
    Q_OBJECT
public:
    // The notes' area takes its new height over this time.
    static constexpr int kHeightAnimationMs = 250;

    explicit UpdateReleaseNotesAlert(QWidget* parent = nullptr);

    // Stores what to show; the texts are filled when the sheet is first presented.
    void showAlert(std::shared_ptr<DeviceUpdateViewModel> updateViewModel, std::function<void()> confirm,
                   std::function<void()> cancel);

    void cancelAction();
    void updateNowAction();

    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* versionLabel() const { return m_versionLabel; }
    QTextBrowser* versionRemark() const { return m_versionRemark; }
    QPushButton* cancelBtn() const { return m_cancelBtn; }
    QPushButton* updateNowBtn() const { return m_updateNowBtn; }
    int scrollViewHeight() const { return m_scrollViewHeight; }
    // The notes' area has the height of the notes shown: their height is measured and its change
    // has ended.
    bool notesAreaSettled() const;

protected:
    void sheetWillAppear() override;

private:
    void updateUI();
    void updateTextViewHeight();
    void relayout();

    QLabel* m_titleLabel;
    QLabel* m_versionLabel;
    QTextBrowser* m_versionRemark;
    QPushButton* m_cancelBtn;
    QPushButton* m_updateNowBtn;
    int m_buttonWidth = 100;
    int m_scrollViewHeight = 50;
    QPointer<ClockAnimation> m_heightAnimation;
    bool m_loaded = false;
    bool m_heightPending = false; // the notes are set and not measured yet
    std::shared_ptr<DeviceUpdateViewModel> m_updateViewModel;
    std::function<void()> m_cancelHandler;
    std::function<void()> m_confirmHandler;
};
