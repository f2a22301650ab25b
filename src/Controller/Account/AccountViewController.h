#pragma once
#include <QWidget>
#include <functional>
// The account page: the signed-in user's record, products, feedback and services.
// Until this page is built it shows an empty page with its title.
class AccountViewController : public QWidget {
    Q_OBJECT
public:
    explicit AccountViewController(QWidget* parent = nullptr);
    // Run when a signed-out user asks to sign in from this page.
    std::function<void()> loginAction;
};
