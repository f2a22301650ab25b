#pragma once
// Drives the standard alert the way a user does, for controls that ask their owner to confirm a
// change (switches, connect buttons): the owner's hook shows an alert, the user answers it.
#include "common/ViewController/CustomAlertViewController.h"

#include <QPointer>
#include <QTest>
#include <functional>

struct AlertDriver {
    QPointer<CustomAlertViewController> alert;

    // A confirmation hook showing a two-button alert over `host`: its cancel answers false, its
    // confirm button true.
    std::function<void(std::function<void(bool)>)> confirmationHook(QWidget* host, const QString& title, const QString& confirm) {
        return [this, host, title, confirm](std::function<void(bool)> done) {
            CustomAlertViewController::Content content;
            content.title = title;
            content.conformBtnTitle = confirm;
            content.cancelBtnCallback = [done] { done(false); };
            content.conformBtnCallback = [done] { done(true); };
            alert = CustomAlertViewController::show(host, content);
        };
    }

    // Escape typed into the alert (to its focused control, else the alert), or its window closed.
    void dismiss(bool byWindowClose) {
        if (!alert) return;
        if (byWindowClose) {
            alert->close();
            return;
        }
        QWidget* target = alert->focusWidget() ? alert->focusWidget() : alert.data();
        QTest::keyClick(target, Qt::Key_Escape);
    }
};
