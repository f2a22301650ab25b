#pragma once
#include <QDialog>
#include <QPixmap>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

// A dark, fixed-width (238) alert with an optional picture, a title, a content text (shown only with
// a picture) and Cancel / OK buttons. It sizes its own height from the measured texts; a button
// reports true (OK) or false (Cancel) through buttonCallBack and then dismisses the alert. The parts
// a layout leaves out stay hidden children, so the alert owns every part it made.
class PicTextAlertController : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 238;
    PicTextAlertController(const std::optional<QPixmap>& image, const QString& textTitle,
                           const std::optional<QString>& textContent, const std::optional<QString>& OKText,
                           const std::optional<QString>& CancelText, QWidget* parent = nullptr);

    std::function<void(bool)> buttonCallBack;

    QString okBtnTitle() const { return m_okBtnTitle; }
    QString cancelBtnTitle() const { return m_cancelBtnTitle; }
    QLabel* imageView() const { return m_imageView; }
    QLabel* titleTextLabel() const { return m_titleTextLabel; }
    QLabel* contentLabel() const { return m_contentLabel; }
    QPushButton* cancelBtn() const { return m_cancelBtn; }
    QPushButton* deleteButton() const { return m_deleteButton; }
    int titleHeight() const { return m_titleHeight; }
    int contentHeight() const { return m_contentHeight; }

    // Escape and the window's close button answer Cancel. Each showing answers once, however the
    // alert is closed.
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void viewDidLoad();
    void buttonAction(bool ok);
    bool m_hasImage = false;
    QLabel* m_imageView;
    QLabel* m_titleTextLabel;
    QLabel* m_contentLabel;
    QPushButton* m_cancelBtn;
    QPushButton* m_deleteButton;
    QString m_okBtnTitle = QStringLiteral("OK");
    QString m_cancelBtnTitle = QStringLiteral("Cancel");
    int m_titleHeight = 0;
    int m_contentHeight = 0;
    bool m_answered = false;
};
