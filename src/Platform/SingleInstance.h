#pragma once
#include <QObject>
#include <QString>

class QLocalServer;

namespace Platform {

// One running application per user session. The first start listens on a local socket; a later
// start connects, asks it to come to the front and learns that it must exit.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `name`: a socket name or an absolute path; empty: the user's runtime folder (or the
    // application's state folder when there is none).
    explicit SingleInstance(QString name = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the running application; false when another one answered (it has
    // been asked to come to the front).
    bool becomePrimary();
    const QString& name() const { return m_name; }
    static QString defaultName();

signals:
    // A later start asked this application to come to the front.
    void activationRequested();

private:
    QString m_name;
    QLocalServer* m_server = nullptr;
};

} // namespace Platform
