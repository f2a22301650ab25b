/*
 * Shows the settings page of one device, a dongle or a headset, as a popup with a Settings tab and
 * an EQ tab above a scrolling frame. The device pointer that is set decides the title, the panel
 * in the frame and the buttons at the foot. Each panel is built on first use, wrapped in a box of
 * its own and swapped in and out of the frame, so m_isSettings is the one switch the update
 * functions read. Saving, cancelling, a finished reset and the removal of the device all end in
 * exist(), which closes the page once.
 */
#include "Controller/Device/DeviceDetailViewController.h"

#include "AppStyle/KeyboardFocusRing.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/HandCursorButton.h"
#include "Components/StateButton.h"
#include "Controller/Device/View/DialonSettingsView.h"
#include "Controller/Device/View/EQModeView.h"
#include "Controller/Device/View/Kivo480SettingsView.h"
#include "Controller/Device/View/Parl2SettingsView.h"
#include "Controller/Device/View/Parl3SettingsView.h"
#include "DeviceCenter/Dongle/Dongle470.h"
#include "DeviceCenter/Dongle/Dongle480.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "DeviceCenter/Headset/Headset_JWNKTQ.h"
#include "DeviceCenter/Headset/Headset_MZK.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/TAHelper.h"
#include "Extensions/ViewAccessibility.h"
#include "Extensions/ViewControllerPopup.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "common/View/SheetKeys.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <algorithm>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
// Attaches the key rather than a finished text, so the caption is looked up by LocalizedKey.
// Without the named font the label falls back to the medium system font of the same size.
QLabel* tabLabel(const QString& key, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(NSFont::pingFangeScMedium(13).value_or(NSFont::systemFont(13, QFont::Medium)));
    LocalizedKey::setLocalizedKey(label, key);
    return label;
}

// Changes one role in a copy of the label's palette, so its other colours stay as they were.
void paintText(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// The rule is bound to the object name, so the box needs its name first and the icon and label
// inside do not inherit the background. Alpha is tested because QColor::name() drops it: a fully
// transparent colour would otherwise come out as "#000000" and paint the box black.
void paintBox(QWidget* box, const QColor& colour) {
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 6px; }")
                           .arg(box->objectName(), colour.alpha() == 0 ? QStringLiteral("transparent") : colour.name()));
}
}  // namespace

DeviceDetailViewController::DeviceDetailViewController(std::shared_ptr<Dongle> dongle, std::shared_ptr<Headset> headset,
                                                       QWidget* parent)
    : QWidget(parent), m_dongle(std::move(dongle)), m_headset(std::move(headset)) {
    setObjectName(QStringLiteral("DeviceDetailViewController"));
    setFixedSize(kPageWidth, kPageHeight);
    // In a window lower than the page, the page takes the window's height: its settings scroll in
    // their own frame and the buttons under them stay in view.
    ViewControllerPopup::fitsTheWindow(this, Qt::Vertical);
    // The order matters: the update functions work on widgets made by setupViews(), and
    // updateUIOnShowType() must follow updateUIOnHeadset(), which shows the EQ tab that it may
    // have to hide. The dongle and headset steps return at once when their pointer is null. The
    // page registers for device events last, when there is a complete page to close.
    setupViews();
    updateUIOnDongle();
    updateUIOnHeadset();
    updateUIOnShowType();
    updateBottomButons();
    assignData();
    DongleManager::shared().addDelegate(this);
}

DeviceDetailViewController::~DeviceDetailViewController() {
    // Covers a page destroyed without passing through exist(). Asking for the manager only if it
    // was created keeps a late destructor from bringing it to life again.
    if (auto manager = DongleManager::sharedIfCreated()) manager->removeDelegate(this);
}

void DeviceDetailViewController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(NSColor::_4A4A4A(), 1));
    painter.setBrush(NSColor::_2F2F2F());
    // The half-pixel inset puts the one-pixel pen on whole pixels: a line centred on 0.5 covers 0
    // to 1, while one centred on 0 would be half outside the page.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// ---------------------------------------------------------------- panels, built on first use

