/*
 * Holds the shared pieces of the sign-in screens: a two-picture toggle button and free functions
 * that style buttons, labels, grounds and the region row. The functions keep no state of their
 * own. What must last between calls lives on the widget, as the count-down mark and the refusing
 * state do, or in GlobalVar, where the selected region is read at each refresh. Titles go through
 * setUnderlinedTitle and setCountdownTitle, which work as a pair: the first undoes the accessible
 * texts the second has set.
 */
#include "Controller/AccountAuthenticate/View/SignInViews.h"

#include "AppStyle/KeyboardFocusRing.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/ClickableTextView.h"
#include "Components/CursorTextView.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/RefusingButton.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewAccessibility.h"
#include "common/GlobalVar.h"
#include "Extensions/Typography.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

ImageToggleButton::ImageToggleButton(QWidget* parent) : QPushButton(parent) {
    setCheckable(true);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
    // Listens to toggled rather than clicked, so a setChecked from code changes the picture too.
    connect(this, &QPushButton::toggled, this, [this](bool) { refreshIcon(); });
}

void ImageToggleButton::setImageName(const QString& name) {
    m_imageName = name;
    refreshIcon();
}

void ImageToggleButton::setAlternateImageName(const QString& name) {
    m_alternateImageName = name;
    refreshIcon();
}

void ImageToggleButton::refreshIcon() {
    // Before the button has a size, the picture is made at 16 by 16. A resize does not come here,
    // so a size given later takes effect at the next toggle or change of picture name.
    const QSize side = size().isEmpty() ? QSize(16, 16) : size();
    setIconSize(side);
    setIcon(QIcon(ImageAssets::image(shownImageName(), side)));
}

void styleSignInActionButton(AuthEntureButton* button, const QString& title) {
    // The state is set first, so the setters for the normal look below act on the shown values at
    // once, while those for the clickable look are only stored for later.
    button->setButtonState(AuthEntureButton::ButtonState::normal);
    button->setCornerRadius(3);
    button->setBackgroundColorForNormal(NSColor::_4A4A4A());
    button->setBackgroundColorForClickable(NSColor::_FF7A3D());
    button->setTitleColorForNormal(NSColor::_FFFFFF());
    button->setTitleColorForClickable(NSColor::_FFFFFF());
    button->setFontForNormal(NSFont::systemFont(15));
    button->setFontForClickable(NSFont::systemFont(15));
    button->setTitle(title);
}

void setSendButtonWaiting(QPushButton* button, bool waiting, QWidget* codeField) {
    RefusingButton::setRefusing(button, waiting);
    if (waiting) return;
    // The keyboard moves only if it is still on the button; a user who has gone to another field
    // meanwhile is left there. A code field that is not visible is passed over.
    if (button->hasFocus() && codeField && codeField->isVisible()) {
        // Where the code is typed next, with the ring only when a key pressed Send.
        codeField->setFocus(KeyboardFocusRing::lastPressByKeys() ? Qt::TabFocusReason : Qt::MouseFocusReason);
    }
}

// There is no separate waiting flag: a button made to refuse presses in another way also counts as
// waiting here.
bool isSendButtonWaiting(const QPushButton* button) { return RefusingButton::isRefusing(button); }

namespace {
// Name of the dynamic property that marks a button as showing a count. A button that never had it
// reads as false.
const char* const kCountingDown = "countingDown";
}

void setUnderlinedTitle(QPushButton* button, const QString& title, const QColor& colour, double size) {
    QFont font = NSFont::systemFont(size);
    font.setUnderline(true);
    button->setFont(font);
    button->setText(title);
    // Its title names it again once the count-down is over.
    if (button->property(kCountingDown).toBool()) {
        // Cleared only when a count-down had set them, so an accessible name given by other code
        // survives a change of title.
        button->setAccessibleName(QString());
        button->setAccessibleDescription(QString());
        button->setProperty(kCountingDown, false);
    }
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; color: %1; }")
                              .arg(colour.name()));
    button->adjustSize();
}

