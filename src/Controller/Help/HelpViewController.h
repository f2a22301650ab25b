#pragma once
#include "Components/Languageable.h"

#include <QJsonValue>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QVariantAnimation;

// The About section: the product's name and version.
class AboutView : public QWidget, public Languageable {
    Q_OBJECT
public:
    explicit AboutView(QWidget* parent = nullptr);
    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* nameLabel() const { return m_nameLabel; }
    QLabel* versionLabel() const { return m_versionLabel; }
    QPushButton* aboutButton() const { return m_aboutButton; }
    void languageChanged(const LanguageType& type) override;
    // "Version: 1.0.0", with the build number of test builds.
    static QString versionText();

private:
    QLabel* m_titleLabel;
    QLabel* m_nameLabel;
    QLabel* m_versionLabel;
    QPushButton* m_aboutButton;
};

// The Terms section: links to the user agreement and the privacy policy.
class TermsView : public QWidget {
    Q_OBJECT
public:
    explicit TermsView(QWidget* parent = nullptr);
    QPushButton* more1Label() const { return m_more1; }
    QPushButton* more2Label() const { return m_more2; }
    std::function<void()> userAgreementAction;
    std::function<void()> privacyPolicyAction;

private:
    QPushButton* m_more1;
    QPushButton* m_more2;
};

// The questions section: three rows that expand and collapse independently, and "Learn more". An
// open row is its question's height + 32 + its answer's height, with 16 below it; a closed one its
// question's height + 8, with nothing below. A row moves to its new height over 0.25 s, easing in
// and out.
class QAView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 3;
    explicit QAView(QWidget* parent = nullptr);
    QPushButton* openButton(int row) const { return m_rows[row].button; }
    QLabel* question(int row) const { return m_rows[row].question; }
    QLabel* answer(int row) const { return m_rows[row].answer; }
    bool isOpen(int row) const { return m_rows[row].open; }
    // The row's height and the spacing below it, as they are when the row's move has ended.
    int rowHeight(int row) const { return m_rows[row].height; }
    int rowBottom(int row) const { return m_rows[row].bottom; }
    // The row as shown, and the space shown below it.
    QWidget* rowBox(int row) const { return m_rows[row].box; }
    QWidget* rowBottomSpace(int row) const { return m_rows[row].gap; }
    QVariantAnimation* rowAnimation(int row) const { return m_rows[row].animation; }
    QPushButton* learnMoreLab() const { return m_learnMore; }
    qreal textWidth = 380;
    std::function<void()> learnMoreAction;
    void openButtonTapped(int row);

private:
    struct Row {
        QWidget* box = nullptr;
        QWidget* gap = nullptr;
        QPushButton* button = nullptr;
        QLabel* question = nullptr;
        QLabel* answer = nullptr;
        QVariantAnimation* animation = nullptr;
        QString questionKey;
        QString answerKey;
        bool open = true;
        int height = 0;
        int bottom = 0;
        int fromHeight = 0;
        int fromBottom = 0;
    };
    // Shows the row `progress` (0 to 1) of the way from where its move started to where it ends.
    void showRowAt(int row, qreal progress);
    Row m_rows[kRows];
    QPushButton* m_learnMore;
};

// The help page (sidebar row 4).
class HelpViewController : public QWidget, public Languageable {
    Q_OBJECT
public:
    // The backend's description of a document page; all three keys are required.
    struct SysArticle {
        QString name;
        QString url;
        double longUpdateTime = 0;
        static std::optional<SysArticle> fromJson(const QJsonValue& value, QString* error);
        QJsonValue toJson() const;
    };
    struct FaqResult {
        QString url;
        double longUpdateTime = 0;
        static std::optional<FaqResult> fromJson(const QJsonValue& value, QString* error);
        QJsonValue toJson() const;
    };

    explicit HelpViewController(QWidget* parent = nullptr);
    QScrollArea* scrollView() const { return m_scrollView; }
    AboutView* aboutView() const { return m_aboutView; }
    TermsView* termsView() const { return m_termsView; }
    QAView* qaView() const { return m_qaView; }
    void languageChanged(const LanguageType& type) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setupViews();
    // Each asks where to go and opens it, one request at a time for `button`, the link pressed.
    void networkForArticle(const QString& type, QAbstractButton* button);
    void networkForFAQUrl(QAbstractButton* button);

    QScrollArea* m_scrollView;
    AboutView* m_aboutView;
    TermsView* m_termsView;
    QAView* m_qaView;
};
