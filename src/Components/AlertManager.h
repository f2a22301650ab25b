#pragma once
#include <QString>

// Shows a one-line message in a floating window of its own for 2 seconds.
class AlertManager {
public:
    static AlertManager& shared();
    void showAlert(const QString& message);

private:
    AlertManager() = default;
};