void setCountdownTitle(QPushButton* button, int seconds) {
    QFont font = NSFont::systemFont(12);
    font.setUnderline(false);
    button->setFont(font);
    button->setText(QString::number(seconds) + QLatin1Char('s'));
    // The count shown says nothing of what the button does: it is read by its action, the seconds
    // left as its description.
    button->setAccessibleName(localizable(QStringLiteral("Resend")));
    // Reads the title back, so it must follow setText: 59 seconds give the title and the
    // description "59s".
    button->setAccessibleDescription(button->text());
    // Without this mark setUnderlinedTitle would leave the count-down's name and description on
    // the button.
    button->setProperty(kCountingDown, true);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; color: %1; }")
                              .arg(NSColor::_666666().name()));
    button->adjustSize();
}

void styleSignInBackground(QWidget* screen) {
    // The Window colour set below is painted over the widget's area only with auto-fill on.
    screen->setAutoFillBackground(true);
    QPalette background = screen->palette();
    background.setColor(QPalette::Window, NSColor::_2A2A2A());
    screen->setPalette(background);
}

// To be called from the panel's paintEvent, as Qt lets a widget be painted only there.
void paintSignInPanel(QWidget* panel) {
    QPainter p(panel);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A 1-point pen is centred on its path, so half of it would fall outside the widget. Moved in
    // by 0.5, the border of a panel 200 wide covers 0 to 1 and 199 to 200 in full.
    path.addRoundedRect(QRectF(panel->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(path, NSColor::_2F2F2F());
    p.setPen(QPen(NSColor::_4A4A4A(), 1));
    p.drawPath(path);
}

void assembleRegionRow(QWidget* row, QLabel* label, QPushButton* button) {
    label->setObjectName(QStringLiteral("areaLabel"));
    // The caption with the colon of its language (full width in Chinese and Japanese).
    label->setText(localizable(QStringLiteral("Country/Region:")));
    styleSignInLabel(label, NSFont::systemFont(11), NSColor::_F1F1F1());
    // The button is read with the caption (refreshRegionButton): the caption is not read again.
    ViewAccessibility::setCaption(label, button);
    button->setObjectName(QStringLiteral("areaButton"));
    button->setCursor(Qt::PointingHandCursor);
    button->setLayoutDirection(Qt::RightToLeft); // the arrow after the name
    button->setIconSize(QSize(12, 12));
    // The layout is created on the row itself, and a widget takes only one, so this runs once per
    // row; later changes of region need just refreshRegionButton.
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(label);
    layout->addWidget(button);
    refreshRegionButton(button);
}

// Reads the region at the moment of the call and follows no changes, so it has to be called again
// after another choice. With no region selected the title is empty and the caption alone is the
// accessible name.
void refreshRegionButton(QPushButton* button) {
    const std::optional<OVRegionModel> region = GlobalVar::shareInstance().selectedRegion();
    setUnderlinedTitle(button, region ? region->name : QString(), NSColor::_F1F1F1(), 11);
    // Read with its caption, then the region it shows: "Country/Region: Germany".
    const QString caption = localizable(QStringLiteral("Country/Region"));
    button->setAccessibleName(region && !region->name.isEmpty() ? captioned(caption, region->name) : caption);
    button->setIcon(QIcon(ImageAssets::image(QStringLiteral("area_arrow"), QSize(12, 12))));
    // setUnderlinedTitle sized the button before the arrow was set; this second pass makes room
    // for it.
    button->adjustSize();
}

void nameAgreementButton(QPushButton* button, ClickableTextView* agreement, const QString& key) {
    LocalizedKey::setAccessibleNameLocalizedKey(button, key);
    // The statement is read once, as the check box's name; its links stay, each read by its text.
    ViewAccessibility::setDecorative(agreement->textView());
}

void styleSignInLabel(QLabel* label, const QFont& font, const QColor& colour) {
    label->setFont(font);
    // Starts from the label's own palette, so the other roles keep their colours; WindowText is
    // the one a QLabel draws its text with.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}
