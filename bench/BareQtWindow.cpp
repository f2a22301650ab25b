// The yardstick of the start-up benchmark: a plain Qt Widgets window with a label, which prints
// "shown" once it is on screen and "painted" once its content has been painted, then quits; with
// "--measure-idle <s>" it waits that long after the paint and prints its resident memory first.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {
class Window : public QMainWindow {
public:
    Window(QElapsedTimer& clock, int idleSeconds) : m_clock(clock), m_idleSeconds(idleSeconds) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            // After the paint event has been handled and the frame flushed.
            QTimer::singleShot(0, qApp, [this] {
                std::printf("painted %lld\n", static_cast<long long>(m_clock.elapsed()));
                std::fflush(stdout);
                if (m_idleSeconds < 0) {
                    QCoreApplication::quit();
                    return;
                }
                QTimer::singleShot(m_idleSeconds * 1000, qApp, [] {
                    QFile f(QStringLiteral("/proc/self/statm"));
                    long kB = -1;
                    if (f.open(QIODevice::ReadOnly)) {
                        const QList<QByteArray> fields = f.readAll().split(' ');
                        if (fields.size() > 1) kB = fields[1].toLong() * (::sysconf(_SC_PAGESIZE) / 1024);
                    }
                    std::printf("rss_kB %ld\n", kB);
                    std::fflush(stdout);
                    QCoreApplication::quit();
                });
            });
        }
        return QMainWindow::eventFilter(watched, event);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QMainWindow::showEvent(event);
        if (m_reported) return;
        m_reported = true;
        std::printf("shown %lld\n", static_cast<long long>(m_clock.elapsed()));
        std::fflush(stdout);
    }

private:
    QElapsedTimer& m_clock;
    int m_idleSeconds = -1;
    bool m_reported = false;
    bool m_painted = false;
};
} // namespace

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--measure-idle"));
    Window window(clock, at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : -1);
    auto* label = new QLabel(QStringLiteral("Tarvo Studio"), &window);
    label->installEventFilter(&window);
    window.setCentralWidget(label);
    window.resize(960, 640);
    window.show();
    return app.exec();
}
