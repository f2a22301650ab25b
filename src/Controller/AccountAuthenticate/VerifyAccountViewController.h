#pragma once
#include <QWidget>
#include <functional>

// The sign-up account check, shown as a popup over the main window.
class VerifyAccountViewController : public QWidget {
    Q_OBJECT
public:
    explicit VerifyAccountViewController(QWidget* parent = nullptr);

};
