#include "Controller/Launch/LaunchViewController.h"

#include "AppDelegate/TAWindowController.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/AnimatedImageView.h"
#include "Components/QVMFlatButton.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Extensions/ArrowKeyList.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/NetworkStatusHandling.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/TabOrder.h"
#include "Extensions/TAHelper.h"
#include "Extensions/ViewAccessibility.h"
#include "Extensions/ViewControllerPopup.h"
#include "Platform/Dispatch.h"
#include "Platform/UserDefaults.h"
#include "common/GlobalVar.h"
#include "common/View/SheetKeys.h"

#include <QApplication>
#include <QCollator>
#include <QHash>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kPanelWidth = 366;
constexpr int kRowWidth = 360;
constexpr int kLogoFrames = 276;
// The lists' height on the smallest window; a taller window gives them more.
constexpr int kLanguageListHeight = 260;
constexpr int kRegionListHeight = 328;

QLabel* makeLabel(QWidget* parent, double size, const QColor& colour, bool wrap, const QString& name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setFont(NSFont::systemFont(size));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(wrap);
    // As wide as the panel and at least 32 high; a text whose line or lines need more gets it.
    l->setFixedWidth(kPanelWidth);
    l->setMinimumHeight(32);
    return l;
}

// A short window takes its room from below the buttons, never from a text: the label is kept as
// high as its text needs.
void keepWhole(QLabel* label) {
    const int needs = label->wordWrap() ? label->heightForWidth(kPanelWidth) : label->sizeHint().height();
    label->setMinimumHeight(std::max(32, needs));
}

QVMFlatButton* panelButton(QWidget* parent, const QString& name) {
    auto* b = new QVMFlatButton(parent);
    b->setObjectName(name);
    b->setFixedSize(175, 42);
    b->setTitleFont(NSFont::systemFont(15, QFont::Bold));
    b->setBorderWidth(0);
    b->setCornerRadius(4);
    b->onAnimationDuration = 0;
    b->setTextColor(NSColor::_FFFFFF());
    b->setIconColor(Qt::white);
    b->setBorderColor(NSColor::_4A4A4A());
    b->setActiveTextColor(NSColor::_FFFFFF());
    b->setActiveButtonColor(NSColor::_FF7A3D());
    b->setActiveBorderColor(NSColor::_FF7A3D());
    return b;
}

// A list at least `height` high that takes whatever room its panel has beyond that.
QScrollArea* listScroll(QWidget* parent, int height, QWidget** container, const QString& name) {
    QScrollArea* scroll = TAHelper::instaceScrollView();
    scroll->setParent(parent);
    scroll->setObjectName(name);
    scroll->setFixedWidth(kPanelWidth);
    scroll->setMinimumHeight(height);
    scroll->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    QPalette pal = scroll->palette();
    pal.setColor(QPalette::Window, NSColor::_212121());
    scroll->setPalette(pal);
    scroll->setAutoFillBackground(true);
    *container = new QWidget();
    (*container)->resize(kPanelWidth, height);
    scroll->setWidget(*container);
    // The rows lie on the list's own background, also below the last one when the list is taller
    // than its rows (the scroll area would have the document paint its own).
    (*container)->setAutoFillBackground(false);
    scroll->setWidgetResizable(false);
    // A list longer than its room shows its scroll bar, so the user sees there is more.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return scroll;
}

// The room a panel keeps below its buttons, down to the screen's bottom edge: the whole of it
// once the window is tall enough; on a short window it gives way before the list does.
void addBottomRoom(QVBoxLayout* panel, int room) {
    panel->addItem(new QSpacerItem(0, room, QSizePolicy::Minimum, QSizePolicy::Preferred));
}

QList<QVMFlatButton*> rowsOf(QWidget* container) {
    QList<QVMFlatButton*> rows = container->findChildren<QVMFlatButton*>(QString(), Qt::FindDirectChildrenOnly);
    std::sort(rows.begin(), rows.end(), [](QVMFlatButton* a, QVMFlatButton* b) { return a->y() < b->y(); });
    return rows;
}

} // namespace

