/*
 * Builds a column of titled entries, each a full-width button with an arrow, and forwards each
 * click to a callback that the owner assigns. The constructor makes the rows through one helper,
 * which also hands back the button so that its click can be connected. The callbacks are looked up
 * at the moment of the click, so they may be set or replaced after construction. Title and entries
 * carry localization keys, and a language change refreshes them in place without rebuilding the
 * layout.
 */
#include "Controller/Account/View/OtherView.h"

#include "AppStyle/NSColor.h"
#include "Controller/Account/View/AccountStyle.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewAccessibility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

OtherView::OtherView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("OtherView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_title = AccountStyle::label(QString(), NSColor::_FFFFFF(), 13, this);
    LocalizedKey::setLocalizedKey(m_title, QStringLiteral("Other services"));
    m_title->setFixedHeight(42);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    layout->addWidget(m_title);
    layout->addSpacing(8);
    layout->addWidget(entry(QStringLiteral("account_feedback"), QStringLiteral("Feedback"), &feedbackButton));
    layout->addWidget(entry(QStringLiteral("account_survey"), QStringLiteral("Surveys with prizes"), &surveysButton));
    // The whole row is kept, not just its button: a hidden widget takes no room in the layout, so
    // hiding the box also removes its 58 points of height.
    salesforceBox = entry(QStringLiteral("account_support"), QStringLiteral("Customer support"), &customerSupportButton);
    salesforceBox->setObjectName(QStringLiteral("salesforceBox"));
    salesforceBox->hide();
    layout->addWidget(salesforceBox);
    layout->addStretch(1);
    bottomLineBox = new QWidget(this);
    bottomLineBox->setFixedHeight(1);
    // Without this the palette's window colour would not be painted, and the one-point line would
    // stay invisible.
    bottomLineBox->setAutoFillBackground(true);
    QPalette palette = bottomLineBox->palette();
    palette.setColor(QPalette::Window, NSColor::_4A4A4A());
    bottomLineBox->setPalette(palette);
    layout->addWidget(bottomLineBox);
    connect(feedbackButton, &QPushButton::clicked, this, [this] { feedbackTapped(); });
    connect(surveysButton, &QPushButton::clicked, this, [this] { sruveysWithPeizesTapped(); });
    connect(customerSupportButton, &QPushButton::clicked, this, [this] { customerSupportTapped(); });
    addLanguageChangeHandler(this);
}

// Makes one row and writes its button through `button`, which must not be null. The box is 58 high
// and the button 46, so the layout centres it with 6 points above and below, which spaces the
// entries although the outer layout's spacing is 0.
QWidget* OtherView::entry(const QString& icon, const QString& key, QPushButton** button) {
    auto* box = new QWidget(this);
    box->setFixedHeight(58);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    *button = new QPushButton(box);
    (*button)->setObjectName(key);
    (*button)->setCursor(Qt::PointingHandCursor);
    (*button)->setIcon(QIcon(ImageAssets::image(icon, QSize(20, 20))));
    (*button)->setIconSize(QSize(20, 20));
    (*button)->setFixedHeight(46);
    (*button)->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding-left:16px;border:1px solid #4A4A4A;"
                                            "border-radius:4px;background:#2F2F2F;color:#F1F1F1;font-size:12px;}"
                                            "QPushButton:hover{border-color:#FF7A3D;}"));
    LocalizedKey::setLocalizedKey(*button, key);
    auto* arrow = new QLabel(box);
    arrow->setPixmap(ImageAssets::image(QStringLiteral("area_arrow")));
    // The arrow lies over the button; letting the mouse through makes a click on it count as a
    // click on the entry.
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(*button, 1);
    row->addSpacing(0);
    arrow->raise();
    // The arrow sits inside the entry, 16 points from its right edge.
    auto* arrowLayout = new QHBoxLayout(*button);
    arrowLayout->setContentsMargins(0, 0, 16, 0);
    arrowLayout->addStretch(1);
    // The arrow was created in the box, but the layout that places it belongs to the button, so it
    // has to become the button's child.
    arrow->setParent(*button);
    arrowLayout->addWidget(arrow);
    // The arrow only shows that the entry leads on; the entry says where.
    ViewAccessibility::setDecorative(arrow);
    return box;
}

void OtherView::feedbackTapped() {
    // An unset action leaves the click without effect; calling an empty std::function would throw.
    if (feedbackAction) feedbackAction();
}
void OtherView::sruveysWithPeizesTapped() {
    if (sruveysWithPeizesAction) sruveysWithPeizesAction();
}
void OtherView::customerSupportTapped() {
    if (customerSupportAction) customerSupportAction();
}

void OtherView::languageChanged(const LanguageType&) { LocalizedKey::refreshLocalization(this); }

void OtherView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), NSColor::_2A2A2A());
}