Kivo480SettingsView* DeviceDetailViewController::kivo480SettingsView() {
    // The panel starts as a direct child of the page, which container() reads as "not boxed yet".
    // Calling this getter creates the panel, so code that only wants to know whether it exists
    // tests the member instead, as handleSaveButton() does.
    if (!m_kivo480SettingsView) {
        m_kivo480SettingsView = new Kivo480SettingsView(this);
        m_kivo480SettingsView->hide();  // shown once it sits in its container
    }
    return m_kivo480SettingsView;
}
Parl3SettingsView* DeviceDetailViewController::parl3SettingsView() {
    if (!m_parl3SettingsView) {
        m_parl3SettingsView = new Parl3SettingsView(this);
        m_parl3SettingsView->hide();  // shown once it sits in its container
    }
    return m_parl3SettingsView;
}
DialonSettingsView* DeviceDetailViewController::dialonSettingView() {
    if (!m_dialonSettingView) {
        m_dialonSettingView = new DialonSettingsView(this);
        m_dialonSettingView->hide();  // shown once it sits in its container
    }
    return m_dialonSettingView;
}
Parl2SettingsView* DeviceDetailViewController::parl2SettingsView() {
    if (!m_parl2SettingsView) {
        m_parl2SettingsView = new Parl2SettingsView(this);
        m_parl2SettingsView->hide();  // shown once it sits in its container
    }
    return m_parl2SettingsView;
}
EQModeView* DeviceDetailViewController::modeView() {
    // Unlike the settings panels, this one is made for each page, because assignData() hands it
    // the headset whichever tab is shown.
    if (!m_modeView) {
        m_modeView = new EQModeView(this);
        m_modeView->hide();  // shown once it sits in its container
    }
    return m_modeView;
}

