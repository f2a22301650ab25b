#pragma once
#include "Components/Languageable.h"
#include "common/LanguageType.h"

#include <optional>

#include <QList>
#include <QWidget>

class QComboBox;
class QLabel;
class QScrollArea;
class MacToggle;

// The general panel: the application's language and whether the application keeps running in the
// tray when its window is closed.
class GeneralView : public QWidget {
    Q_OBJECT
public:
    explicit GeneralView(QWidget* parent = nullptr);
    QLabel* title() const { return m_title; }
    MacToggle* switchButton() const { return m_switchButton; }
    QComboBox* laguageMenu() const { return m_languageMenu; }
    QList<LanguageType> languages;

    void switchButtonTapped();
    void languageMenuChanged(int index);

private:
    QLabel* m_title;
    MacToggle* m_switchButton;
    QComboBox* m_languageMenu;
};

// The notifications panel: one switch, stored under "TARVO_notification" (1 on, 2 off).
class NotificationsView : public QWidget {
    Q_OBJECT
public:
    explicit NotificationsView(QWidget* parent = nullptr);
    MacToggle* sw() const { return m_sw; }
    void switchButtonTapped();

private:
    MacToggle* m_sw;
};

// The settings page (sidebar row 3).
class SettingViewController : public QWidget, public Languageable {
    Q_OBJECT
public:
    explicit SettingViewController(QWidget* parent = nullptr);
    QScrollArea* scrollView() const { return m_scrollView; }
    GeneralView* generalView() const { return m_general; }
    NotificationsView* notificationsView() const { return m_notifications; }
    void languageChanged(const LanguageType& type) override;

    // "TARVO_notification": on unless it holds 2.
    static bool notifcationOpen();
    static void SaveNotifcationOpen(std::optional<qint64> value);

private:
    QScrollArea* m_scrollView;
    GeneralView* m_general;
    NotificationsView* m_notifications;
};
