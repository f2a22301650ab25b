#include "Controller/Updates/AlertView/UpdateBetaView.h"

#include "AppStyle/KeyboardFocusRing.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/StateButton.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Controller/Updates/AlertView/UpdateSheet.h"
#include "DeviceCenter/Device/DeviceUpdateViewModel.h"
#include "DeviceCenter/Device/UpdateCheckRequests.h"
#include "DeviceCenter/Device/UpdateInfo.h"
#include "Extensions/RefusingButton.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewAccessibility.h"
#include "Extensions/ViewPopup.h"
#include "Network/APIRetStruct.h"
#include "Network/NetworkManager.h"
#include "Stability/Logger.h"
#include "common/View/SheetKeys.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

UpdateBetaView::UpdateBetaView(QWidget* parent)
    : QWidget(parent), m_titleLab(new QLabel(this)), m_errorLabl(new QLabel(this)),
      m_inputView(new TextInputView(TextInputView::TextInputViewMode::defaultSingleline, this)),
      m_cancelBth(new StateButton(this)), m_confirmBth(new StateButton(this)) {
    setObjectName(QStringLiteral("UpdateBetaView"));
    resize(392, 188);
    m_titleLab->setText(localizable(QStringLiteral("Enter the beta code")));
    m_titleLab->setFont(NSFont::pingFangeScBold(14).value_or(NSFont::systemFont(14, QFont::DemiBold)));
    QPalette title = m_titleLab->palette();
    title.setColor(QPalette::WindowText, NSColor::_F1F1F1());
    m_titleLab->setPalette(title);
    m_errorLabl->setFont(NSFont::pingFangeScRegular(11).value_or(NSFont::systemFont(11)));
    QPalette error = m_errorLabl->palette();
    error.setColor(QPalette::WindowText, NSColor::_FF3D3D());
    m_errorLabl->setPalette(error);
    m_errorLabl->setWordWrap(true);
    // No line at all until there is something to say.
    ViewAccessibility::showAlertText(m_errorLabl, std::nullopt);
    m_inputView->setPlaceholderString(localizable(QStringLiteral("Beta code")));
    m_cancelBth->setText(localizable(QStringLiteral("Cancel")));
    m_confirmBth->setText(localizable(QStringLiteral("Confirm")));
    m_cancelBth->setButtonState(StateButton::ButtonState::normal);
    m_confirmBth->setButtonState(StateButton::ButtonState::disabled);
    m_titleLab->setGeometry(24, 20, 344, 22);
    m_inputView->setGeometry(24, 56, 344, 36);
    m_errorLabl->setGeometry(24, 96, 344, 30);
    m_cancelBth->setGeometry(24, 136, 164, 32);
    m_confirmBth->setGeometry(204, 136, 164, 32);
    m_inputView->textChanged = [self = QPointer(this)](const QString& text) {
        if (!self) return;
        self->m_confirmBth->setButtonState(text.isEmpty() ? StateButton::ButtonState::disabled : StateButton::ButtonState::clickable);
    };
    connect(m_cancelBth, &QPushButton::clicked, this, &UpdateBetaView::cancelAction);
    SheetKeys::setCancelButton(m_cancelBth);
    connect(m_confirmBth, &QPushButton::clicked, this, &UpdateBetaView::confirmAction);
}

UpdateBetaView::~UpdateBetaView() { Logger::info(QStringLiteral("UpdateBetaView deinit")); }

void UpdateBetaView::paintEvent(QPaintEvent*) { UpdateSheetStyle::paintFrame(this); }

void UpdateBetaView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Opened, the code field takes the keyboard once the window has shown the view, with its ring
    // when a key opened it (a click shows none); the window restored by the desktop keeps the
    // keyboard where the user left it.
    if (event->spontaneous()) return;
    QMetaObject::invokeMethod(this, [this] {
        const Qt::FocusReason reason = KeyboardFocusRing::lastPressByKeys() ? Qt::TabFocusReason : Qt::MouseFocusReason;
        if (isVisible() && !m_inputView->textField()->hasFocus()) m_inputView->textField()->setFocus(reason);
    }, Qt::QueuedConnection);
}

void UpdateBetaView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape: cancelAction(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (RefusingButton::takesPresses(m_confirmBth) && m_confirmBth->buttonState() == StateButton::ButtonState::clickable) confirmAction();
        break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void UpdateBetaView::cancelAction() { ViewPopup::hide(this); }

void UpdateBetaView::showError(const std::optional<QString>& error) {
    // Said again for a press that met the same answer again.
    ViewAccessibility::showAlertText(m_errorLabl, error, true);
}

void UpdateBetaView::setRequesting(bool requesting) {
    m_requesting = requesting;
    m_confirmBth->setWaiting(requesting);
}

void UpdateBetaView::confirmAction() {
    // One press, one question: Confirm waits for the answer with the keyboard on it, the code as typed.
    if (m_requesting) return;
    showError(std::nullopt);
    if (!productType || !versionName) return;
    const QString secretKey = m_inputView->text();
    const QString sentVersion = *versionName;
    setRequesting(true);
    Logger::info(QStringLiteral("beta request for product type %1").arg(*productType));
    Network().route<APIRetStruct<UpdateInfo>>(
        Route::firmwareBetaLatest(*productType, sentVersion, secretKey, UpdateCheckRequests::selectedRegionId(),
                                  bluetoothAddress.value_or(QString())),
        [self = QPointer(this), secretKey, sentVersion](APIRetStruct<UpdateInfo> reply) {
            if (!self) return;
            self->setRequesting(false);
            if (!reply.result || reply.result->currentLatest.value_or(true)) {
                self->showError(localizable(QStringLiteral("You are already using this version")));
                return;
            }
            const UpdateInfo& info = *reply.result;
            auto model = std::make_shared<DeviceUpdateViewModel>(
                self->deviceName.value_or(QString()), sentVersion, info.versionName.value_or(QString()),
                info.remark.value_or(QString()), info.updateDesc.value_or(QString()), info.url.value_or(QString()), false);
            // The code the backend accepted, that of this request: the field may have been edited
            // while it ran, and the update's fresh query asks again with the code handed on.
            model->setSecretKey(secretKey);
            const auto onSuccess = self->onSuccess;
            if (onSuccess) onSuccess(model);
            if (!self) return;
            // Then closed, but kept: the owner may show it again, with the typed code, when the
            // user goes back.
            ViewPopup::hide(self);
            self->setGraphicsEffect(nullptr);
            self->hide();
            self->setParent(nullptr);
        },
        // A view its mask has already deleted (closed with Cancel meanwhile) has nowhere to show it.
        [self = QPointer(this)](NetworkError error) {
            if (!self) return;
            self->setRequesting(false);
            self->showError(error.localizedDescription());
        });
}
