#include "View/NetworkErrorView.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/LoadingButton.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewAccessibility.h"
#include "Platform/Dispatch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>

NetworkErrorView::NetworkErrorView(QWidget* parent)
    : QWidget(parent), m_messageLabel(new QLabel), m_tryButton(new LoadingButton), m_closeButton(new QPushButton) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 6, 0);
    layout->setSpacing(8);
    layout->addWidget(m_messageLabel, 1);
    layout->addWidget(m_tryButton);
    layout->addWidget(m_closeButton);
    LocalizedKey::setLocalizedKey(m_messageLabel, QStringLiteral("Network unavailable"));
    // Both buttons show no text of their own (a painted title, an icon): a screen reader is given
    // their names.
    LocalizedKey::setAccessibleNameLocalizedKey(m_tryButton, QStringLiteral("Try Again"));
    LocalizedKey::setAccessibleNameLocalizedKey(m_closeButton, QStringLiteral("Close"));
    m_messageLabel->setFont(NSFont::systemFont(11));
    QPalette palette = m_messageLabel->palette();
    palette.setColor(QPalette::WindowText, NSColor::_F1F1F1());
    m_messageLabel->setPalette(palette);
    m_tryButton->setFixedHeight(24);
    m_closeButton->setFixedSize(16, 16);
    m_closeButton->setFlat(true);
    m_closeButton->setIcon(QIcon(ImageAssets::image(QStringLiteral("banner_close"))));
    m_closeButton->setIconSize(QSize(10, 10));
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // Laid over a sheet, it never names the sheet: "Network unavailable" is not the chooser's title.
    ViewAccessibility::setNotice(this);
    // Its message is a live text: read as an alert named by it, and spoken as the banner appears.
    ViewAccessibility::setRole(m_messageLabel, QAccessible::AlertMessage);
    connect(m_tryButton, &QPushButton::clicked, this, &NetworkErrorView::tryButtonTapped);
    connect(m_closeButton, &QPushButton::clicked, this, &NetworkErrorView::closeButtonTapped);
    awakeFromNib();
    addLanguageChangeHandler(this);
}

void NetworkErrorView::languageChanged(const LanguageType&) {
    LocalizedKey::refreshLocalization(this);
    awakeFromNib();
    // The texts' widths changed: the screen places the banner again at its new size.
    updateGeometry();
}

void NetworkErrorView::awakeFromNib() {
    AttributedTitle title;
    title.text = localizable(QStringLiteral("Try Again"));
    title.color = NSColor::_F1F1F1();
    title.font = NSFont::systemFont(11);
    title.underline = true;
    m_tryButton->defaultAttributedTitle = title;
    const QFontMetrics metrics(*title.font);
    m_tryButton->setFixedWidth(std::max(40, metrics.horizontalAdvance(title.text) + 8));
    m_tryButton->setIsLoading(false);
}

QSize NetworkErrorView::sizeHint() const { return QSize(std::max(220, QWidget::sizeHint().width()), 36); }

void NetworkErrorView::tryButtonTapped() {
    m_tryButton->setIsLoading(true);
    QPointer<LoadingButton> button(m_tryButton);
    Platform::Dispatch::main().afterSeconds(2.0, [button] {
        if (button) button->setIsLoading(false);
    });
}

void NetworkErrorView::closeButtonTapped() { hide(); }

void NetworkErrorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    painter.fillPath(path, NSColor::hex(QStringLiteral("#552E2E")));
    painter.setPen(QPen(NSColor::hex(QStringLiteral("#943533")), 1));
    painter.drawPath(path);
}
