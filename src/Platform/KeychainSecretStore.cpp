/*
 * Reads, writes and deletes secrets in the system keyring, with a cache in front. Each operation
 * builds a QtKeychain job inside a function that Worker::run() carries to the worker thread,
 * blocks until the job's outcome comes back through a promise, and then records in m_cache what is
 * now known about the key. m_cacheMutex is not held during that wait, so reads of cached keys go
 * on while a keyring prompt is open.
 */
#include "Platform/KeychainSecretStore.h"

#include "Platform/Thread.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <qt6keychain/keychain.h>

#include <chrono>
#include <future>

namespace Platform {
namespace {
// A keyring may ask the user to unlock it; give them time, but never hang for good.
constexpr auto kJobLimit = std::chrono::seconds(60);

// Separates having no usable keyring (unavailable) from a keyring that answered with an error,
// such as a refused access (failed).
SecretStore::Status statusOf(QKeychain::Error error) {
    switch (error) {
    case QKeychain::NoError: return SecretStore::Status::ok;
    case QKeychain::EntryNotFound: return SecretStore::Status::notFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented: return SecretStore::Status::unavailable;
    default: return SecretStore::Status::failed;
    }
}
} // namespace

struct KeychainSecretStore::Worker {
    QThread thread;
    QObject* context = nullptr;

    Worker() {
        // Created without a parent, as moveToThread() requires. It is the object through which
        // calls reach the worker's event loop, and it is deleted as the thread finishes.
        context = new QObject;
        context->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, context, &QObject::deleteLater);
        startThread(thread, QStringLiteral("SecretStore"));
    }
    ~Worker() {
        thread.quit();
        // The QThread member must not be destroyed while its thread still runs.
        thread.wait();
    }

    // Runs the job made by `make` on the worker thread and waits for its outcome.
    SecretStore::Result run(std::function<QKeychain::Job*()> make, bool readsValue) {
        // Shared, because the caller may give up at the time limit and return; a job that finishes
        // later still needs a promise to put its result in.
        auto promise = std::make_shared<std::promise<SecretStore::Result>>();
        std::future<SecretStore::Result> future = promise->get_future();
        const bool queued = QMetaObject::invokeMethod(
            context,
            [make = std::move(make), promise, readsValue, ctx = context]() {
                // The job is made here and not by the caller, so that it belongs to the worker
                // thread, whose event loop delivers its answers.
                QKeychain::Job* job = make();
                job->setAutoDelete(true);
                job->setInsecureFallback(false);
                QObject::connect(job, &QKeychain::Job::finished, ctx, [promise, readsValue](QKeychain::Job* j) {
                    SecretStore::Result r;
                    r.status = statusOf(j->error());
                    if (r.status != SecretStore::Status::ok) r.detail = j->errorString();
                    // The cast holds only because read() alone passes true for readsValue, and its
                    // job is a ReadPasswordJob.
                    if (readsValue && r.status == SecretStore::Status::ok) {
                        r.value = static_cast<QKeychain::ReadPasswordJob*>(j)->textData();
                    }
                    promise->set_value(std::move(r));
                });
                job->start();
            },
            Qt::QueuedConnection);
        if (!queued) return {SecretStore::Status::unavailable, {}, QStringLiteral("keyring worker not running")};
        // Giving up does not cancel the job: a write or delete may still take effect after this
        // returns. Calling run() on the worker thread itself would block the very loop it waits
        // for, until this limit.
        if (future.wait_for(kJobLimit) != std::future_status::ready) {
            return {SecretStore::Status::unavailable, {}, QStringLiteral("the keyring did not answer")};
        }
        return future.get();
    }
};

KeychainSecretStore::KeychainSecretStore(QString service)
    : m_service(std::move(service)), m_worker(std::make_unique<Worker>()) {}

KeychainSecretStore::~KeychainSecretStore() = default;

SecretStore::Result KeychainSecretStore::read(const QString& key) {
    {
        std::lock_guard lock(m_cacheMutex);
        const auto it = m_cache.find(key);
        if (it != m_cache.end()) {
            // The cache has three states: no entry means ask the keyring, an empty optional means
            // known to be missing, and a value is returned as it is.
            if (it->second) return {Status::ok, *it->second, {}};
            return {Status::notFound, {}, {}};
        }
    }
    const QString service = m_service;
    Result r = m_worker->run(
        [service, key]() {
            auto* job = new QKeychain::ReadPasswordJob(service);
            job->setKey(key);
            return job;
        },
        true);
    // A keyring that is missing or refuses is not asked again on every request of this run; a
    // later successful write fills the cache.
    std::lock_guard lock(m_cacheMutex);
    // Only this first call gets the real failure: after an unavailable keyring, the next read of
    // the same key returns notFound from the cache.
    if (r.status == Status::ok) m_cache[key] = r.value;
    else m_cache[key] = std::nullopt;
    return r;
}

SecretStore::Result KeychainSecretStore::write(const QString& key, const QString& value) {
    const QString service = m_service;
    Result r = m_worker->run(
        [service, key, value]() {
            auto* job = new QKeychain::WritePasswordJob(service);
            job->setKey(key);
            job->setTextData(value);
            return job;
        },
        false);
    std::lock_guard lock(m_cacheMutex);
    // Only a confirmed write is cached; after a failure or a timeout the keyring may hold either
    // the old or the new value.
    if (r.ok()) m_cache[key] = value;
    else m_cache.erase(key);  // unknown now: read again next time
    return r;
}

SecretStore::Result KeychainSecretStore::remove(const QString& key) {
    const QString service = m_service;
    Result r = m_worker->run(
        [service, key]() {
            auto* job = new QKeychain::DeletePasswordJob(service);
            job->setKey(key);
            return job;
        },
        false);
    // Removing a key that does not exist counts as success, so remove() can be repeated.
    if (r.status == Status::notFound) r = {Status::ok, {}, {}};
    std::lock_guard lock(m_cacheMutex);
    // Signed out for this run even when the keyring could not be reached.
    m_cache[key] = std::nullopt;
    return r;
}

} // namespace Platform
