#include "Controller/Account/View/RegisterListView.h"

#include "AppStyle/NSColor.h"
#include "Controller/Account/Model/AccountRules.h"
#include "Controller/Account/View/AccountStyle.h"
#include "Controller/Account/View/RegisterCellView.h"
#include "Controller/Account/View/RegisterNoCellView.h"
#include "Components/RowPool.h"
#include "Controller/AccountAuthenticate/Model/User.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewAccessibility.h"
#include "Platform/NotificationCenter.h"
#include "common/GlobalVar.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {
constexpr int kTitleHeight = 42;
constexpr int kRowHeight = 75;
}

RegisterListView::RegisterListView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RegisterListView"));
    registerPruductTitleLabel = AccountStyle::label(QString(), NSColor::_FFFFFF(), 13, this);
    scrollView = new QScrollArea(this);
    scrollView->setFrameShape(QFrame::NoFrame);
    scrollView->setWidgetResizable(true);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    m_rows = new RowPool(scrollView, kRowHeight);
    m_rows->setAutoFillBackground(false);
    QPointer<RegisterListView> self(this);
    m_rows->makeRow = [self](QWidget* parent) -> QWidget* {
        auto* row = new RegisterCellView(parent);
        // Rows stand for other records as the list scrolls: a press hands on the record the row
        // shows at that moment.
        row->deleteAction = [self](const std::optional<SerialNumber>& current) {
            if (self && self->deleteAction) self->deleteAction(current);
        };
        return row;
    };
    m_rows->fillRow = [self](QWidget* view, int index) {
        auto* row = static_cast<RegisterCellView*>(view);
        if (!self || index < 0 || index >= self->m_serialNumbers.size()) return;
        row->setSerialNumber(self->m_serialNumbers[index]);
        // With two or more rows, only the last one goes without its separator.
        if (self->m_serialNumbers.size() >= 2) row->separator->setVisible(index + 1 != self->m_serialNumbers.size());
    };
    m_rows->keyStopOf = [](QWidget* view) -> QWidget* { return static_cast<RegisterCellView*>(view)->deleteButton; };
    m_placeholder = new RegisterNoCellView(m_rows);
    m_rows->setEmptyView(m_placeholder);
    m_placeholder->registerAction = [this] {
        if (registerAction) registerAction();
    };
    m_placeholder->loginAction = [this] {
        if (loginAction) loginAction();
    };
    scrollView->viewport()->setAutoFillBackground(false);
    AccountStyle::darkScrollArea(scrollView, NSColor::_2A2A2A());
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
    Platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kRegionDidChangeNotification), this,
        [this](const Platform::Notification& n) {
            if (n.userInfo.value(QStringLiteral("selectedRegion")).metaType() == QMetaType::fromType<OVRegionModel>())
                updateRegisterTexts();
        },
        Platform::NotificationCenter::Queue::Main);
    forgetList();
    addLanguageChangeHandler(this);
}

QString RegisterListView::registerButtonTitle() {
    return AccountRules::regionText(QStringLiteral("Bind new product"), QStringLiteral("Register new product"));
}

QString RegisterListView::registerPruductTitle() {
    return AccountRules::regionText(QStringLiteral("Bind your product"), QStringLiteral("Register your product"));
}

void RegisterListView::updateRegisterTexts() {
    AccountStyle::styleLink(registerButton, registerButtonTitle());
    registerButton->adjustSize();
    registerPruductTitleLabel->setText(registerPruductTitle());
    registerPruductTitleLabel->adjustSize();
    updateLoadFailedTexts();
    placeChildren();
}

void RegisterListView::updateLoadFailedTexts() {
    loadFailedLabel->setText(localizable(QStringLiteral("Your products could not be loaded.")));
    loadFailedLabel->adjustSize();
    AccountStyle::styleLink(reloadButton, localizable(QStringLiteral("Try Again")));
    reloadButton->adjustSize();
}

void RegisterListView::showLoadFailed() {
    const bool shownBefore = m_loadFailed && loadFailedLabel->isVisible();
    m_loadFailed = true;
    loadFailedLabel->show();
    reloadButton->show();
    placeChildren();
    // Said again at each failure, also when the earlier one is still shown.
    ViewAccessibility::announceAlert(loadFailedLabel, shownBefore);
}

void RegisterListView::forgetList() { showList({}, false); }

void RegisterListView::setSerialNumbers(const QList<SerialNumber>& serialNumbers) { showList(serialNumbers, true); }

void RegisterListView::showList(const QList<SerialNumber>& serialNumbers, bool known) {
    m_serialNumbers = serialNumbers;
    m_listKnown = known;
    m_loadFailed = false;
    loadFailedLabel->hide();
    reloadButton->hide();
    reloadData();
    m_scrollViewBottom = m_serialNumbers.isEmpty() ? 58 : 86;
    registerButton->setVisible(!m_serialNumbers.isEmpty());
    scrollView->setVerticalScrollBarPolicy(m_serialNumbers.size() > 3 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    placeChildren();
}

int RegisterListView::numberOfRows() const { return m_serialNumbers.isEmpty() ? 1 : static_cast<int>(m_serialNumbers.size()); }

QList<RegisterCellView*> RegisterListView::visibleRows() const {
    QList<RegisterCellView*> rows;
    for (QWidget* row : m_rows->rows()) rows.append(static_cast<RegisterCellView*>(row));
    return rows;
}

void RegisterListView::reloadData() {
    m_placeholder->setListKnown(m_listKnown);
    if (m_serialNumbers.isEmpty()) m_placeholder->setIsLogin(User::isLogin());
    m_rows->setCount(int(m_serialNumbers.size()));
}

void RegisterListView::registerButtonTapped() {
    if (registerAction) registerAction();
}

void RegisterListView::languageChanged(const LanguageType&) { updateRegisterTexts(); }

void RegisterListView::placeChildren() {
    registerPruductTitleLabel->move(0, (kTitleHeight - registerPruductTitleLabel->height()) / 2 + 6);
    const int listHeight = std::max(0, height() - kTitleHeight - m_scrollViewBottom);
    scrollView->setGeometry(0, kTitleHeight, width(), listHeight);
    const QSize link = registerButton->sizeHint();
    registerButton->setGeometry(width() - link.width(), kTitleHeight + listHeight + 16, link.width(), link.height());
    // The failure is said on the same line, from the left, its link right after it.
    const QSize said = loadFailedLabel->sizeHint();
    const QSize again = reloadButton->sizeHint();
    const int lineMiddle = kTitleHeight + listHeight + 16 + link.height() / 2;
    loadFailedLabel->setGeometry(0, lineMiddle - said.height() / 2, said.width(), said.height());
    reloadButton->setGeometry(said.width() + 8, lineMiddle - again.height() / 2, again.width(), again.height());
}

void RegisterListView::resizeEvent(QResizeEvent*) { placeChildren(); }

void RegisterListView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), NSColor::_2A2A2A());
    p.fillRect(QRect(0, height() - 1, width(), 1), NSColor::_4A4A4A());
}
