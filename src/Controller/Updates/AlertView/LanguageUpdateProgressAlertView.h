#pragma once
#include "Controller/Updates/AlertView/UpdateProgressSheet.h"

// Accompanies the installation of a voice-prompt language pack: one fixed reminder line, the
// percentage and bar; "Changed successfully" on success, after which it closes itself 3 s later.
// Every error closes it and raises the standard alert.
class LanguageUpdateProgressAlertView : public UpdateProgressSheet {
    Q_OBJECT
public:
    explicit LanguageUpdateProgressAlertView(QWidget* parent = nullptr);

protected:
    void resetFaces() override;
    void showProgressTips(const QString&) override {}
    void enterSuccess() override;
    void handleError(const QString& title, const QString& tips, bool dismissRequested) override;
};
