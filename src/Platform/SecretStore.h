#pragma once
#include <QString>

namespace Platform {

// The user's credential store (the system keyring). Only secrets go here; there is no plain-text
// fallback: when no keyring is reachable, writes fail and callers must say so. Calls are
// synchronous and may be made from any thread.
class SecretStore {
public:
    enum class Status { ok, notFound, unavailable, failed };
    struct Result {
        Status status = Status::failed;
        QString value;   // the secret, for a successful read
        QString detail;  // the store's own description of a failure (never holds the secret)
        bool ok() const { return status == Status::ok; }
    };

    virtual ~SecretStore() = default;
    virtual Result read(const QString& key) = 0;
    // Replaces any earlier value of `key`.
    virtual Result write(const QString& key, const QString& value) = 0;
    // Removing a missing key is a success.
    virtual Result remove(const QString& key) = 0;

    // The process-wide store: the system keyring unless another was installed.
    static SecretStore& instance();
    // Installs another store (tests: an in-memory one); nullptr restores the keyring. Not owned.
    static void setInstance(SecretStore* store);
};

} // namespace Platform
