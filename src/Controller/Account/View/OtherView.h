#pragma once
#include "Components/Languageable.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

// The other-services box: feedback, surveys with prizes and, while the backend names an address
// for the region, customer support. Each entry only runs its action.
class OtherView : public QWidget, public Languageable {
    Q_OBJECT
public:
    explicit OtherView(QWidget* parent = nullptr);

    QWidget* salesforceBox = nullptr;
    QWidget* bottomLineBox = nullptr;
    QPushButton* feedbackButton = nullptr;
    QPushButton* surveysButton = nullptr;
    QPushButton* customerSupportButton = nullptr;
    std::function<void()> feedbackAction;
    std::function<void()> sruveysWithPeizesAction;
    std::function<void()> customerSupportAction;

    void feedbackTapped();
    void sruveysWithPeizesTapped();
    void customerSupportTapped();
    void languageChanged(const LanguageType& type) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* entry(const QString& icon, const QString& key, QPushButton** button);
    void retitle();
    QLabel* m_title = nullptr;
};
