#include "AppDelegate/CommandLine.h"

#include "Config/BuildInfo.h"
#include "Stability/LogRedaction.h"
#include "Stability/PrintedOutput.h"

#include <QEvent>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <climits>
#include <poll.h>
#include <unistd.h>

namespace CommandLine {

namespace {

constexpr const char* kUsage =
    "Usage: tarvo-studio [-geometry <geometry>]\n"
    "       tarvo-studio [--help | --version]\n"
    "\n"
    "Tarvo Studio shows the connected Kivo470 and Kivo480 USB dongles and the Parlon2,\n"
    "Parlon3 and Dialon headsets behind them, changes their settings, pairs headsets\n"
    "with a dongle and updates their firmware and voice-prompt language packs.\n"
    "\n"
    "Started without an option it opens its window in the graphical session (X11 or\n"
    "Wayland); a second start brings the running window to the front.\n"
    "\n"
    "Options:\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "  -geometry <geometry>\n"
    "             open the window at that size (and place): <geometry> is\n"
    "             <width>x<height>[{+-}<x>{+-}<y>], where \"-\" counts from the\n"
    "             right or the bottom edge of the screen\n"
    "\n"
    "Qt takes its own options, such as -platform <name> and -display <display>;\n"
    "any other argument is ignored. See tarvo-studio(1).\n";

} // namespace

std::optional<int> answerInformationOptions(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!arg) continue;
        const bool help = std::strcmp(arg, "--help") == 0;
        if (!help && std::strcmp(arg, "--version") != 0) continue;
        // A pipe whose reader has gone refuses the write (said below) instead of ending the process.
        PrintedOutput::ignoreBrokenPipes();
        if (help) {
            std::fputs(kUsage, stdout);
        } else {
            std::printf("Tarvo Studio %s (build %s)\n", BuildInfo::kShortVersion, BuildInfo::kBuildNumber);
        }
        // A full device or a closed pipe: said where the program was started, and status 1.
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
        const int error = errno;
        std::fprintf(stderr, "tarvo-studio: the answer could not be written to standard output: %s\n", std::strerror(error));
        return 1;
    }
    return std::nullopt;
}

std::optional<WindowGeometry> WindowGeometry::parse(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^=?(?:(\\d+)[xX](\\d+))?(?:([+-])(\\d+)([+-])(\\d+))?$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch() || text.trimmed().remove(QLatin1Char('=')).isEmpty()) return std::nullopt;
    WindowGeometry geometry;
    bool ok = true;
    const auto number = [&match, &ok](int group) {
        bool read = false;
        const int value = match.captured(group).toInt(&read);
        ok = ok && read && value <= 1000000;
        return value;
    };
    if (match.hasCaptured(1)) {
        geometry.width = number(1);
        geometry.height = number(2);
    }
    if (match.hasCaptured(3)) {
        geometry.fromRight = match.captured(3) == QLatin1String("-");
        geometry.x = number(4);
        geometry.fromBottom = match.captured(5) == QLatin1String("-");
        geometry.y = number(6);
    }
    if (!ok) return std::nullopt;
    return geometry;
}

namespace {
QString refusalShowing(const QString& shown) {
    return QStringLiteral("-geometry %1 is not <width>x<height>+<x>+<y>: the window opens at its own size").arg(shown);
}
} // namespace

QString WindowGeometry::refusal(const QString& text) { return refusalShowing(QLatin1Char('"') + text + QLatin1Char('"')); }

QString WindowGeometry::refusalForLog(const QString& text) { return refusalShowing(LogRedaction::textShape(text)); }

void sayWhereStarted(const char* program, const QString& line) {
    const QByteArray bytes = QByteArray(program) + ": " + line.toLocal8Bit() + '\n';
    const int fd = PrintedOutput::originalStream(STDERR_FILENO);
    // A terminal held (Ctrl-S) or a pipe nobody reads does not hold the start: a quarter of a second
    // for each piece the stream takes, then the rest is left unsaid.
    constexpr int kWaitMs = 250;
    qsizetype done = 0;
    while (done < bytes.size()) {
        pollfd ready{fd, POLLOUT, 0};
        const int polled = ::poll(&ready, 1, kWaitMs);
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0 || !(ready.revents & POLLOUT)) return;
        const ssize_t n = ::write(fd, bytes.constData() + done, std::min<size_t>(static_cast<size_t>(bytes.size() - done), PIPE_BUF));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // nowhere to say it
        done += n;
    }
}

void sayWhenNoGeometry(const char* program, const QString& text) {
    if (!text.isEmpty() && !WindowGeometry::parse(text)) sayWhereStarted(program, WindowGeometry::refusal(text));
}

namespace {

// Where the top left of a frame `frame` big goes on the screen `area` for `geometry`'s place;
// `current` where it stands now (the part of the place not given).
QPoint framePlace(const WindowGeometry& geometry, const QSize& frame, const QRect& area, QPoint current) {
    if (geometry.x) current.setX(geometry.fromRight ? area.x() + area.width() - frame.width() - *geometry.x : area.x() + *geometry.x);
    if (geometry.y) current.setY(geometry.fromBottom ? area.y() + area.height() - frame.height() - *geometry.y : area.y() + *geometry.y);
    return current;
}

QRect screenArea(const QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(QPoint(0, 0), window.size());
}

// A place counted from the right or the bottom edge is the frame's, whose size the desktop says
// only once it has framed the window: then the window is placed again, once, so that its frame
// (not its client area) keeps that distance to the edge.
class FrameEdgePlacement : public QObject {
public:
    FrameEdgePlacement(QWidget& window, const WindowGeometry& geometry) : QObject(&window), m_window(window), m_geometry(geometry) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched != &m_window || m_placing || (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize)) return false;
        if (!m_window.isVisible() || m_window.frameGeometry().size() == m_window.size()) return false;
        // Not from inside the desktop's show, move or resize handling.
        m_placing = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_window.move(framePlace(m_geometry, m_window.frameGeometry().size(), screenArea(m_window), m_window.pos()));
                deleteLater();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QWidget& m_window;
    const WindowGeometry m_geometry;
    bool m_placing = false;
};

} // namespace

void WindowGeometry::applyTo(QWidget& window) const {
    QSize size = window.size();
    if (width >= 0) size.setWidth(std::clamp(width, window.minimumWidth(), window.maximumWidth()));
    if (height >= 0) size.setHeight(std::clamp(height, window.minimumHeight(), window.maximumHeight()));
    window.resize(size);
    if (!x && !y) return;
    // The place is the frame's, as X11 places windows (a top-level widget's position is its
    // frame's). Before the window is framed its frame is its client area.
    const QSize frame = size + (window.frameGeometry().size() - window.geometry().size());
    window.move(framePlace(*this, frame, screenArea(window), window.pos()));
    const bool frameUnknown = !window.isVisible() || frame == size;
    if ((fromRight || fromBottom) && frameUnknown) new FrameEdgePlacement(window, *this);
}

QString takeWindowGeometry(int& argc, char* argv[]) {
    QString geometry;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool named = arg && (std::strcmp(arg, "-geometry") == 0 || std::strcmp(arg, "--geometry") == 0 ||
                                   std::strcmp(arg, "-qwindowgeometry") == 0 || std::strcmp(arg, "--qwindowgeometry") == 0);
        if (named && i + 1 < argc) {
            geometry = QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        argv[kept++] = argv[i];
    }
    for (int i = kept; i < argc; ++i) argv[i] = nullptr;
    argc = kept;
    return geometry;
}

} // namespace CommandLine
