#pragma once
#include "common/View/NoticeKeys.h"

#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

// The one standard alert: an optional icon, title and explanatory text ("tips") and one or two
// buttons, shown as a window-modal sheet of the given screen, 238 points wide, and over a sheet at
// least as wide as that sheet. Texts come already localised. A button closes the alert first and
// then runs its action. A title or tips row left empty keeps its place but is not read out: a
// screen reader finds no empty text in it.
class CustomAlertViewController : public QDialog {
    Q_OBJECT
public:
    // What the alert shows. Left as they are, the icon is "update_exclamation" and the cancel button
    // says the localised "Close"; set a field to none to leave that part out.
    struct Content {
        Content();
        std::optional<QString> iconName;
        std::optional<QString> title;
        std::optional<QString> tips;
        std::optional<QString> cancelBtnTitle;
        std::optional<QString> conformBtnTitle;
        std::function<void()> cancelBtnCallback;
        std::function<void()> conformBtnCallback;
        // A question whose confirmation cannot be undone (a reset to factory settings, a delete): it
        // opens with the keyboard on Cancel, and Return keeps things as they are.
        bool destructive = false;
        // Confirm sends a request: the alert stays open, Confirm waiting (keeping the keyboard, taking
        // no press), until its owner tells it the answer with finish().
        bool waitsForAnswer = false;
        // The tips say why something failed under its title ("Update failed"): they read as an
        // alert named by their text, as every error does.
        bool tipsTellAnError = false;
        // A notice: keys already on their way as it opens (the rest of a burst, a key held down) do
        // not answer it; it takes only a key pressed once it has shown for kNoticeSettleMs, and
        // never a key's auto-repeat. Left as none, the alert is a notice when it opens by itself
        // (NoticeKeys: not synchronously in answer to a press); true or false says so for it.
        std::optional<bool> notice;
    };
    static constexpr int kNoticeSettleMs = NoticeKeys::kSettleMs;

    CustomAlertViewController();

    // Presents the alert as a sheet of `presentVC` (absent: the current screen). Without a screen
    // nothing is shown, no callback ever runs and the alert deletes itself.
    void showAlert(QWidget* presentVC, const Content& content);
    // Convenience: a fresh alert. Returns it while shown, else none.
    static CustomAlertViewController* show(QWidget* presentVC, const Content& content);

    void cancelAction();
    void confirmAction();
    // Escape and the window's close button answer like the way out the alert offers: the cancel
    // button's action, or the only button's action when there is no cancel button. An alert
    // answers once, however it is closed.
    void reject() override;
    // The answer to the request a waiting Confirm sent: none closes the alert; an error shows on the
    // alert as its alert line, and Confirm takes presses again.
    void finish(const std::optional<QString>& error);
    bool isWaiting() const;

    // The adjustable distances and widths as laid out.
    int iconTop() const { return m_iconTop; }
    int titleLabelTop() const { return m_titleLabelTop; }
    int tipsLabelTop() const { return m_tipsLabelTop; }
    int cancelBtnWidth() const { return m_cancelBtnWidth; }
    int confirmBtnWidth() const { return m_confirmBtnWidth; }
    QLabel* icon() const { return m_icon; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* tipsLabel() const { return m_tipsLabel; }
    QPushButton* cancelBtn() const { return m_cancelBtn; }
    QPushButton* confirmBtn() const { return m_confirmBtn; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateUI();
    void relayout();
    // The narrowest width up to `widest` at which `text` takes no more lines than at `widest`.
    static int balancedWidth(const QString& text, int widest, const QFont& font);
    Content m_content;
    QLabel* m_icon;
    QLabel* m_titleLabel;
    QLabel* m_tipsLabel;
    QPushButton* m_cancelBtn;
    QPushButton* m_confirmBtn;
    int m_iconTop = 20;
    int m_titleLabelTop = 12;
    int m_tipsLabelTop = 8;
    int m_cancelBtnWidth = 100;
    int m_confirmBtnWidth = 100;
    int m_width = 238;
    bool m_loaded = false;
    bool m_answered = false;
};
