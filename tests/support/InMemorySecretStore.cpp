/*
 * Keeps secrets in a hash in memory and answers with the statuses a keyring would give. Two
 * switches, availability and refusal of writes, decide whether a call reaches the hash. One mutex
 * guards the switches and the values, so calls may come from several threads.
 */
#include "support/InMemorySecretStore.h"

namespace {
const char* const kUnavailable = "No keyring service available";
}

InMemorySecretStore& InMemorySecretStore::shared() {
    static InMemorySecretStore store;
    return store;
}

Platform::SecretStore::Result InMemorySecretStore::read(const QString& key) {
    std::lock_guard lock(m_mutex);
    if (!m_available) return {Status::unavailable, {}, QString::fromLatin1(kUnavailable)};
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd()) return {Status::notFound, {}, QStringLiteral("Entry not found")};
    return {Status::ok, *it, {}};
}

Platform::SecretStore::Result InMemorySecretStore::write(const QString& key, const QString& value) {
    std::lock_guard lock(m_mutex);
    if (!m_available) return {Status::unavailable, {}, QString::fromLatin1(kUnavailable)};
    // Tested after availability, so a store that is both unavailable and refusing reports
    // unavailable. Reads and removals ignore this switch.
    if (m_refusesWrites) return {Status::failed, {}, QStringLiteral("No default collection")};
    m_values.insert(key, value);
    return {Status::ok, {}, {}};
}

Platform::SecretStore::Result InMemorySecretStore::remove(const QString& key) {
    std::lock_guard lock(m_mutex);
    if (!m_available) return {Status::unavailable, {}, QString::fromLatin1(kUnavailable)};
    // Removing a key that is not there still reports ok.
    m_values.remove(key);
    return {Status::ok, {}, {}};
}

void InMemorySecretStore::setRefusesWrites(bool refuses) {
    std::lock_guard lock(m_mutex);
    m_refusesWrites = refuses;
}

void InMemorySecretStore::setAvailable(bool available) {
    std::lock_guard lock(m_mutex);
    m_available = available;
}

void InMemorySecretStore::clear() {
    std::lock_guard lock(m_mutex);
    // Only the values go; both switches stay as set, so a test must reset them itself.
    m_values.clear();
}

QHash<QString, QString> InMemorySecretStore::contents() const {
    std::lock_guard lock(m_mutex);
    return m_values;
}
