// The main of every test program: a private temporary home for the XDG folders and the user
// defaults, so tests never touch the real user's files, then the Qt application and GoogleTest.
#include "Platform/UserDefaults.h"
#include "common/GlobalVar.h"
#include "support/InMemorySecretStore.h"

#include <QDir>
#include <QUrl>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#ifdef TARVO_TEST_WITH_WIDGETS
#include "common/View/InputAwareApplication.h"
using TestApplication = InputAwareApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {

// Tests that record a run log take the program's standard streams into it, and with them what
// GoogleTest prints of a failing check. This listener also writes every failed check to the
// standard error the program was started with, so a failure is always seen where ctest reads.
class FailuresToStartingStream : public ::testing::EmptyTestEventListener {
public:
    explicit FailuresToStartingStream(int fd) : m_fd(fd) {}
    // The test's name is kept as it starts: GoogleTest holds its own lock while it reports a result.
    void OnTestStart(const ::testing::TestInfo& test) override {
        m_test = std::string(test.test_suite_name()) + "." + test.name() + " ";
    }
    void OnTestEnd(const ::testing::TestInfo&) override { m_test.clear(); }
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (!result.failed() || m_fd < 0) return;
        std::string text = "[ failure ] " + m_test;
        text += std::string(result.file_name() ? result.file_name() : "?") + ":" + std::to_string(result.line_number())
            + "\n" + result.message() + "\n";
        const char* data = text.data();
        size_t left = text.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, data, left);
            if (n <= 0) break;
            data += n;
            left -= size_t(n);
        }
    }

private:
    int m_fd;
    std::string m_test;
};

} // namespace

int main(int argc, char** argv) {
    const int startingStderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/tarvo-test-XXXXXX"));
    if (!root.isValid()) return 2;
    const QByteArray base = root.path().toUtf8();
    qputenv("TARVO_TEST_ROOT", base);
    qputenv("XDG_CONFIG_HOME", base + "/config");
    qputenv("XDG_STATE_HOME", base + "/state");
    qputenv("XDG_CACHE_HOME", base + "/cache");
    qputenv("XDG_DATA_HOME", base + "/data");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    Platform::UserDefaults::resetStandard(root.path() + QStringLiteral("/config/Tarvo/Tarvo Studio.conf"));
    // Never the user's real keyring.
    Platform::SecretStore::setInstance(&InMemorySecretStore::shared());
    // Never the internet: the first-run region guess asks a closed local port unless a test
    // points it at its own fixture.
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:1"));
    GlobalVar::setGeoIpServices(nowhere, nowhere);

    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailuresToStartingStream(startingStderr));
    return RUN_ALL_TESTS();
}
