#pragma once
#include <QWidget>
#include <functional>

// The sign-out confirmation (238 x 111) shown over the main window.
class LogoutView : public QWidget {
    Q_OBJECT
public:
    explicit LogoutView(QWidget* parent = nullptr);
    // Run when the user confirms signing out.
    std::function<void()> confirmAction;
};
