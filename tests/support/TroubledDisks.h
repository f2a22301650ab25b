#pragma once
// Disks that misbehave as a user's may: one that fills up (a small tmpfs) and one that stops
// answering (a file system of this process's own, through FUSE, that stops taking requests). Both
// need the right to mount (root, or CAP_SYS_ADMIN); without it `reason` says why there is none.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A tmpfs of `kilobytes` at `folder`, unmounted at the end.
class SmallTmpfs {
public:
    SmallTmpfs(const QString& folder, int kilobytes) : m_folder(folder) {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0700";
        if (::mount("tarvo-small", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
            reason = QStringLiteral("cannot mount a tmpfs here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~SmallTmpfs() {
        if (m_mounted) ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
        QDir().rmdir(m_folder);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;
    bool mounted() const { return m_mounted; }
    QString reason;

private:
    QString m_folder;
    bool m_mounted = false;
};

// A file system at `folder` holding one empty file, "log", served by a thread of this process, whose
// writes stop being answered once the file `stallWhen` exists, as a network file system's do when
// its server has gone: a write waits for an answer that does not come, and ends only when the
// writer is ended (the wait interrupted by a fatal signal is answered "interrupted", as a file system
// that heeds interrupts answers). Everything else is still answered. The stall lasts until this
// object ends it (at its end: the connection is cut and the mount let go), never by itself.
class StallingFileSystem {
public:
    StallingFileSystem(const QString& folder, const QString& stallWhen) : m_folder(folder), m_stallWhen(QFile::encodeName(stallWhen)) {
        QDir().mkpath(folder);
        m_fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (m_fuse < 0) {
            reason = QStringLiteral("no /dev/fuse: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        const QByteArray options = "fd=" + QByteArray::number(m_fuse) + ",rootmode=40000,user_id=" + QByteArray::number(::getuid()) +
                                   ",group_id=" + QByteArray::number(::getgid());
        if (::mount("tarvo-stalling", QFile::encodeName(folder).constData(), "fuse", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
            reason = QStringLiteral("cannot mount a FUSE file system here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            ::close(m_fuse);
            m_fuse = -1;
            return;
        }
        m_mounted = true;
        m_stop = ::eventfd(0, EFD_CLOEXEC);
        m_thread = std::thread([this] { serve(); });
    }
    ~StallingFileSystem() {
        if (m_thread.joinable()) {
            ::eventfd_write(m_stop, 1);
            m_thread.join();
        }
        if (m_mounted) ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
        if (m_fuse >= 0) ::close(m_fuse); // cuts the connection: whatever still waits is answered with an error
        if (m_stop >= 0) ::close(m_stop);
        QDir().rmdir(m_folder);
    }
    StallingFileSystem(const StallingFileSystem&) = delete;
    StallingFileSystem& operator=(const StallingFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    QString file() const { return m_folder + QStringLiteral("/log"); }
    // True once a request came that it left unanswered.
    bool stalled() const { return m_stalled.load(); }
    QString reason;

private:
    static constexpr uint64_t kRoot = 1;
    static constexpr uint64_t kFile = 2;

    void reply(uint64_t unique, int error, const void* body = nullptr, size_t size = 0) {
        fuse_out_header out{};
        out.len = static_cast<uint32_t>(sizeof out + (error == 0 ? size : 0));
        out.error = -error;
        out.unique = unique;
        std::vector<char> bytes(reinterpret_cast<const char*>(&out), reinterpret_cast<const char*>(&out) + sizeof out);
        if (error == 0 && size > 0) bytes.insert(bytes.end(), static_cast<const char*>(body), static_cast<const char*>(body) + size);
        [[maybe_unused]] const ssize_t n = ::write(m_fuse, bytes.data(), bytes.size());
    }
    fuse_attr attributes(uint64_t node) const {
        fuse_attr a{};
        a.ino = node;
        a.mode = node == kRoot ? (S_IFDIR | 0700) : (S_IFREG | 0600);
        a.nlink = node == kRoot ? 2 : 1;
        a.size = node == kRoot ? 0 : m_size;
        a.uid = ::getuid();
        a.gid = ::getgid();
        a.blksize = 4096;
        return a;
    }

    void serve() {
        std::vector<char> buffer(FUSE_MIN_READ_BUFFER + 256 * 1024);
        for (;;) {
            pollfd polled[2] = {{m_stop, POLLIN, 0}, {m_fuse, POLLIN, 0}};
            if (::poll(polled, 2, -1) < 0) continue;
            if (polled[0].revents) return;
            const ssize_t n = ::read(m_fuse, buffer.data(), buffer.size());
            if (n < static_cast<ssize_t>(sizeof(fuse_in_header))) {
                if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT)) continue;
                return; // unmounted
            }
            const auto* in = reinterpret_cast<const fuse_in_header*>(buffer.data());
            const char* body = buffer.data() + sizeof(fuse_in_header);
            handle(*in, body);
        }
    }

    void handle(const fuse_in_header& in, const char* body) {
        switch (in.opcode) {
        case FUSE_INIT: {
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            out.minor = FUSE_KERNEL_MINOR_VERSION;
            out.max_readahead = 0;
            out.max_background = 16;
            out.congestion_threshold = 12;
            out.max_write = 128 * 1024;
            out.time_gran = 1;
            reply(in.unique, 0, &out, sizeof out);
            return;
        }
        case FUSE_LOOKUP: {
            if (in.nodeid != kRoot || std::strcmp(body, "log") != 0) return reply(in.unique, ENOENT);
            fuse_entry_out out{};
            out.nodeid = kFile;
            out.attr = attributes(kFile);
            reply(in.unique, 0, &out, sizeof out);
            return;
        }
        case FUSE_GETATTR:
        case FUSE_SETATTR: {
            if (in.opcode == FUSE_SETATTR) {
                const auto* set = reinterpret_cast<const fuse_setattr_in*>(body);
                if (set->valid & FATTR_SIZE) m_size = set->size;
            }
            fuse_attr_out out{};
            out.attr = attributes(in.nodeid);
            reply(in.unique, 0, &out, sizeof out);
            return;
        }
        case FUSE_OPEN:
        case FUSE_OPENDIR: {
            fuse_open_out out{};
            out.fh = in.nodeid;
            out.open_flags = in.opcode == FUSE_OPEN ? FOPEN_DIRECT_IO : 0;
            reply(in.unique, 0, &out, sizeof out);
            return;
        }
        case FUSE_WRITE: {
            if (::access(m_stallWhen.constData(), F_OK) == 0) {
                // Taken, and never answered: the disk has stopped answering.
                m_held.push_back(in.unique);
                m_stalled = true;
                return;
            }
            const auto* write = reinterpret_cast<const fuse_write_in*>(body);
            m_size = std::max<uint64_t>(m_size, write->offset + write->size);
            fuse_write_out out{};
            out.size = write->size;
            reply(in.unique, 0, &out, sizeof out);
            return;
        }
        case FUSE_STATFS: {
            fuse_statfs_out out{};
            out.st.bsize = 4096;
            out.st.frsize = 4096;
            out.st.namelen = 255;
            out.st.blocks = out.st.bfree = out.st.bavail = 1 << 20;
            reply(in.unique, 0, &out, sizeof out);
            return;
        }
        case FUSE_FLUSH:
        case FUSE_RELEASE:
        case FUSE_RELEASEDIR:
        case FUSE_FSYNC:
        case FUSE_ACCESS:
            reply(in.unique, 0);
            return;
        case FUSE_INTERRUPT: {
            const uint64_t interrupted = reinterpret_cast<const fuse_interrupt_in*>(body)->unique;
            if (const auto it = std::find(m_held.begin(), m_held.end(), interrupted); it != m_held.end()) {
                m_held.erase(it);
                reply(interrupted, EINTR);
            }
            return;
        }
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
            return; // answered by nobody
        default:
            reply(in.unique, ENOSYS);
            return;
        }
    }

    QString m_folder;
    QByteArray m_stallWhen;
    int m_fuse = -1;
    int m_stop = -1;
    bool m_mounted = false;
    uint64_t m_size = 0;
    std::vector<uint64_t> m_held; // writes taken and not answered
    std::atomic<bool> m_stalled{false};
    std::thread m_thread;
};