// Each panel keeps its own container for the page's life, so switching tabs never destroys a
// panel with its pending choices. The container is as high as the panel's rows (with a margin above
// and below them) and follows them as rows show or hide, so the settings scroll only when they are
// higher than the frame shows them.
QWidget* DeviceDetailViewController::container(QWidget* panel) {
    // A panel's parent tells whether it was boxed before: adding it to the layout below moves it
    // from the page to the box, so a second call finds the box and reuses it.
    QWidget* box = panel->parentWidget();
    if (!box || box == this) {
        box = new QWidget(this);
        box->setObjectName(QStringLiteral("panelContainer"));
        box->setAutoFillBackground(true);
        QPalette palette = box->palette();
        palette.setColor(QPalette::Window, NSColor::_2F2F2F());
        box->setPalette(palette);
        auto* layout = new QVBoxLayout(box);
        // The layout fixes the box to its own size hint, so the box grows and shrinks with the
        // panel. The scroll area must therefore not resize it, which is why setupViews() turns
        // widgetResizable off.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->setContentsMargins(0, kPanelTop, 0, kPanelBottom);
        layout->setSpacing(0);
        // An empty item without height that only holds the box at full container width; a narrower
        // panel is then centred in it.
        layout->addSpacerItem(new QSpacerItem(kContainerWidth, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
        layout->addWidget(panel, 0, Qt::AlignHCenter | Qt::AlignTop);
    }
    // The panel is shown before the layout runs because a layout leaves hidden widgets out.
    // Activating it here gives the box its real size before it goes into the scroll area.
    panel->show();
    box->layout()->activate();
    return box;
}

void DeviceDetailViewController::showDocument(QWidget* box) {
    // Showing the same box again is a no-op, so it is neither hidden nor taken out of the frame on
    // the way.
    if (m_scrollView->widget() == box) return;
    // QScrollArea deletes its present widget when it is given another. Taking the old box out
    // first and handing it back to the page keeps the panel alive, hidden, until its tab is chosen
    // again.
    if (QWidget* old = m_scrollView->takeWidget()) {
        old->hide();
        old->setParent(this);
        old->hide();
    }
    m_scrollView->setWidget(box);
    // A widget put into a scroll area that is already visible stays hidden until shown, and a box
    // used before was hidden explicitly above.
    box->show();
}

// ---------------------------------------------------------------- building

void DeviceDetailViewController::setupViews() {
    m_backButton = new QPushButton(this);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    LocalizedKey::setAccessibleNameLocalizedKey(m_backButton, QStringLiteral("Back"));
    m_backButton->setFlat(true);
    m_backButton->setCursor(Qt::PointingHandCursor);
    m_backButton->setIcon(QIcon(ImageAssets::image(QStringLiteral("arrow_left"), QSize(20, 20))));
    m_backButton->setIconSize(QSize(20, 20));
    m_backButton->setGeometry(20, 20, 28, 28);
    m_backButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(m_backButton, &QPushButton::clicked, this, [this] { handleBackButton(); });

    m_titleImage = new QLabel(this);
    m_titleImage->setObjectName(QStringLiteral("titleImage"));
    m_titleImage->setGeometry((kPageWidth - 200) / 2, 20, 200, 28);
    m_titleImage->setAlignment(Qt::AlignCenter);
    // The page is a sheet over the devices, read as a dialog named by the product its title shows.
    ViewAccessibility::setRole(this, QAccessible::Dialog);

    // Fills the member pointers through references, so one recipe builds both tabs. The x passed
    // in is only a first place: updateUIOnShowType() sets the final widths and moves the Settings
    // tab.
    auto makeTab = [this](QWidget*& box, QLabel*& icon, QLabel*& label, const QString& name, const QString& key, int x) {
        box = new QWidget(this);
        box->setObjectName(name);
        box->setAttribute(Qt::WA_StyledBackground);
        box->setCursor(Qt::PointingHandCursor);
        box->setGeometry(x, 64, 132, 36);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(16, 0, 16, 0);
        layout->setSpacing(8);
        icon = new QLabel(box);
        icon->setFixedSize(18, 18);
        label = tabLabel(key, box);
        layout->addWidget(icon);
        layout->addWidget(label, 1);
        ViewAccessibility::setDecorative(icon);
        // The tab is named by its caption: the caption is not read again on its own.
        ViewAccessibility::setDecorative(label);
        // The selected tab is the switcher's one Tab stop; the arrows and Space work it.
        LocalizedKey::setAccessibleNameLocalizedKey(box, key);
        ViewAccessibility::setRole(box, QAccessible::PageTab);
        // The tabs are plain widgets without a clicked signal, so eventFilter() turns their mouse
        // and key events into tab switches.
        box->installEventFilter(this);
    };
    makeTab(m_settingsBox, m_settingsIconImageView, m_settingsLabel, QStringLiteral("settingsBox"), QStringLiteral("Settings"),
            kPageWidth / 2 - 132 - 6);
    makeTab(m_eqModeBox, m_eqModeIconImageView, m_eqModeLabel, QStringLiteral("EQModeBox"), QStringLiteral("EQ"), kPageWidth / 2 + 6);

    m_scrollView = new QScrollArea(this);
    m_scrollView->setObjectName(QStringLiteral("scrollView"));
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollView->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; } QScrollBar:vertical { width: 6px; background: transparent; }"
        "QScrollBar::handle:vertical { background: #4A4A4A; border-radius: 3px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"));
    // The viewport is filled with the same colour as the page and the panel boxes, so no seam
    // shows where a box is shorter than the frame.
    m_scrollView->viewport()->setAutoFillBackground(true);
    QPalette viewport = m_scrollView->viewport()->palette();
    viewport.setColor(QPalette::Window, NSColor::_2F2F2F());
    m_scrollView->viewport()->setPalette(viewport);

    m_resetButton = new HandCursorButton(this);
    m_resetButton->setObjectName(QStringLiteral("resetButton"));
    m_resetButton->setFlat(true);
    // Its text starts at the page's left margin in every language.
    m_resetButton->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: #BABABA; text-align: left; padding: 0; }"));
    QFont resetFont = NSFont::systemFont(11);
    resetFont.setUnderline(true);
    m_resetButton->setFont(resetFont);
    LocalizedKey::setLocalizedKey(m_resetButton, QStringLiteral("Reset my device"));
    connect(m_resetButton, &QPushButton::clicked, this, [this] { handleResetButton(); });

    m_cancelButton = new StateButton(this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    LocalizedKey::setLocalizedKey(m_cancelButton, QStringLiteral("Cancel"));
    m_cancelButton->setButtonState(StateButton::ButtonState::normal);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { handleCancelButton(); });

    m_saveButton = new StateButton(this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    LocalizedKey::setLocalizedKey(m_saveButton, QStringLiteral("Save"));
    connect(m_saveButton, &QPushButton::clicked, this, [this] { handleSaveButton(); });
    // Save starts disabled. handleCancelButton() takes a clickable Save as the sign of unsaved
    // choices, so a page nobody touched closes without a question.
    m_saveButton->setButtonState(StateButton::ButtonState::disabled);
    // Return saves, Escape leaves as Cancel does; where Cancel is hidden (the EQ page, a Parlon2
    // behind a Kivo470) as the back arrow does, which leaves the same way.
    m_saveButton->setDefault(true);
    SheetKeys::setCancelButton(m_cancelButton);
    SheetKeys::setCancelButton(m_backButton);
    // Comes last because it places the frame and the three buttons at the foot, which must all
    // exist by now.
    placeByHeight();
}

