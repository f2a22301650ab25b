// The yardstick of the start-up benchmark: a plain Qt Widgets window with a label, which prints
// "shown" once it is on screen and quits.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>

namespace {
class Window : public QMainWindow {
public:
    explicit Window(QElapsedTimer& clock) : m_clock(clock) {}

protected:
    void showEvent(QShowEvent* event) override {
        QMainWindow::showEvent(event);
        if (m_reported) return;
        m_reported = true;
        std::printf("shown %lld\n", static_cast<long long>(m_clock.elapsed()));
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

private:
    QElapsedTimer& m_clock;
    bool m_reported = false;
};
} // namespace

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    Window window(clock);
    window.setCentralWidget(new QLabel(QStringLiteral("Tarvo Studio"), &window));
    window.resize(960, 640);
    window.show();
    return app.exec();
}
