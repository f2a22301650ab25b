#pragma once
#include "Components/Languageable.h"

#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QVariantAnimation;
class ActivityIndicator;
class ConfirmSheetView;
class MenuCellView;

// The main window's content: the title line, the six-row sidebar, the page area, the sign-in,
// sign-up and sign-out buttons and the check-for-updates button. It follows sign-in and sign-out
// anywhere in the application, warns when a fourth dongle is plugged in and re-translates itself
// when the language changes.
class MainViewController : public QWidget, public Languageable {
    Q_OBJECT
public:
    static constexpr int kRowCount = 6;
    explicit MainViewController(QWidget* parent = nullptr);
    ~MainViewController() override;

    int menuIndex = 0;
    QLabel* titleLabel() const { return m_titleLabel; }
    QWidget* tableView() const { return m_tableView; }
    QWidget* contentView() const { return m_contentView; }
    QPushButton* checkUpdateButton() const { return m_checkUpdateButton; }
    QPushButton* loginButton() const { return m_loginButton; }
    QLabel* blankLabel() const { return m_blank; }
    QPushButton* signUpButton() const { return m_signUpButton; }
    QPushButton* logtouButton() const { return m_logoutButton; }
    ActivityIndicator* updateBtnIndicator() const { return m_updateBtnIndicator; }
    MenuCellView* cell(int row) const;
    // The page of a sidebar row. The Devices page is made with the main window, the updates page
    // right after the main window's first paint, the others on their first visit (or first ask).
    QWidget* page(int row);
    // The sidebar's width as it ends after a running change.
    int leftTableViewWidth() const { return m_leftTableViewWidth; }
    bool isMaxAlertVisible = false;
    // A too-many-dongles warning that came while no window was visible, shown when one shows.
    bool hasPendingMaxAlert() const { return m_pendingMaxAlert; }

    void showMaxAlert();
    void configUpdateButton();
    void updateAuthButtonState();
    void setupNotifications();
    void initChildViewController();
    void updateView();
    void updateTitle();
    void initMenu();
    void checkRegionSelectedInfo(const QString& type);
    void loginButtonTapped();
    void signUpButtonTapped();
    void logoutButton();
    void checkUpdateButtonTapped();
    void updateCheckUpdateButtonFrame();
    void updateLeftTableViewWidth();
    void reloadTable();
    void tableViewSelectionDidChange(int row);
    void viewDidAppear();
    void languageChanged(const LanguageType& type) override;
    // The window's close button: true lets the window close (and the application quit); false
    // hides the window, which the tray item brings back.
    bool windowShouldClose();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void networkForLogout(const QPointer<ConfirmSheetView>& sheet);
    void showPendingAlerts();
    QWidget* makePage(int row);

    QLabel* m_titleLabel = nullptr;
    QWidget* m_tableView = nullptr;
    QVBoxLayout* m_tableLayout = nullptr;
    QWidget* m_contentView = nullptr;
    QPushButton* m_checkUpdateButton = nullptr;
    QPushButton* m_loginButton = nullptr;
    QLabel* m_blank = nullptr;
    QPushButton* m_signUpButton = nullptr;
    QPushButton* m_logoutButton = nullptr;
    ActivityIndicator* m_updateBtnIndicator = nullptr;
    QStringList m_menuTitles;
    QList<QPixmap> m_menuIcons;
    QList<QPixmap> m_menuIconsDefault;
    QList<MenuCellView*> m_cells;
    QList<QPointer<QWidget>> m_pages;
    int m_leftTableViewWidth = 135;
    QVariantAnimation* m_widthAnimation = nullptr;
    bool m_pendingMaxAlert = false;
    bool m_checking = false;
    bool m_painted = false;
};
