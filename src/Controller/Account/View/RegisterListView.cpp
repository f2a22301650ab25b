/*
 * Runs the panel of registered products: a title, the list or a placeholder for an empty one, a
 * link to register another product, and a line for a failed load. Lists come in through
 * setSerialNumbers or forgetList, and both go through showList, which updates the model, keeps the
 * keyboard's place, picks what is visible and clears an earlier failure. Each change of texts or
 * content ends in placeChildren, which sets all positions by hand. The panel loads and deletes
 * nothing itself: user actions go out through callbacks, which may be unset.
 */
#include "Controller/Account/View/RegisterListView.h"

#include "AppStyle/NSColor.h"
#include "Controller/Account/Model/AccountRules.h"
#include "Controller/Account/View/AccountStyle.h"
#include "Components/RecordListView.h"
#include "Controller/Account/View/RegisterCellView.h"
#include "Controller/Account/View/RegisterListModel.h"
#include "Controller/Account/View/RegisterNoCellView.h"
#include "Controller/AccountAuthenticate/Model/User.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewAccessibility.h"
#include "Platform/NotificationCenter.h"
#include "common/GlobalVar.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

namespace {
constexpr int kTitleHeight = 42;
}

// The order counts: updateRegisterTexts and forgetList both lead to placeChildren, which reaches
// every child widget, so all of them must have been created before.
RegisterListView::RegisterListView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RegisterListView"));
    registerPruductTitleLabel = AccountStyle::label(QString(), NSColor::_FFFFFF(), 13, this);
    m_model = new RegisterListModel(this);
    tableView = new RecordListView(RegisterCellView::kHeight, this);
    tableView->setObjectName(QStringLiteral("registeredProducts"));
    tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView->setItemDelegate(new RegisterCellView(tableView));
    tableView->setModel(m_model);
    tableView->setGround(NSColor::_2A2A2A());
    // Return and Space start nothing here: only Delete (or its button) asks to delete the product.
    tableView->setPicks(false);
    tableView->setOutOfViewEntry(RecordListView::OutOfViewEntry::firstInView);
    // The function below is stored in the child view; the guarded pointer lets it answer with no
    // actions once this panel is gone.
    QPointer<RegisterListView> self(this);
    tableView->actionsOf = [self](const QModelIndex& index) -> QList<RecordListView::Action> {
        if (!self || !index.isValid()) return {};
        // Only the size is passed on, so the button's rectangle is relative to the row, not to the
        // viewport.
        const QSize row = self->tableView->visualRect(index).size();
        return {RecordListView::Action{QStringLiteral("Delete"), localizable(QStringLiteral("Delete")), RegisterCellView::deleteButtonRect(row),
                                       Qt::Key_Delete, self->deleteReading(index.row())}};
    };
    connect(tableView, &RecordListView::actionTriggered, this, [this](const QModelIndex& index, const QString&) {
        // The record itself goes with the question: whatever the list shows meanwhile, the one
        // asked about is the one deleted.
        if (index.isValid() && deleteAction) deleteAction(m_model->serialNumberAt(index.row()));
    });
    m_placeholder = new RegisterNoCellView(this);
    // The callback is looked up at the moment of the click, so the owner can set or replace
    // registerAction after construction.
    m_placeholder->registerAction = [this] {
        if (registerAction) registerAction();
    };
    m_placeholder->loginAction = [this] {
        if (loginAction) loginAction();
    };
    registerButton = new QPushButton(this);
    registerButton->setObjectName(QStringLiteral("registerButton"));
    connect(registerButton, &QPushButton::clicked, this, [this] { registerButtonTapped(); });
    loadFailedLabel = AccountStyle::label(QString(), NSColor::_BABABA(), 12, this);
    loadFailedLabel->setObjectName(QStringLiteral("loadFailedLabel"));
    ViewAccessibility::setRole(loadFailedLabel, QAccessible::AlertMessage);
    reloadButton = new QPushButton(this);
    reloadButton->setObjectName(QStringLiteral("reloadButton"));
    // Read with what it loads again: "Try Again: Your products could not be loaded."
    ViewAccessibility::setContextLabel(reloadButton, loadFailedLabel);
    connect(reloadButton, &QPushButton::clicked, this, [this] {
        if (reloadAction) reloadAction();
    });
    loadFailedLabel->hide();
    reloadButton->hide();
    updateRegisterTexts();
    // The wording depends on the region as well as on the language. Posts whose selectedRegion is
    // not an OVRegionModel are ignored, and the handler asks for the main queue because it changes
    // widgets.
    Platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kRegionDidChangeNotification), this,
        [this](const Platform::Notification& n) {
            if (n.userInfo.value(QStringLiteral("selectedRegion")).metaType() == QMetaType::fromType<OVRegionModel>())
                updateRegisterTexts();
        },
        Platform::NotificationCenter::Queue::Main);
    // Starts as an empty list that is not yet known, so the placeholder shows until the first
    // answer comes.
    forgetList();
    addLanguageChangeHandler(this);
}

