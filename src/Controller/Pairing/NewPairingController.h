#pragma once
#include <QWidget>

// The pairing page: one card per dongle and connected headset.
// Until this page is built it shows an empty page with its title.
class NewPairingController : public QWidget {
    Q_OBJECT
public:
    explicit NewPairingController(QWidget* parent = nullptr);

};
