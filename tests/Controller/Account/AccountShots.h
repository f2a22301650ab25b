#pragma once
// Screenshots of the account centre for review, saved under the build folder.
#include "support/AnimationWait.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#ifndef TARVO_ACCOUNT_SHOTS_DIR
#define TARVO_ACCOUNT_SHOTS_DIR "account-shots"
#endif

inline void saveShot(QWidget* widget, const QString& name) {
    const QString dir = QStringLiteral(TARVO_ACCOUNT_SHOTS_DIR);
    QDir().mkpath(dir);
    TestUtil::waitForAnimations();  // popups fade in
    EXPECT_TRUE(widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
}