LaunchViewController::LaunchViewController(QWidget* parent, std::optional<TAScene> scene)
    : QWidget(parent), defaultScene(scene) {
    setObjectName(QStringLiteral("LaunchViewController"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, NSColor::_212121());
    setPalette(pal);
    setAutoFillBackground(true);
    // The handlers update the labels and lists: they are registered once those exist. The first
    // text looked up (the offline banner's, on a first start) may store the default language and
    // announce it at once.
    setupUI();
    addLanguageChangeHandler(this);
    NetworkStatusHandling::setupNetworkStatusHandling(this);
    setScene(defaultScene.value_or(TAScene::logo));
}

bool LaunchViewController::presentRegionChooser(QWidget* presenter, std::function<void()> confirm) {
    if (!presenter) return false;
    auto* chooser = new LaunchViewController(nullptr, TAScene::region);
    chooser->confirm = std::move(confirm);
    if (ViewControllerPopup::presentAsPopupViewController(presenter, chooser, QSize(420, 600))) return true;
    chooser->deleteLater();
    return false;
}

LaunchViewController::~LaunchViewController() = default;

void LaunchViewController::setupUI() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_loginView = new AnimatedImageView(this);
    m_loginView->setObjectName(QStringLiteral("loginView"));
    m_loginView->setFixedSize(155, 57);
    m_loginView->setScaledContents(true);
    QStringList frames;
    for (int n = 1; n <= kLogoFrames; ++n) {
        const QString name = QStringLiteral("TARVO_LOGO_MG(%1)").arg(n);
        // A frame the assets do not hold is skipped.
        if (ImageAssets::contains(name)) frames << name;
    }
    // Only the first frame is needed to show the logo: each other one is drawn when the animation
    // first reaches it.
    m_loginView->setAnimationImages(static_cast<int>(frames.size()),
                                    [frames](int i) { return ImageAssets::image(frames.at(i), QSize(155, 57)); });
    m_loginView->startAnimating();

    m_languageView = setupInitWithLanguage();
    m_regionView = setupInitWithRegion();

    auto* logoBox = new QWidget(this);
    auto* logoLayout = new QVBoxLayout(logoBox);
    logoLayout->addStretch(1);
    logoLayout->addWidget(m_loginView, 0, Qt::AlignCenter);
    logoLayout->addStretch(1);
    root->addWidget(logoBox, 1);
    // The panels reach from the screen's top to near its bottom: their lists grow with the window.
    root->addWidget(m_languageView, 1, Qt::AlignHCenter);
    root->addWidget(m_regionView, 1, Qt::AlignHCenter);
    // The rows make room for a scroll bar only while the list is longer than its room.
    m_languageScroll->installEventFilter(this);
    m_regionScroll->installEventFilter(this);
    m_loginView->setProperty("box", QVariant::fromValue<QObject*>(logoBox));
}

QWidget* LaunchViewController::setupInitWithLanguage() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("languageView"));
    panel->setFixedWidth(kPanelWidth);
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 60 + 30, 0, 0);
    v->setSpacing(0);
    auto* image = new QLabel(panel);
    image->setFixedSize(80, 80);
    image->setPixmap(ImageAssets::image(QStringLiteral("languageLogo"), QSize(80, 80)));
    image->setScaledContents(true);
    ViewAccessibility::setDecorative(image);
    v->addWidget(image, 0, Qt::AlignHCenter);
    v->addSpacing(10);
    m_languageTipLabel = makeLabel(panel, 26, NSColor::_FFFFFF(), false, QStringLiteral("languageView_tipLabel"));
    v->addWidget(m_languageTipLabel);
    v->addSpacing(10);
    m_languageSubLabel = makeLabel(panel, 12, NSColor::_BABABA(), true, QStringLiteral("languageView_titleSublabel"));
    v->addWidget(m_languageSubLabel);
    m_languageScroll = listScroll(panel, kLanguageListHeight, &m_languageContainer, QStringLiteral("languageList"));
    v->addWidget(m_languageScroll, 1);
    v->addSpacing(20);
    m_languageConfirmBtn = panelButton(panel, QStringLiteral("languageView_confirmBtn"));
    connect(m_languageConfirmBtn, &QPushButton::clicked, this, [this] { languageConfirmButtonClick(); });
    v->addWidget(m_languageConfirmBtn, 0, Qt::AlignHCenter);
    addBottomRoom(v, 100);
    languageConfigButStyle();
    return panel;
}

