/*
 * Builds the settings page: two fixed-size panels stacked in a scroll area, each applying the
 * user's choice as soon as a control is used. Their switches store 1 for on and 2 for off, and
 * read anything below 2 as on. The page registers for language changes; when one arrives it
 * refreshes the texts and moves the language menu to the current entry. The notification setting
 * is read and written through static methods, so it can be used without a page.
 */
#include "Controller/Settings/SettingViewController.h"

#include "AppDelegate/AppDelegate.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/MacToggle.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Controller/Main/ShellPage.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/ViewAccessibility.h"
#include "Platform/UserDefaults.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kNotificationKey = QStringLiteral("TARVO_notification");

MacToggle* toggle(QWidget* parent, const QString& name) {
    auto* t = new MacToggle(24, parent);
    t->setObjectName(name);
    t->setFillColor(NSColor::_FF7A3D());
    t->setOutlineColor(NSColor::_4A4A4A());
    // Fixed at its own size hint, so the grid cannot stretch it.
    t->setFixedSize(t->sizeHint());
    return t;
}

} // namespace

GeneralView::GeneralView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("GeneralView"));
    // Menu entries are added in this list's order, so a menu index is also an index into the list;
    // languageMenuChanged and languageChanged rely on that.
    languages = LanguageType::supportTypes();
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 24, 0, 16);
    grid->setVerticalSpacing(14);
    m_title = ShellPage::label(this, QStringLiteral("General"), 16, NSColor::_FFFFFF(), true);
    m_title->setObjectName(QStringLiteral("title"));
    grid->addWidget(m_title, 0, 0, 1, 2);
    QLabel* languageLabel = ShellPage::label(this, QStringLiteral("Language"), 13, NSColor::_BABABA());
    grid->addWidget(languageLabel, 1, 0);
    m_languageMenu = new QComboBox(this);
    // Each control is named by the label beside it, in the current language, and the label is read
    // once, with it.
    ViewAccessibility::setCaption(languageLabel, m_languageMenu);
    m_languageMenu->setObjectName(QStringLiteral("laguageMenu"));
    m_languageMenu->setFixedWidth(200);
    // Its width is fixed: the items are not measured for a size hint, so the faces of the scripts
    // they are written in (the CJK face, a large file) load only when the list opens.
    m_languageMenu->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Each language is named in itself, never translated.
    for (const auto& l : languages) m_languageMenu->addItem(l.description());
    const QString current = LanguageType::currentLanguage().fileKey;
    // Adding the first item to an empty combo box selects it. Clearing that leaves the box blank
    // when no key matches, rather than naming a language that is not in use.
    m_languageMenu->setCurrentIndex(-1);
    for (int i = 0; i < languages.size(); ++i) {
        if (languages[i].fileKey == current) {
            m_languageMenu->setCurrentIndex(i);
            break;
        }
    }
    // The activated signal comes with the user's choice and not with setCurrentIndex, so
    // languageChanged can move the selection without setting the language again.
    connect(m_languageMenu, qOverload<int>(&QComboBox::activated), this, [this](int index) { languageMenuChanged(index); });
    ViewAccessibility::exposeCurrentEntry(m_languageMenu);
    grid->addWidget(m_languageMenu, 1, 1, Qt::AlignRight);
    grid->addWidget(ShellPage::separator(this), 2, 0, 1, 2);
    QLabel* trayLabel = ShellPage::label(this, QStringLiteral("Keep Tarvo Studio running in the system tray when the window is closed"), 13,
                                         NSColor::_BABABA());
    grid->addWidget(trayLabel, 3, 0);
    m_switchButton = toggle(this, QStringLiteral("switchButton"));
    ViewAccessibility::setCaption(trayLabel, m_switchButton);
    // Set before the callback is attached, so showing the stored choice cannot write it back.
    m_switchButton->setIsOn(UserStore::quit() < 2);
    m_switchButton->callback = [this](bool) { switchButtonTapped(); };
    grid->addWidget(m_switchButton, 3, 1, Qt::AlignRight);
    grid->addWidget(ShellPage::separator(this), 4, 0, 1, 2);
    // Spare width goes to the label column, which holds the controls at the right edge.
    grid->setColumnStretch(0, 1);
}

void GeneralView::languageMenuChanged(int index) {
    // A combo box uses -1 for no entry; that and an index past the list are ignored.
    if (index < 0 || index >= languages.size()) return;
    LanguageType::setCurrentLanguage(languages[index]);
}

void GeneralView::switchButtonTapped() {
    // Stored before the delegate is called, so an update that reads the setting finds the new
    // value.
    Platform::UserDefaults::standard().setValue(UserStore::QuitKey, m_switchButton->isOn() ? 1 : 2);
    // Without the application's delegate (a page shown on its own) the choice applies at the next start.
    if (auto* delegate = AppDelegate::shared()) delegate->updateStatusBar();
}

NotificationsView::NotificationsView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("NotificationsView"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 24, 0, 16);
    grid->setVerticalSpacing(14);
    grid->addWidget(ShellPage::label(this, QStringLiteral("Notifications"), 16, NSColor::_FFFFFF(), true), 0, 0, 1, 2);
    QLabel* notificationsLabel =
        ShellPage::label(this, QStringLiteral("Show notifications for available updates and low battery"), 13, NSColor::_BABABA());
    grid->addWidget(notificationsLabel, 1, 0);
    m_sw = toggle(this, QStringLiteral("sw"));
    ViewAccessibility::setCaption(notificationsLabel, m_sw);
    m_sw->setIsOn(SettingViewController::notifcationOpen());
    m_sw->callback = [this](bool) { switchButtonTapped(); };
    grid->addWidget(m_sw, 1, 1, Qt::AlignRight);
    grid->setColumnStretch(0, 1);
}

void NotificationsView::switchButtonTapped() { SettingViewController::SaveNotifcationOpen(m_sw->isOn() ? 1 : 2); }

bool SettingViewController::notifcationOpen() { return Platform::UserDefaults::standard().integer(kNotificationKey) < 2; }

void SettingViewController::SaveNotifcationOpen(std::optional<qint64> value) {
    // No value leaves the stored choice as it is instead of clearing it. A given one is written
    // unchecked, so callers pass 1 or 2.
    if (value) Platform::UserDefaults::standard().setValue(kNotificationKey, *value);
}

SettingViewController::SettingViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SettingViewController"));
    addLanguageChangeHandler(this);
    m_scrollView = ShellPage::install(this);
    auto* document = new QWidget();
    document->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(document);
    column->setContentsMargins(48, 0, 0, 0);
    column->setSpacing(0);
    m_general = new GeneralView(document);
    m_general->setFixedSize(672, 216);
    m_notifications = new NotificationsView(document);
    m_notifications->setFixedSize(672, 116);
    column->addWidget(m_general);
    column->addWidget(m_notifications);
    // The panels take 216 and 116, 332 in all; the stretch takes any further height, so they stay
    // at the top.
    column->addStretch(1);
    // Handed over last: a scroll area takes ownership of its widget and expects the widget's
    // layout to be in place by then.
    m_scrollView->setWidget(document);
}

void SettingViewController::languageChanged(const LanguageType&) {
    LocalizedKey::refreshLocalization(this);
    // The language list follows the current language after any change, wherever it was made.
    const QString current = LanguageType::currentLanguage().fileKey;
    // Matched by file key; with no match the menu keeps the entry it had.
    for (int i = 0; i < m_general->languages.size(); ++i) {
        if (m_general->languages[i].fileKey == current) m_general->laguageMenu()->setCurrentIndex(i);
    }
}
