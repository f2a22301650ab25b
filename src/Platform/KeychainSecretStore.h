#pragma once
#include "Platform/SecretStore.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace Platform {

// The system keyring (Secret Service or KWallet) through QtKeychain, never with its insecure
// fallback. QtKeychain's jobs are asynchronous; they run on a private worker thread with its own
// event loop, so a caller on any thread (the main one included) can wait for the answer without a
// nested event loop. Values read or written are cached, so a request reading the token does not
// cost a D-Bus round trip each time.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service);
    ~KeychainSecretStore() override;

    Result read(const QString& key) override;
    Result write(const QString& key, const QString& value) override;
    Result remove(const QString& key) override;

private:
    struct Worker;
    QString m_service;
    std::unique_ptr<Worker> m_worker;
    std::mutex m_cacheMutex;
    // key -> value (absent: known to be missing)
    std::map<QString, std::optional<QString>> m_cache;
};

} // namespace Platform
