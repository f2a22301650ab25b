/*
 * Draws a card with a title at the left, a bordered box of rows at the right and an Edit link
 * under the box. setupViews builds the widgets once; values then reach the labels through setUser,
 * which also runs on a language change with the stored user. Heights flow one way: setUser writes
 * each row's minimum height, sizeHint sums them and placeChildren sizes the box from sizeHint. The
 * row order of items() and of the values in setUser must stay the same.
 */
#include "Controller/Account/View/UserInfoView.h"

#include "AppStyle/NSColor.h"
#include "Controller/Account/View/AccountStyle.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/TextMeasure.h"
#include "common/GlobalVar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kTop = 42;
constexpr int kItemsWidth = 432;
constexpr int kBottom = 86;

// The rows' box: rounded, 1-point #4A4A4A border.
class ItemsBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(NSColor::_4A4A4A(), 1));
        // A 1-wide pen is centred on its path, so the half-pixel inset keeps the stroke inside the
        // widget: at a width of 432 the path runs from 0.5 to 431.5.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
};
} // namespace

UserInfoView::UserInfoView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("UserInfoView"));
    setupViews();
    addLanguageChangeHandler(this);
}

QStringList UserInfoView::items() {
    return {localizable(QStringLiteral("Email address")), localizable(QStringLiteral("Phone number")),
            localizable(QStringLiteral("Gender")), localizable(QStringLiteral("Birthday")),
            localizable(QStringLiteral("District"))};
}

void UserInfoView::setupViews() {
    titleLabel = AccountStyle::label(localizable(QStringLiteral("Modify information")), NSColor::_FFFFFF(), 13, this);
    itemsView = new ItemsBox(this);
    auto* rows = new QVBoxLayout(itemsView);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const QStringList titles = items();
    for (int i = 0; i < titles.size(); ++i) {
        auto* row = new QWidget(itemsView);
        // 42 less the margins of 13 above and below leaves 16 for a line of text; setUser raises
        // this minimum when a value wraps.
        row->setMinimumHeight(42);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(16, 13, 16, 13);
        auto* title = AccountStyle::label(titles[i], NSColor::_BABABA(), 12, row);
        auto* value = AccountStyle::label(QString(), NSColor::_F1F1F1(), 12, row);
        value->setObjectName(QStringLiteral("value%1").arg(i));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setWordWrap(true);
        value->setMaximumWidth(200);
        h->addWidget(title, 0, Qt::AlignVCenter);
        h->addStretch(1);
        h->addWidget(value);
        textLabels.append(title);
        valueLabels.append(value);
        rows->addWidget(row);
        // Separators stand between rows, not after the last: five rows get four, the number
        // sizeHint adds as valueLabels.size() - 1.
        if (i + 1 < titles.size()) {
            auto* separator = new QFrame(itemsView);
            separator->setFixedHeight(1);
            separator->setStyleSheet(QStringLiteral("background:#4A4A4A;border:none;"));
            rows->addWidget(separator);
        }
    }
    editButton = new QPushButton(this);
    editButton->setObjectName(QStringLiteral("editButton"));
    editButton->setIcon(QIcon(ImageAssets::image(QStringLiteral("area_arrow"))));
    editButton->setLayoutDirection(Qt::RightToLeft);  // the arrow after the title
    // This ends in placeChildren, which uses titleLabel, itemsView and editButton, so all three
    // must exist by now.
    updateEditTitle();
    connect(editButton, &QPushButton::clicked, this, [this] { editButtonTpped(); });
    // Setting no user gives the rows their sizes. The labels are blanked afterwards, so the card
    // shows empty values, not "None", until setUser runs again.
    setUser(std::nullopt);
    for (QLabel* v : valueLabels) v->clear();
}

void UserInfoView::updateEditTitle() {
    AccountStyle::styleLink(editButton, localizable(QStringLiteral("Edit")), 12, NSColor::_F1F1F1());
    editButton->adjustSize();
    placeChildren();
}

void UserInfoView::editButtonTpped() {
    if (editAction) editAction();
}

