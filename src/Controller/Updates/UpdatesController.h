#pragma once
#include <QWidget>
#include <functional>
// The Software Updates page: every updatable item with its versions.
// Until this page is built it shows an empty page with its title.
class UpdatesController : public QWidget {
    Q_OBJECT
public:
    explicit UpdatesController(QWidget* parent = nullptr);
    // Asks the backend for every item's latest version; `completion` runs once on the main thread,
    // at the latest 10 s after the start, also when checks fail.
    void checkAllDeviceUpdate(std::function<void()> completion);
    // Reloads the list of items and their versions.
    void reloadTable();
};
