#pragma once
#include "Controller/Updates/AlertView/UpdateSheet.h"

#include <QStringList>
#include <functional>
#include <memory>

class DeviceUpdateViewModel;
class QLabel;
class QPushButton;

// The last question before a firmware update starts: "Process to update?", the two versions and the
// requirements text with its key sentence highlighted. "Previous Step" runs the cancel handler,
// "Confirm" the confirm handler; each runs while the sheet is up, then the sheet closes.
class UpdateConfirmAlert : public UpdateSheet {
    Q_OBJECT
public:
    explicit UpdateConfirmAlert(QWidget* parent = nullptr);

    void showAlert(std::shared_ptr<DeviceUpdateViewModel> updateViewModel, bool isUpdateDongle = true,
                   std::function<void()> confirm = {}, std::function<void()> cancel = {});

    // Rich text: the whole text in #BABABA, the first occurrence of each highlight in white medium.
    static QString setText(const QString& text, const QStringList& highlightTexts);

    void cancelAction();
    void updateNowAction();

    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* contentLabel() const { return m_contentLabel; }
    QLabel* versionLabel() const { return m_versionLabel; }
    QPushButton* cancelBtn() const { return m_cancelBtn; }
    QPushButton* updateNowBtn() const { return m_updateNowBtn; }

protected:
    void sheetWillAppear() override { updateUI(); }

private:
    void updateUI();
    void relayout();

    QLabel* m_titleLabel;
    QLabel* m_contentLabel;
    QLabel* m_versionLabel;
    QPushButton* m_cancelBtn;
    QPushButton* m_updateNowBtn;
    std::shared_ptr<DeviceUpdateViewModel> m_updateViewModel;
    bool m_isUpdateDongle = true;
    std::function<void()> m_confirmHandler;
    std::function<void()> m_cancelHandler;
};