// The settings' frame fills the page between the tabs and the buttons, which stand at its foot.
void DeviceDetailViewController::placeByHeight() {
    const int h = height();
    // Reserves 108 above the frame for title and tabs and 76 below it for the buttons. With a
    // height of 600 the frame is 416 high and ends at 524, and the buttons start at 544. Below a
    // height of 184 the difference is negative, so it is held at zero. The 8 extra points of width
    // leave room for the 6-pixel scroll bar beside the box.
    m_scrollView->setGeometry((kPageWidth - kContainerWidth - 8) / 2, 108, kContainerWidth + 8, std::max(0, h - 108 - 76));
    m_cancelButton->setGeometry(kPageWidth - 32 - 2 * 100 - 12, h - 56, 100, 32);
    m_saveButton->setGeometry(kPageWidth - 32 - 100, h - 56, 100, 32);
    placeResetButton();
}

// "Reset my device" starts at the left margin and is as wide as its text in the language shown, up
// to 16 points before Cancel: its place does not move with the language, and it is never cut. A
// text longer than that room is drawn smaller until it fits.
void DeviceDetailViewController::placeResetButton() {
    // The page width less 292: the right margin of 32, two buttons of 100, the 12 between them,
    // the 16 before Cancel and the left margin of 32. On a page 700 wide the text would have 408.
    const int room = kPageWidth - 32 - 2 * 100 - 12 - 16 - 32;
    // Begins from the full size each time rather than from the button's present font, so a text
    // that was shrunk for one language grows back for a shorter one. The loop below takes off one
    // pixel at a time and goes no lower than 8.
    QFont font = NSFont::systemFont(11);
    font.setUnderline(true);
    const auto textWidth = [this](const QFont& f) { return QFontMetrics(f).horizontalAdvance(m_resetButton->text()) + 4; };
    while (textWidth(font) > room && font.pixelSize() > 8) font.setPixelSize(font.pixelSize() - 1);
    // Setting a font can itself make the button ask for a new layout, which comes back here
    // through event(). Changing it only when it differs lets that round come to rest.
    if (m_resetButton->font() != font) m_resetButton->setFont(font);
    m_resetButton->setGeometry(32, height() - 52, std::min(textWidth(font), room), 28);
}

bool DeviceDetailViewController::event(QEvent* event) {
    // A new text of the button (another language) asks its holder to lay it out again.
    if (event->type() == QEvent::LayoutRequest && m_resetButton) placeResetButton();
    // The base class still gets each event, including the layout requests handled above.
    return QWidget::event(event);
}

void DeviceDetailViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The size is set in the constructor before setupViews() has made the frame, so a resize that
    // finds no frame has nothing to place.
    if (m_scrollView) placeByHeight();
}

