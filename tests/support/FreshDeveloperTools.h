#pragma once
#include "DeviceCenter/Developer/DeveloperAlert.h"
#include "DeviceCenter/Developer/UpdateDebugManager.h"

#include <QApplication>
#include <QString>
#include <QWidget>

// The developer tools as a new run finds them, reached through what the application offers.

// Deletes the developer window's controller, which otherwise lives for the run: its next use makes
// (and loads) a new one. Only the shared controller exists, so any found is it.
inline void dropDeveloperWindowController() {
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* controller = qobject_cast<DeveloperAlert*>(widget)) {
            delete controller;   // takes its children out of the list just read: look no further
            return;
        }
    }
}

// The loop-test recorder back to its first values: 10 cycles typed, the test off, no results and
// nobody listening.
inline void resetLoopTestRecorder() {
    UpdateDebugManager& recorder = UpdateDebugManager::share();
    recorder.resultListChange = nullptr;
    recorder.startTesttingChange = nullptr;
    recorder.setIsStartTestting(false);
    recorder.controlTextDidChange(QStringLiteral("10"));
    recorder.totalCount = 10;
    recorder.updateCount = 1;
    recorder.resultList.clear();
}
