#pragma once
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class Headset;
class QLabel;
class StateButton;

// Asks before a new voice-prompt language is installed on the Dialon headset: names the current
// and the new language and warns that a language pack will be downloaded and installed. Shown over
// the window on a dimming mask that an outside click does not close.
class DialonChangeLanguageView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 392;
    static constexpr int kHeight = 235;

    explicit DialonChangeLanguageView(QWidget* parent = nullptr);

    void setCurrentLanguage(const std::optional<QString>& language);
    void setNewLanguage(const std::optional<QString>& language);
    // Run after the dialog has closed, when the user confirms.
    std::function<void()> changeAction;

    void showOn(QWidget* host);
    QLabel* contentLabel() const { return m_contentLabel; }
    QLabel* currentLanguageLabel() const { return m_currentLanguageLabel; }
    QLabel* newLanguageLabel() const { return m_newLanguageLabel; }
    StateButton* changeButton() const { return m_changeButton; }
    StateButton* cancelButton() const { return m_cancelButton; }

    // Installing a language pack asks the same of the headset as a firmware update: enough battery,
    // no call and no music on its dongle. Only then the pack at `url` goes to the update engine;
    // a refusal is told in the standard alert on `host`.
    static void startLanguagePackUpdate(const std::shared_ptr<Headset>& headset, const QString& url,
                                        std::optional<qint64> fileLength, QWidget* host);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void handleChangeButton();
    void handleCancelButton();
    void setText(const QString& text, const QStringList& highlightTexts);

    QLabel* m_contentLabel;
    QLabel* m_currentLanguageLabel;
    QLabel* m_newLanguageLabel;
    StateButton* m_changeButton;
    StateButton* m_cancelButton;
};