QString RegisterListView::registerButtonTitle() {
    return AccountRules::regionText(QStringLiteral("Bind new product"), QStringLiteral("Register new product"));
}

QString RegisterListView::registerPruductTitle() {
    return AccountRules::regionText(QStringLiteral("Bind your product"), QStringLiteral("Register your product"));
}

// Serves both region and language changes. New texts have new sizes, so the label is resized
// before placeChildren reads its height.
void RegisterListView::updateRegisterTexts() {
    AccountStyle::styleLink(registerButton, registerButtonTitle());
    registerButton->adjustSize();
    registerPruductTitleLabel->setText(registerPruductTitle());
    registerPruductTitleLabel->adjustSize();
    // The list is named by the box's title.
    tableView->setAccessibleName(registerPruductTitle());
    updateLoadFailedTexts();
    placeChildren();
}

void RegisterListView::updateLoadFailedTexts() {
    loadFailedLabel->setText(localizable(QStringLiteral("Your products could not be loaded.")));
    loadFailedLabel->adjustSize();
    AccountStyle::styleLink(reloadButton, localizable(QStringLiteral("Try Again")));
    reloadButton->adjustSize();
}

// Leaves the records on show as they are and only adds the failure line; the next showList takes
// it away again.
void RegisterListView::showLoadFailed() {
    // Has to be read before the two show() calls below, which would make every failure look like a
    // repeated one.
    const bool shownBefore = m_loadFailed && loadFailedLabel->isVisible();
    m_loadFailed = true;
    loadFailedLabel->show();
    reloadButton->show();
    placeChildren();
    // Said again at each failure, also when the earlier one is still shown.
    ViewAccessibility::announceAlert(loadFailedLabel, shownBefore);
}

// Empty because nothing is known, as opposed to setSerialNumbers with an empty list, which says
// that there are no products. The placeholder is told which of the two it is.
void RegisterListView::forgetList() { showList({}, false); }

void RegisterListView::setSerialNumbers(const QList<SerialNumber>& serialNumbers) { showList(serialNumbers, true); }

const QList<SerialNumber>& RegisterListView::serialNumbers() const { return m_model->serialNumbers(); }

// Names the record along with the action, so that the delete actions of different rows can be told
// apart: "Delete: Parlon3, R480B2609317".
QString RegisterListView::deleteReading(int row) const {
    return localizable(QStringLiteral("Delete")) + QStringLiteral(": ") + m_model->readingAt(row);
}

