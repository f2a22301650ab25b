#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

class NotificationManager;
class SoftwareUpdateManager;
class TVOTAManager;
class UpdateNotification;

// What the tests reach inside the application's shared objects: the fresh state a case starts
// from, and values a case chooses instead of the build's. The classes name this their friend; none
// of it is part of the application.
struct TestAccess {
    // No update running, no screens' or loop test's hooks, no timers, nothing of the last update.
    // No update may be under way in a device's engine.
    static void reset(TVOTAManager& manager);
    // Idle, no screens' hooks or installer opener, no waiting package; the build's running version
    // and signing key.
    static void reset(SoftwareUpdateManager& manager);
    static void setRunningVersion(SoftwareUpdateManager& manager, const QString& version);
    // The key packages must be signed with, instead of the build's.
    static void setSigningKey(SoftwareUpdateManager& manager, const QByteArray& armouredKey);

    // A new run: neither kind of update notification raised yet, the permission asked of the desktop.
    static void reset(UpdateNotification& notification);
    // Where the permission question goes instead of the desktop (nullptr: the desktop).
    static void setAuthorizer(UpdateNotification& notification, std::function<void(std::function<void(bool)>)> authorizer);
    // Where notifications go instead of the desktop, which then counts as allowing them (nullptr:
    // the desktop).
    static void setSink(NotificationManager& manager, std::function<void(const QString& title, const QString& text)> sink);

    // The session or the system bus at `address` (a private bus daemon's); empty: the user's bus.
    static void setSessionBusAddress(const QString& address);
    static void setSystemBusAddress(const QString& address);

    // Runs on the thread that gathers a download before each piece is stored, with the bytes
    // stored so far (nullptr: nothing runs).
    static std::function<void(qint64 stored)>& firmwareGatherProbe();
    // Runs on the worker thread that shrinks pictures for upload before it reads them (widget tests
    // only: TestAccessUi.cpp).
    static std::function<void()>& uploadWorkerProbe();

    // Drops the shared device cache: the next DeviceCache::shared() loads again from the standard
    // user defaults, as at a restart.
    static void dropSharedDeviceCache();
    // Drops the region holder: the next GlobalVar::shareInstance() runs the start-up steps again.
    // Replies still in flight belong to the old holder, deleted on the main queue.
    static void dropSharedGlobalVar();
};