QWidget* LaunchViewController::setupInitWithRegion() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("regionView"));
    panel->setFixedWidth(kPanelWidth);
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 60 + 55, 0, 0);
    v->setSpacing(0);
    m_regionTitleLabel = makeLabel(panel, 26, NSColor::_FFFFFF(), false, QStringLiteral("regionView_titleLabel"));
    v->addWidget(m_regionTitleLabel);
    v->addSpacing(10);
    m_regionSubLabel = makeLabel(panel, 12, NSColor::_BABABA(), true, QStringLiteral("regionView_titleSublabel"));
    v->addWidget(m_regionSubLabel);
    m_regionScroll = listScroll(panel, kRegionListHeight, &m_regionContainer, QStringLiteral("regionList"));
    v->addWidget(m_regionScroll, 1);
    v->addSpacing(20);
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(2, 0, 0, 0);
    buttons->setSpacing(10);
    m_regionBackBtn = panelButton(panel, QStringLiteral("regionView_backBtn"));
    m_regionBackBtn->setButtonColor(NSColor::_4A4A4A());
    m_regionConfirmBtn = panelButton(panel, QStringLiteral("regionView_confirmBtn"));
    connect(m_regionBackBtn, &QPushButton::clicked, this, [this] { regionBackButtonClick(); });
    connect(m_regionConfirmBtn, &QPushButton::clicked, this, [this] { regionConfirmButtonClick(); });
    m_regionConfirmBtn->setDefault(true);
    SheetKeys::setCancelButton(m_regionBackBtn);
    buttons->addWidget(m_regionBackBtn);
    buttons->addWidget(m_regionConfirmBtn);
    buttons->addStretch(1);
    v->addLayout(buttons);
    addBottomRoom(v, 30);
    regionConfigButStyle();
    return panel;
}

void LaunchViewController::setScene(TAScene scene) {
    m_scene = scene;
    if (auto* box = qobject_cast<QWidget*>(m_loginView->property("box").value<QObject*>())) box->hide();
    m_languageView->hide();
    m_regionView->hide();
    switch (scene) {
    case TAScene::logo:
        if (auto* box = qobject_cast<QWidget*>(m_loginView->property("box").value<QObject*>())) box->show();
        break;
    case TAScene::language: {
        m_languageView->show();
        // The first entry starts in English; a language picked already (coming back from the region
        // step, or entering twice) is the user's choice and stays.
        if (!isRegionBackToLanguage && !m_selectLanguage) LanguageType::setCurrentLanguage(LanguageType::en);
        m_datasourceLanguage = LanguageType::supportTypes();
        std::reverse(m_datasourceLanguage.begin(), m_datasourceLanguage.end());
        reloadScrollview(true);
        break;
    }
    case TAScene::region:
        m_regionView->show();
        m_datasourceRegion = GlobalVar::shareInstance().regionModes();
        if (Platform::UserDefaults::standard().boolValue(UserStore::launchKey)) {
            m_selectRegion = GlobalVar::shareInstance().selectedRegion();
        }
        reloadScrollview(false);
        break;
    }
    initLanguageName();
}

void LaunchViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_scene != TAScene::logo || m_nextPageScheduled) return;
    m_nextPageScheduled = true;
    Platform::Dispatch::main().after(std::chrono::milliseconds(1500), [self = QPointer(this)] {
        if (self) self->nextPage();
    });
}

void LaunchViewController::nextPage() {
    // Only the logo step moves on: a late or repeated call never restarts the choice.
    if (m_scene != TAScene::logo) return;
    if (Platform::UserDefaults::standard().boolValue(UserStore::launchKey)) {
        m_switched = true;
        TAWindowController::switchController(PageScene::main);
    } else {
        showStep(TAScene::language, false);
    }
}

QList<int> LaunchViewController::regionsInShownOrder(const QList<OVRegionModel>& regions, const QLocale& locale) {
    QList<int> order;
    order.reserve(regions.size());
    for (int i = 0; i < regions.size(); ++i) order << i;
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    const auto fallback = [&regions](int i) { return regions[i].value == QStringLiteral("0"); };
    // Stable: entries of equal names (and several fallback entries) keep the list's order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (fallback(a) != fallback(b)) return fallback(a);
        return collator.compare(regions[a].name, regions[b].name) < 0;
    });
    return order;
}

