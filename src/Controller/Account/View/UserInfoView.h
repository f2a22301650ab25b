#pragma once
#include "Components/Languageable.h"
#include "Controller/AccountAuthenticate/Model/User.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

// The signed-in user's card: e-mail, phone, gender, birthday and district in a bordered box of
// five rows, with an "Edit" link. Shows what it is given; asks nothing of the backend.
class UserInfoView : public QWidget, public Languageable {
    Q_OBJECT
public:
    explicit UserInfoView(QWidget* parent = nullptr);

    QLabel* titleLabel = nullptr;
    QWidget* itemsView = nullptr;
    QList<QLabel*> textLabels;
    QList<QLabel*> valueLabels;
    QPushButton* editButton = nullptr;
    std::function<void()> editAction;

    const std::optional<User>& user() const { return m_user; }
    // Every assignment rewrites the five values.
    void setUser(const std::optional<User>& user);

    // The value of a row as text, without the break hints that let long values wrap.
    QString valueText(int row) const;

    static QStringList items();
    // The district as shown: the user's own country or region (the selected region when the record
    // names none), replaced by province and city when both are known.
    static QString districtText(const std::optional<User>& user);

    void editButtonTpped();
    void languageChanged(const LanguageType& type) override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setupViews();
    void placeChildren();
    void updateEditTitle();
    std::optional<User> m_user;
};