bool DeviceDetailViewController::eventFilter(QObject* watched, QEvent* event) {
    // A tab switches when the left button is released, and the event ends here; other buttons fall
    // through to the base class.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == m_settingsBox) {
            handleSettingsClick();
            return true;
        }
        if (watched == m_eqModeBox) {
            handleEQModeClick();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && (watched == m_settingsBox || watched == m_eqModeBox)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Left always means Settings and Right always means EQ, while Space picks the tab that has
        // the keyboard.
        const bool toSettings = key == Qt::Key_Left || (key == Qt::Key_Space && watched == m_settingsBox);
        const bool toEQ = key == Qt::Key_Right || (key == Qt::Key_Space && watched == m_eqModeBox);
        // A switch runs only when it changes the tab, and never to a hidden EQ tab. With Settings
        // already chosen, Left does nothing but is still consumed below, so it does not travel on
        // to the page.
        if (toSettings && !m_isSettings) handleSettingsClick();
        else if (toEQ && m_isSettings && !m_eqModeBox->isHidden()) handleEQModeClick();
        if (toSettings || toEQ) return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DeviceDetailViewController::updateUIOnDongle() {
    if (!m_dongle) return;
    m_titleImage->setPixmap(ImageAssets::image(m_dongle->isDongle480() ? QStringLiteral("KIVO480_name") : QStringLiteral("KIVO470_name"),
                                               QSize(200, 28)));
    nameByProduct(m_dongle->isDongle480() ? QStringLiteral("Kivo480") : QStringLiteral("Kivo470"));
    m_settingsBox->show();
    m_eqModeBox->hide();
    // The softphone part is shown only when the headset behind the dongle is of type KTQ; a dongle
    // without a headset counts as having none.
    const bool softphone = m_dongle->headset() && m_dongle->headset()->headsetType() == HeadsetType::KTQ;
    // Both dongle models use this panel. The title follows isDongle480(), and the device itself is
    // handed over later, in assignData().
    Kivo480SettingsView* panel = kivo480SettingsView();
    panel->setScrollView(m_scrollView);
    panel->setIsShowSoftphone(softphone);
    QWidget* box = container(panel);
    showDocument(box);
    m_scrollView->verticalScrollBar()->setValue(0);
}

void DeviceDetailViewController::nameByProduct(const QString& product) {
    // Screen readers get the product's name on both the dialog and its title, since the title is a
    // picture without text.
    setAccessibleName(product);
    m_titleImage->setAccessibleName(product);
}

bool DeviceDetailViewController::isParl2BehindKivo470() const {
    // True only for an MZK headset whose dongle is a Dongle470. Without a dongle the cast gives
    // null and the answer is false. This one test hides the EQ tab as well as Save and Cancel, so
    // the two stay in step.
    return m_headset && m_headset->headsetType() == HeadsetType::MZK &&
           std::dynamic_pointer_cast<Dongle470>(m_headset->dongle()) != nullptr;
}

void DeviceDetailViewController::updateUIOnHeadset() {
    // Also runs on each tab switch, where a dongle's page leaves here and keeps its panel.
    if (!m_headset) return;
    const HeadsetType type = m_headset->headsetType();
    // Any type other than KTQ and JWN takes the Parlon2 title, which includes Invalid.
    const QString title = type == HeadsetType::KTQ   ? QStringLiteral("Dialon_name")
                          : type == HeadsetType::JWN ? QStringLiteral("Parlon3_name")
                                                     : QStringLiteral("Parlon2_name");
    m_titleImage->setPixmap(ImageAssets::image(title, QSize(200, 28)));
    m_titleImage->setProperty("imageName", title);
    // Keeps what stands before the underscore: "Parlon3_name" becomes "Parlon3".
    nameByProduct(title.section(QLatin1Char('_'), 0, 0));
    m_settingsBox->show();
    // Shows the EQ tab without regard to the dongle; updateUIOnShowType() hides it again where it
    // does not apply, so it has to be called afterwards.
    m_eqModeBox->show();
    // The EQ tab needs only its own box. The settings panel stays in its box with its choices and
    // comes back through the switch below.
    if (!m_isSettings) {
        showDocument(container(modeView()));
        return;
    }
    switch (type) {
    case HeadsetType::MZK: {
        Parl2SettingsView* panel = parl2SettingsView();
        // Any connection other than a Dongle470, including no dongle at all, gets the Kivo480
        // arrangement. It is chosen before the headset is handed over.
        if (std::dynamic_pointer_cast<Dongle470>(m_headset->dongle())) panel->connectedKivo470();
        else panel->connectedKivo480();
        panel->setHeadset(std::dynamic_pointer_cast<Headset_MZK>(m_headset));
        panel->setSaveButton(m_saveButton);
        showDocument(container(panel));
        break;
    }
    case HeadsetType::JWN: {
        Parl3SettingsView* panel = parl3SettingsView();
        // JWN and KTQ headsets share the class Headset_JWNKTQ, so the type and not the cast
        // decides between this panel and the Dialon one.
        panel->setHeadset(std::dynamic_pointer_cast<Headset_JWNKTQ>(m_headset));
        panel->setSaveButton(m_saveButton);
        showDocument(container(panel));
        break;
    }
    case HeadsetType::KTQ: {
        DialonSettingsView* panel = dialonSettingView();
        QWidget* box = container(panel);
        panel->setScrollView(m_scrollView);
        panel->setHeadset(std::dynamic_pointer_cast<Headset_JWNKTQ>(m_headset));
        panel->setSaveButton(m_saveButton);
        showDocument(box);
        // The Dialon panel starts at its top each time its tab is chosen, while the two Parlon
        // panels leave the scroll bar alone.
        m_scrollView->verticalScrollBar()->setValue(0);
        break;
    }
    case HeadsetType::Invalid: break;
    }
}

void DeviceDetailViewController::assignData() {
    // The only place where the EQ panel receives its headset, which is null on a dongle's page.
    // This also creates the panel there, so later calls to modeView() find it.
    modeView()->setHeadset(m_headset);
    if (m_dongle) {
        // A dongle that is not a Dongle480 arrives at the panel as null, and handleSaveButton()
        // then passes the panel over because its dongle() is empty.
        kivo480SettingsView()->setDongle(std::dynamic_pointer_cast<Dongle480>(m_dongle));
        kivo480SettingsView()->setSaveButton(m_saveButton);
    } else if (m_headset && m_headset->headsetType() == HeadsetType::JWN) {
        parl3SettingsView()->setHeadset(std::dynamic_pointer_cast<Headset_JWNKTQ>(m_headset));
    } else if (m_headset && m_headset->headsetType() == HeadsetType::KTQ) {
        dialonSettingView()->setHeadset(std::dynamic_pointer_cast<Headset_JWNKTQ>(m_headset));
    }
}

void DeviceDetailViewController::updateUIOnShowType() {
    const QColor selected = NSColor::hex(QStringLiteral("#4A4A4A"));
    paintBox(m_settingsBox, m_isSettings ? selected : QColor(Qt::transparent));
    paintBox(m_eqModeBox, m_isSettings ? QColor(Qt::transparent) : selected);
    m_settingsIconImageView->setPixmap(
        ImageAssets::image(m_isSettings ? QStringLiteral("icon_set_select") : QStringLiteral("icon_set_default"), QSize(18, 18)));
    m_eqModeIconImageView->setPixmap(
        ImageAssets::image(m_isSettings ? QStringLiteral("eq_mode_default") : QStringLiteral("eq_mode_select"), QSize(18, 18)));
    paintText(m_settingsLabel, m_isSettings ? QColor(Qt::white) : NSColor::hex(QStringLiteral("#BABABA")));
    paintText(m_eqModeLabel, m_isSettings ? NSColor::hex(QStringLiteral("#BABABA")) : QColor(Qt::white));
    ViewAccessibility::setSelected(m_settingsBox, m_isSettings);
    ViewAccessibility::setSelected(m_eqModeBox, !m_isSettings);
    // Decides both whether the EQ tab shows and where Settings stands. On a page 600 wide with
    // tabs of 132, Settings starts at 162 beside EQ and at 234 on its own.
    const bool eqTab = !(m_dongle || isParl2BehindKivo470());
    if (!eqTab) m_eqModeBox->hide();
    // Only the selected tab takes the keyboard; switching with it there, the keyboard goes along,
    // showing its ring when a key switched (a click shows none).
    QWidget* chosen = m_isSettings ? m_settingsBox : m_eqModeBox;
    QWidget* other = m_isSettings ? m_eqModeBox : m_settingsBox;
    // The chosen tab is made focusable first, and the other gives up its focus policy only after
    // it was asked whether it holds the keyboard.
    chosen->setFocusPolicy(Qt::StrongFocus);
    if (other->hasFocus()) chosen->setFocus(KeyboardFocusRing::lastPressByKeys() ? Qt::TabFocusReason : Qt::MouseFocusReason);
    other->setFocusPolicy(Qt::NoFocus);
    // A tab is as wide as its title needs, in every language.
    for (QWidget* box : {m_settingsBox, m_eqModeBox}) box->resize(std::max(132, box->layout()->sizeHint().width()), 36);
    // A lone Settings tab sits in the middle.
    m_settingsBox->move(eqTab ? kPageWidth / 2 - m_settingsBox->width() - 6 : (kPageWidth - m_settingsBox->width()) / 2,
                        m_settingsBox->y());
}

void DeviceDetailViewController::updateBottomButons() {
    const bool hideSaveCancel = !m_isSettings || isParl2BehindKivo470();
    m_cancelButton->setHidden(hideSaveCancel);
    m_saveButton->setHidden(hideSaveCancel);
    // Reset is offered for a KTQ headset and for a Dongle480. Both have a branch in
    // resetConfirmed(), which does nothing for a device it cannot cast, so a new kind of device
    // needs a branch there before it is added here.
    const bool resettable = (m_headset && m_headset->headsetType() == HeadsetType::KTQ) ||
                            (m_dongle && std::dynamic_pointer_cast<Dongle480>(m_dongle) != nullptr);
    m_resetButton->setVisible(resettable);
}

// ---------------------------------------------------------------- actions

void DeviceDetailViewController::handleSettingsClick() {
    // The flag changes first because the three updates below read it. They run in this order since
    // updateUIOnHeadset() shows the EQ tab again and updateUIOnShowType() then settles it.
    m_isSettings = true;
    updateUIOnHeadset();
    updateUIOnShowType();
    updateBottomButons();
    // The repeated EQ reading runs only while the EQ tab is chosen: it is started in
    // handleEQModeClick() and stopped here or in exist().
    modeView()->stopLoopGetHeadsetEQ();
}

void DeviceDetailViewController::handleEQModeClick() {
    m_isSettings = false;
    updateUIOnHeadset();
    updateUIOnShowType();
    updateBottomButons();
    modeView()->startLoopGetHeadsetEQ();
}

void DeviceDetailViewController::handleSaveButton() {
    // Tests the members instead of calling the getters, which would build the panels that are
    // missing. A panel without a device is passed over.
    if (m_kivo480SettingsView && m_kivo480SettingsView->dongle()) m_kivo480SettingsView->saveSetting();
    if (m_parl2SettingsView && m_parl2SettingsView->headset()) m_parl2SettingsView->saveSetting();
    if (m_parl3SettingsView && m_parl3SettingsView->headset()) m_parl3SettingsView->saveSetting();
    // The Dialon panel can turn the save down. The page then stays open with the choices still in
    // it.
    if (m_dialonSettingView && m_dialonSettingView->headset() && !m_dialonSettingView->saveSetting()) return;
    exist();
}

QWidget* DeviceDetailViewController::alertHost() const {
    // The alert goes over the view controller now in front, and over the page's own window when
    // there is none.
    if (QWidget* current = TAHelper::getCurrentVC()) return current;
    return window();
}

void DeviceDetailViewController::handleCancelButton() {
    // With nothing to save the page closes at once. Otherwise the alert decides, and only Confirm
    // drops the choices; its Cancel leaves the page as it was.
    if (m_saveButton->buttonState() != StateButton::ButtonState::clickable) return exist();
    CustomAlertViewController::Content content;
    content.iconName = std::nullopt;
    content.title = localizable(QStringLiteral("Your settings have not been saved yet"));
    content.tips = std::nullopt;
    content.cancelBtnTitle = localizable(QStringLiteral("Cancel"));
    content.conformBtnTitle = localizable(QStringLiteral("Confirm"));
    // The page can be gone before the alert is answered, for example when its device is removed in
    // the meantime, so the callback holds a guarded pointer and does nothing then.
    content.conformBtnCallback = [page = QPointer<DeviceDetailViewController>(this)] {
        if (page) page->exist();
    };
    CustomAlertViewController::show(alertHost(), content);
}

void DeviceDetailViewController::handleBackButton() { handleCancelButton(); }

void DeviceDetailViewController::handleResetButton() {
    CustomAlertViewController::Content content;
    content.iconName = QStringLiteral("icon_alert_reset");
    content.title = localizable(QStringLiteral("Reset my device"));
    content.tips = localizable(QStringLiteral(
        "Resetting your device will restore your device to factory default settings and clear the Bluetooth pairing list. "
        "The device will restart, but your firmware version will remain unchanged. Are you sure you want to reset?"));
    content.cancelBtnTitle = localizable(QStringLiteral("Cancel"));
    content.conformBtnTitle = localizable(QStringLiteral("Confirm"));
    content.destructive = true;
    // Nothing is sent to the device until the user confirms; resetConfirmed() then asks about a
    // call before it resets.
    content.conformBtnCallback = [page = QPointer<DeviceDetailViewController>(this)] {
        if (page) page->resetConfirmed();
    };
    CustomAlertViewController::show(alertHost(), content);
}

// A device is reset only when it reports that no call is in progress; for a headset an answer that
// cannot be read, and for either a refused reset, is told as a failure and leaves the page open.
void DeviceDetailViewController::resetConfirmed() {
    QPointer<DeviceDetailViewController> page(this);
    if (auto dongle = std::dynamic_pointer_cast<Dongle480>(m_dongle)) {
        // The answers arrive later. The weak pointer keeps a waiting callback from holding a
        // removed device alive, and the guarded page pointer covers a page closed in the meantime;
        // either one missing ends the sequence silently.
        std::weak_ptr<Dongle480> weak = dongle;
        dongle->getCurrentMode([page, weak](std::optional<bool> call, std::optional<bool>, std::optional<bool>) {
            auto d = weak.lock();
            if (!page || !d) return;
            if (call.value_or(false)) return page->showInCallAlert();
            d->factoryReset([page](bool done) {
                // Checked again because the page can close between the first answer and the
                // second.
                if (!page) return;
                if (!done) return page->showResetFailedAlert();
                page->exist();
            });
        });
        // A dongle's page is done here, so the headset branch below is not tried.
        return;
    }
    if (auto headset = std::dynamic_pointer_cast<Headset_JWNKTQ>(m_headset)) {
        std::weak_ptr<Headset_JWNKTQ> weak = headset;
        headset->readCallingStatus([page, weak](std::optional<bool> calling) {
            auto h = weak.lock();
            if (!page || !h) return;
            // The missing answer must be dealt with before the next line reads the value. Only a
            // definite "not calling" leads to the reset.
            if (!calling) return page->showResetFailedAlert();
            if (*calling) return page->showInCallAlert();
            h->setFactoryReset([page](StatusCode status) {
                if (!page) return;
                if (status != StatusCode::success) return page->showResetFailedAlert();
                page->exist();
            });
        });
    }
}

void DeviceDetailViewController::showInCallAlert() {
    CustomAlertViewController::Content content;
    content.iconName = QStringLiteral("icon_alert_reset");
    content.title = localizable(QStringLiteral("Reset my device"));
    content.tips = localizable(QStringLiteral("This action is not supported during a call. Please try again later."));
    content.cancelBtnTitle = localizable(QStringLiteral("Close"));
    // There is nothing to confirm, so only Close gets a title. The page stays open behind the
    // alert and the reset can be tried again.
    content.conformBtnTitle = std::nullopt;
    CustomAlertViewController::show(alertHost(), content);
}

void DeviceDetailViewController::showResetFailedAlert() {
    CustomAlertViewController::Content content;
    content.iconName = QStringLiteral("icon_alert_reset");
    content.title = localizable(QStringLiteral("Reset failed"));
    content.tips = localizable(QStringLiteral("Your device could not be reset. Please try again later."));
    content.cancelBtnTitle = localizable(QStringLiteral("Close"));
    content.conformBtnTitle = std::nullopt;
    CustomAlertViewController::show(alertHost(), content);
}

void DeviceDetailViewController::exist() {
    // Several routes can close the page, sometimes one after another: a device that restarts after
    // a reset may be reported as removed while the reset's own answer also calls this. The flag
    // lets only the first one through.
    if (m_closed) return;
    m_closed = true;
    // The EQ reading and listening stop before the popup goes. The member is tested so that
    // closing does not build the panel.
    if (m_modeView) {
        m_modeView->stopLoopGetHeadsetEQ();
        m_modeView->stopListenHeadsetEQ();
    }
    // Leaves the delegates before dismissal, so no further device event reaches a page on its way
    // out.
    if (auto manager = DongleManager::sharedIfCreated()) manager->removeDelegate(this);
    ViewControllerPopup::dismissPopupViewController(this);
}

// ---------------------------------------------------------------- device events

void DeviceDetailViewController::didRemoveDongle(const std::vector<std::shared_ptr<Dongle>>&, const std::shared_ptr<Dongle>& dongle) {
    // Compares the pointers themselves, so only the loss of this very dongle closes the page, and
    // a page without a dongle ignores the event.
    if (m_dongle && dongle == m_dongle) exist();
}

void DeviceDetailViewController::didRemoveHeadset(const std::shared_ptr<Headset>& headset) {
    // On a dongle's page m_headset is null, so losing the headset behind the dongle leaves the
    // page open.
    if (m_headset && headset == m_headset) exist();
}

// A newly connected device changes nothing here, since the page stays with the one it was opened
// for.
void DeviceDetailViewController::didAddDongle(const std::vector<std::shared_ptr<Dongle>>&, const std::shared_ptr<Dongle>&) {}
void DeviceDetailViewController::didAddHeadset(const std::shared_ptr<Headset>&) {}