void LaunchViewController::reloadScrollview(bool languageList) {
    QWidget* container = languageList ? m_languageContainer : m_regionContainer;
    qDeleteAll(container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    QStringList titles;
    if (languageList) {
        for (const auto& l : m_datasourceLanguage) titles << l.description();
    } else {
        for (const auto& r : m_datasourceRegion) titles << r.name;
    }
    const int count = titles.size();
    // A screen reader meets the rows as a list named by its title, in the order they are shown.
    ViewAccessibility::setRole(container, QAccessible::List);
    ViewAccessibility::setContextLabel(container, languageList ? m_languageTipLabel : m_regionTitleLabel);
    // Each row's tag is its entry's index in the list it shows; placeRows() gives it its place.
    for (int i = 0; i < count; ++i) {
        auto* row = new QVMFlatButton(container);
        // A screen reader meets the list as a choice of one, the chosen row checked.
        ViewAccessibility::setRole(row, QAccessible::RadioButton);
        row->setTitle(titles[i]);
        row->setProperty("tag", i);
        row->setFlat(true);
        row->setTitleFont(NSFont::systemFont(12));
        row->setContentEdgeInset(QMargins(20, 0, 20, 0));
        row->setBorderWidth(1);
        row->setCornerRadius(4);
        row->onAnimationDuration = 0;
        row->setButtonColor(Qt::transparent);
        row->setTextColor(NSColor::_FFFFFF());
        row->setIconColor(Qt::white);
        row->setBorderColor(NSColor::_4A4A4A());
        row->setActiveButtonColor(NSColor::_FF7A3D());
        row->setActiveBorderColor(NSColor::_FF7A3D());
        row->setActiveTextColor(NSColor::_FFFFFF());
        row->setActiveIconColor(Qt::white);
        row->resize(kRowWidth, 48);
        connect(row, &QPushButton::clicked, this, [this, row] { cellButtonClicked(row); });
        row->mouseEnter = [container, row] {
            for (auto* other : container->findChildren<QVMFlatButton*>(QString(), Qt::FindDirectChildrenOnly)) {
                other->setButtonColor(Qt::transparent);
                other->setBorderColor(NSColor::_4A4A4A());
            }
            row->setButtonColor(NSColor::withAlpha(QColor(255, 149, 0), 0.1));
            row->setBorderColor(QColor(255, 149, 0));
        };
        row->mouseExit = [row] {
            row->setButtonColor(Qt::transparent);
            row->setBorderColor(NSColor::_4A4A4A());
        };
        const bool on = languageList ? m_selectLanguage && m_selectLanguage->description() == titles[i]
                                     : m_selectRegion && m_selectRegion->name == titles[i];
        row->setOn(on);
        ViewAccessibility::setChecked(row, on);
        row->show();
    }
    placeRows(languageList);
    scrollToChosenRow(languageList);
}

void LaunchViewController::scrollToChosenRow(bool languageList) {
    const QList<QVMFlatButton*> shown = rowsOf(languageList ? m_languageContainer : m_regionContainer);
    const int count = int(shown.size());
    const auto chosen = std::find_if(shown.begin(), shown.end(), [](QVMFlatButton* row) { return row->isOn(); });
    QScrollArea* scroll = languageList ? m_languageScroll : m_regionScroll;
    // A preselected region shown as the sixth row from the top or lower is scrolled into view; any
    // other list opens at its top. The row is counted from the list's bottom, as the scrolling
    // counts it.
    const int position = int(chosen - shown.begin());
    if (!languageList && chosen != shown.end() && position + 1 >= 6) {
        const int fromBottom = count - 1 - position;
        Platform::Dispatch::main().after(std::chrono::milliseconds(100), [self = QPointer(this), fromBottom] {
            if (self) self->scrollToIndexWithScroller(fromBottom);
        });
    } else {
        scroll->verticalScrollBar()->setValue(0);
        // The language chosen before (back from the region step) is shown whole, once the list is
        // laid out: a row low in the list would otherwise stay half hidden under its edge.
        if (languageList && chosen != shown.end()) {
            Platform::Dispatch::main().async([self = QPointer(this), row = QPointer<QVMFlatButton>(*chosen)] {
                if (self && row) self->showRowWhole(row);
            });
        }
    }
}

void LaunchViewController::showRowWhole(QVMFlatButton* row) {
    QScrollArea* scroll = row->parentWidget() == m_languageContainer ? m_languageScroll : m_regionScroll;
    scroll->ensureWidgetVisible(row, 0, 0);
}

void LaunchViewController::placeRows(bool languageList) {
    QWidget* container = languageList ? m_languageContainer : m_regionContainer;
    QHash<int, QVMFlatButton*> byTag;
    for (auto* row : container->findChildren<QVMFlatButton*>(QString(), Qt::FindDirectChildrenOnly)) byTag.insert(row->property("tag").toInt(), row);
    QList<int> order;
    if (languageList) {
        // The languages are held reversed: the list reads in their source order, English first.
        for (int i = int(m_datasourceLanguage.size()) - 1; i >= 0; --i) order << i;
    } else {
        order = regionsInShownOrder(m_datasourceRegion, LanguageType::currentLanguage().locale());
    }
    QList<QVMFlatButton*> shown;
    for (const int index : std::as_const(order)) {
        if (QVMFlatButton* row = byTag.value(index)) shown << row;
    }
    QVMFlatButton* chosen = nullptr;
    for (int position = 0; position < shown.size(); ++position) {
        QVMFlatButton* row = shown[position];
        row->move(0, position * kRowPitch);
        // The rows are the list's children in the order shown, the order a screen reader lists
        // them in.
        row->raise();
        if (row->isOn()) chosen = row;
    }
    // Tab goes down the list as it is shown; the scroll view brings the row Tab reaches into view.
    for (int i = 1; i < shown.size(); ++i) QWidget::setTabOrder(shown[i - 1], shown[i]);
    // Each list is one Tab stop the arrow keys and typed letters move in; Tab enters it on the row
    // the keyboard was last on, else on the entry chosen, else on its top row.
    ArrowKeyList*& keys = languageList ? m_languageKeys : m_regionKeys;
    if (!keys) {
        keys = new ArrowKeyList(this);
        keys->rowText = [](const QWidget* row) { return static_cast<const QVMFlatButton*>(row)->title(); };
    }
    QWidget* current = keys->current() && shown.contains(keys->current()) ? keys->current() : chosen;
    keys->setRows(QList<QWidget*>(shown.begin(), shown.end()), current);
    // Then the buttons under the list, left to right.
    QWidget* below = languageList ? static_cast<QWidget*>(m_languageConfirmBtn) : m_regionBackBtn;
    if (!shown.isEmpty() && below) QWidget::setTabOrder(shown.back(), below);
    if (!languageList && m_regionBackBtn && m_regionConfirmBtn) QWidget::setTabOrder(m_regionBackBtn, m_regionConfirmBtn);
    fitRows(languageList);
}

void LaunchViewController::fitRows(bool languageList) {
    QScrollArea* scroll = languageList ? m_languageScroll : m_regionScroll;
    QWidget* container = languageList ? m_languageContainer : m_regionContainer;
    const QList<QVMFlatButton*> rows = rowsOf(container);
    const int height = std::max(int(rows.size()) * kRowPitch, 1);
    // The rows keep clear of the scroll bar a list longer than its room shows.
    const bool scrolls = height > scroll->height();
    const int barWidth = scrolls ? scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll->verticalScrollBar()) : 0;
    const int rowWidth = std::min(kRowWidth, kPanelWidth - barWidth - (scrolls ? 2 : 0));
    for (QVMFlatButton* row : rows) {
        if (row->width() != rowWidth) row->resize(rowWidth, row->height());
    }
    container->resize(kPanelWidth - barWidth, height);
}

