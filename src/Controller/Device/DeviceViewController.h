#pragma once
#include <QWidget>

// The devices page: one tile per connected dongle and headset.
// Until this page is built it shows an empty page with its title.
class DeviceViewController : public QWidget {
    Q_OBJECT
public:
    explicit DeviceViewController(QWidget* parent = nullptr);

};
