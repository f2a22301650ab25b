// The backend tests choose their regions themselves: the region holder must not start its
// first-run guess over the internet, which would change the region under a running test.
#include "Platform/UserDefaults.h"
#include "common/GlobalVar.h"

#include <QUrl>
#include <gtest/gtest.h>

namespace {
class BackendTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const QUrl nowhere(QStringLiteral("http://127.0.0.1:1"));
        GlobalVar::setGeoIpServices(nowhere, nowhere);
        Platform::UserDefaults::standard().setValue(QStringLiteral("global.region"), QStringLiteral("1"));
        GlobalVar::shareInstance();
    }
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new BackendTestEnvironment);
} // namespace