bool LaunchViewController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && (watched == m_languageScroll || watched == m_regionScroll)) {
        fitRows(watched == m_languageScroll);
    }
    return QWidget::eventFilter(watched, event);
}

void LaunchViewController::scrollToIndexWithScroller(int index) {
    if (index < 0 || index >= m_datasourceRegion.size()) return;
    const int docHeight = m_regionContainer->height();
    const int visible = m_regionScroll->viewport()->height();
    // The index counts the rows from the list's bottom (0: the lowest row): the view's lower edge
    // goes to that row's lower edge, so the row is the lowest one in view.
    const int lowerEdge = std::min(index * kRowPitch, std::max(docHeight - visible, 0));
    m_regionScroll->verticalScrollBar()->setValue(std::max(docHeight - visible - lowerEdge, 0));
}

QList<QVMFlatButton*> LaunchViewController::languageRows() const { return rowsOf(m_languageContainer); }

QList<QVMFlatButton*> LaunchViewController::regionRows() const { return rowsOf(m_regionContainer); }

void LaunchViewController::languageConfigButStyle() {
    m_languageConfirmBtn->setIsEnabled(m_selectLanguage.has_value());
    m_languageConfirmBtn->setButtonColor(m_selectLanguage ? NSColor::_FF7A3D() : NSColor::_4A4A4A());
}

void LaunchViewController::regionConfigButStyle() {
    m_regionConfirmBtn->setIsEnabled(m_selectRegion.has_value() && m_regionConfirmBtn->property("tapped").toBool());
    m_regionConfirmBtn->setButtonColor(m_regionConfirmBtn->isEnabled() ? NSColor::_FF7A3D() : NSColor::_4A4A4A());
}