// Later choices override earlier ones: "None", then the selected region's name, then province and
// city if the user has both. Equal names are written once: "Beijing" and "Beijing" give "Beijing",
// while "Hebei" and "Tangshan" give "Hebei Tangshan".
QString UserInfoView::districtText(const std::optional<User>& user) {
    // The application's selected region, not a region the record names: the card shows where the
    // application works now.
    QString text = localizable(QStringLiteral("None"));
    if (const auto region = GlobalVar::shareInstance().selectedRegion()) text = region->name;
    if (user && user->provinceName && user->cityName) {
        text = *user->provinceName == *user->cityName ? *user->provinceName
                                                      : *user->provinceName + QLatin1Char(' ') + *user->cityName;
    }
    return text;
}

void UserInfoView::setUser(const std::optional<User>& user) {
    m_user = user;
    const QString none = localizable(QStringLiteral("None"));
    auto value = [&none](const std::optional<QString>& field) { return field ? *field : none; };
    // One value for each title of items(), in the same order; the loop below indexes valueLabels
    // without a check, so an extra value here needs an extra title there.
    const QStringList values{user ? value(user->email) : none, user ? value(user->phone) : none,
                             user && user->sex ? User::desc(*user->sex) : none, user ? value(user->birthday) : none,
                             districtText(user)};
    for (int i = 0; i < values.size(); ++i) {
        // A long value (an e-mail address has no spaces) wraps between any two characters.
        valueLabels[i]->setText(TextMeasure::breakableAnywhere(values[i]));
        // A screen reader reads the value, not the break hints between its characters.
        valueLabels[i]->setAccessibleName(values[i]);
        // A value takes the width it needs up to 200 points; a longer one wraps and makes its row taller.
        const int width = std::min(200, valueLabels[i]->fontMetrics().horizontalAdvance(values[i]) + 2);
        valueLabels[i]->setFixedWidth(std::max(width, 1));
        const int textHeight = valueLabels[i]->heightForWidth(width);
        // 26 is the row's two margins of 13: a text 32 high needs 58, while one 14 high would need
        // 40 and stays at 42.
        valueLabels[i]->parentWidget()->setMinimumHeight(std::max(42, textHeight + 26));
    }
    placeChildren();
    updateGeometry();
}

// QList::value gives a null pointer for a row out of range, so such a row is treated as an empty
// text.
QString UserInfoView::valueText(int row) const {
    return TextMeasure::withoutBreakHints(valueLabels.value(row) ? valueLabels[row]->text() : QString());
}

void UserInfoView::languageChanged(const LanguageType&) {
    const QStringList titles = items();
    for (int i = 0; i < titles.size() && i < textLabels.size(); ++i) textLabels[i]->setText(titles[i]);
    titleLabel->setText(localizable(QStringLiteral("Modify information")));
    updateEditTitle();
    // "None" was translated when the values were written, so they are built again from the stored
    // user.
    setUser(m_user);
}

// Five rows of 42 and four separators make 214; with 42 above and 86 below, the height is 342.
QSize UserInfoView::sizeHint() const {
    int items = static_cast<int>(valueLabels.size()) - 1;  // the separators
    for (const QLabel* value : valueLabels) items += value->parentWidget()->minimumHeight();
    return {672, items + kTop + kBottom};
}

void UserInfoView::placeChildren() {
    titleLabel->adjustSize();
    titleLabel->move(0, kTop);
    const int itemsHeight = sizeHint().height() - kTop - kBottom;
    itemsView->setGeometry(width() - kItemsWidth, kTop, kItemsWidth, itemsHeight);
    const QSize edit = editButton->sizeHint();
    // The link's bottom edge stays 42 above the card's: in a card 342 high, a link 16 high starts
    // at y = 284, below the box that ends at 256.
    editButton->setGeometry(width() - edit.width(), height() - kTop - edit.height(), edit.width(), edit.height());
}

void UserInfoView::resizeEvent(QResizeEvent*) { placeChildren(); }

void UserInfoView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), NSColor::_2A2A2A());
    p.fillRect(QRect(0, height() - 1, width(), 1), NSColor::_4A4A4A());
}