// The one way by which records reach the model. The current row is noted before the model changes,
// and the layout comes last because it depends on the bottom space chosen here.
void RegisterListView::showList(const QList<SerialNumber>& serialNumbers, bool known) {
    m_listKnown = known;
    m_loadFailed = false;
    loadFailedLabel->hide();
    reloadButton->hide();
    // A list loaded anew keeps the keyboard's record, or its place when that record went.
    const QModelIndex current = tableView->currentIndex();
    // Taken as a string now, since the index may no longer be valid once the model has changed.
    const QString currentId = current.isValid() ? current.data(RegisterListModel::IdRole).toString() : QString();
    const int currentRow = current.isValid() ? current.row() : -1;
    m_model->setSerialNumbers(serialNumbers);
    // Needed mainly after a model reset; when rows are only removed or inserted, the view normally
    // still has a current row and that one is left alone.
    if (currentRow >= 0 && !tableView->currentIndex().isValid() && m_model->rowCount() > 0) {
        const int kept = m_model->rowOf(currentId);
        // A record that is still listed is found by its id. Otherwise the old row number is used,
        // capped at the last row: from row 4 with three records left, min(4, 2) gives row 2.
        const QModelIndex to = m_model->index(kept >= 0 ? kept : std::min(currentRow, m_model->rowCount() - 1));
        // Selects as well as moves, because the row painter lights a row by its selected state.
        tableView->selectionModel()->setCurrentIndex(to, QItemSelectionModel::ClearAndSelect);
        tableView->scrollTo(to);
    }
    const bool empty = serialNumbers.isEmpty();
    m_placeholder->setListKnown(m_listKnown);
    if (empty) m_placeholder->setIsLogin(User::isLogin());
    m_placeholder->setVisible(empty);
    tableView->setVisible(!empty);
    // Space kept free under the list. With records there is more of it, for the line with the
    // register link; placeChildren takes it off the list's height.
    m_scrollViewBottom = empty ? 58 : 86;
    registerButton->setVisible(!empty);
    // Three rows take 3 * 75 = 225 pixels; a scroll bar can appear only from the fourth record on,
    // and then only if the rows do not fit.
    tableView->setVerticalScrollBarPolicy(serialNumbers.size() > 3 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    placeChildren();
}

// An empty list counts as one row, so the result is never 0 and does not tell an empty list from a
// single record.
int RegisterListView::numberOfRows() const { return m_model->rowCount() == 0 ? 1 : m_model->rowCount(); }

// In the viewport's coordinates, so it moves as the list scrolls. The row has to exist in the
// model.
QRect RegisterListView::deleteButtonRect(int row) const {
    const QRect item = tableView->visualRect(m_model->index(row));
    return RegisterCellView::deleteButtonRect(item.size()).translated(item.topLeft());
}

// Rows lie one below the other, so the walk starts at the top row and ends at the first one
// outside. Rows seen in part count: in a viewport 200 high scrolled by 30, the rows start at -30,
// 45, 120 and 195, and all four are returned.
QList<int> RegisterListView::rowsInView() const {
    QList<int> rows;
    const QRect shown = tableView->viewport()->rect();
    const QModelIndex first = tableView->indexAt(shown.topLeft());
    for (int row = first.isValid() ? first.row() : 0; row < m_model->rowCount(); ++row) {
        if (!tableView->visualRect(m_model->index(row)).intersects(shown)) break;
        rows << row;
    }
    return rows;
}

void RegisterListView::registerButtonTapped() {
    if (registerAction) registerAction();
}

void RegisterListView::languageChanged(const LanguageType&) { updateRegisterTexts(); }

// Works from size hints for the links and the failure text, so the places are right even for
// children that are hidden at the time. Must run after any change of text, size or
// m_scrollViewBottom.
void RegisterListView::placeChildren() {
    registerPruductTitleLabel->move(0, (kTitleHeight - registerPruductTitleLabel->height()) / 2 + 6);
    // A panel 400 high that shows records gives 400 - 42 - 86 = 272; one too low for title and
    // bottom space gives 0, not a negative height.
    const int listHeight = std::max(0, height() - kTitleHeight - m_scrollViewBottom);
    tableView->setGeometry(0, kTitleHeight, width(), listHeight);
    // Takes the panel's width but keeps its own height, unlike the list.
    m_placeholder->setGeometry(0, kTitleHeight, width(), m_placeholder->height());
    const QSize link = registerButton->sizeHint();
    registerButton->setGeometry(width() - link.width(), kTitleHeight + listHeight + 16, link.width(), link.height());
    // The failure is said on the same line, from the left, its link right after it.
    const QSize said = loadFailedLabel->sizeHint();
    const QSize again = reloadButton->sizeHint();
    // Texts of different heights are centred on this one line. With a list 272 high and a link 20
    // high it is 42 + 272 + 16 + 10 = 340, so a label 16 high starts at 332.
    const int lineMiddle = kTitleHeight + listHeight + 16 + link.height() / 2;
    loadFailedLabel->setGeometry(0, lineMiddle - said.height() / 2, said.width(), said.height());
    reloadButton->setGeometry(said.width() + 8, lineMiddle - again.height() / 2, again.width(), again.height());
}

void RegisterListView::resizeEvent(QResizeEvent*) { placeChildren(); }

void RegisterListView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), NSColor::_2A2A2A());
    // Drawn after the ground, which would otherwise cover it; the line takes the panel's last
    // pixel row.
    p.fillRect(QRect(0, height() - 1, width(), 1), NSColor::_4A4A4A());
}