void LaunchViewController::initLanguageName() {
    m_languageTipLabel->setText(localizable(QStringLiteral("Language")));
    m_languageSubLabel->setText(localizable(QStringLiteral("Select the language to use in this software")));
    m_languageConfirmBtn->setTitle(localizable(QStringLiteral("Confirm")));
    m_regionTitleLabel->setText(localizable(QStringLiteral("Country/Region")));
    m_regionSubLabel->setText(localizable(QStringLiteral("Select your country/region of residence")));
    m_regionBackBtn->setTitle(localizable(QStringLiteral("Back")));
    m_regionConfirmBtn->setTitle(localizable(QStringLiteral("Confirm")));
    for (QLabel* label : {m_languageTipLabel, m_languageSubLabel, m_regionTitleLabel, m_regionSubLabel}) keepWhole(label);
}

void LaunchViewController::cellButtonClicked(QVMFlatButton* sender) {
    QWidget* container = sender->parentWidget();
    for (auto* sibling : container->findChildren<QVMFlatButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        sibling->setOn(sibling == sender);
        ViewAccessibility::setChecked(sibling, sibling == sender);
    }
    // A row tapped at the list's edge is brought whole into view.
    showRowWhole(sender);
    const int tag = sender->property("tag").toInt();
    if (container == m_languageContainer) {
        if (tag < 0 || tag >= m_datasourceLanguage.size()) return;
        LanguageType::setCurrentLanguage(m_datasourceLanguage[tag]);
        m_selectLanguage = LanguageType::currentLanguage();
        initLanguageName();
        languageConfigButStyle();
    } else {
        if (tag < 0 || tag >= m_datasourceRegion.size()) return;
        m_selectRegion = m_datasourceRegion[tag];
        m_regionConfirmBtn->setProperty("tapped", true);
        m_regionConfirmBtn->setButtonColor(NSColor::_FF7A3D());
        regionConfigButStyle();
    }
}

void LaunchViewController::languageConfirmButtonClick() {
    m_languageConfirmBtn->setOn(false);
    if (!m_selectLanguage) return;
    showStep(TAScene::region, m_languageConfirmBtn->hasFocus());
}

void LaunchViewController::regionBackButtonClick() {
    m_regionBackBtn->setOn(false);
    if (confirm) {
        closeChooser();
        return;
    }
    isRegionBackToLanguage = true;
    showStep(TAScene::language, m_regionBackBtn->hasFocus());
}

void LaunchViewController::showStep(TAScene scene, bool byKeys) {
    // Left with the pointer (or by itself), the keyboard does not pass from control to control of
    // the step going away: it waits for the step that comes.
    QWidget* typing = window()->focusWidget();
    if (!byKeys && typing && isAncestorOf(typing)) typing->clearFocus();
    setScene(scene);
    keyboardToFirstControl(scene == TAScene::region ? m_regionView : m_languageView, byKeys);
}

void LaunchViewController::keyboardToFirstControl(QWidget* step, bool byKeys) {
    // The list's current row (the entry chosen, else its top row) comes first in reading order.
    auto first = [step] { return TabOrder::inReadingOrder(TabOrder::stopsIn(step, true)).value(0); };
    if (!byKeys) {
        TAWindowController::keyboardToFirstControl(step, first);
        return;
    }
    // The keys go on where the user left them, with the ring showing.
    if (QWidget* control = first()) control->setFocus(Qt::TabFocusReason);
}

void LaunchViewController::regionConfirmButtonClick() {
    m_regionConfirmBtn->setOn(false);
    if (!m_selectRegion) return;
    GlobalVar::shareInstance().setSelectedRegion(*m_selectRegion);
    if (confirm) {
        auto done = confirm;
        closeChooser();
        done();
        return;
    }
    if (m_switched) return;
    m_switched = true;
    Platform::UserDefaults::standard().setValue(UserStore::launchKey, true);
    TAWindowController::switchController(PageScene::main);
}

void LaunchViewController::closeChooser() { ViewControllerPopup::dismissPopupViewController(this); }

void LaunchViewController::languageChanged(const LanguageType&) {
    initLanguageName();
    // The regions are sorted as the new language sorts their names; the list sorted anew is
    // scrolled as a list just built is, so a preselected region is in view again.
    if (m_scene == TAScene::region) {
        placeRows(false);
        scrollToChosenRow(false);
    }
}
