#pragma once
#include "Platform/SecretStore.h"

#include <QHash>
#include <mutex>

// The keyring of the tests: kept in memory. `setAvailable(false)` makes it behave like a machine
// without any keyring (every call fails with `unavailable`).
class InMemorySecretStore final : public Platform::SecretStore {
public:
    // The store every test program installs at start-up (tests/support/TestMain.cpp).
    static InMemorySecretStore& shared();

    Result read(const QString& key) override;
    Result write(const QString& key, const QString& value) override;
    Result remove(const QString& key) override;

    void setAvailable(bool available);
    // A keyring service that runs but refuses writes (no default collection, locked): `failed`.
    void setRefusesWrites(bool refuses);
    void clear();
    QHash<QString, QString> contents() const;

private:
    mutable std::mutex m_mutex;
    bool m_available = true;
    bool m_refusesWrites = false;
    QHash<QString, QString> m_values;
};
