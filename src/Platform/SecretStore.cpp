/*
 * Returns the installed store when there is one, otherwise a keyring store that is built on first
 * use and never deleted, so static destruction cannot end it.
 */
#include "Platform/SecretStore.h"

#include "Config/BuildInfo.h"
#include "Platform/KeychainSecretStore.h"

#include <atomic>
#include <mutex>

namespace Platform {
namespace {
std::atomic<SecretStore*> g_installed{nullptr};
}

SecretStore& SecretStore::instance() {
    if (SecretStore* s = g_installed.load()) return *s;
    static KeychainSecretStore* keychain = new KeychainSecretStore(QString::fromUtf8(BuildInfo::kBundleId));
    return *keychain;
}

void SecretStore::setInstance(SecretStore* store) { g_installed.store(store); }

} // namespace Platform
