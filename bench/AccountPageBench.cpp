// The Account page of a user with the longest product list one reply can bring (25,000 registered
// products, about 2.4 MB of the 4 MB reply bound) against the same page with 10, in the same run:
// - open: from making the page and showing it until the backend's list is shown and painted:
//   "open_cpu_ms", the main thread's processor time (goal: at most 100 ms); beside the main thread,
//   "decode_worker_cpu_ms", the processor time of the worker that decodes large replies, and
//   "beside_main_cpu_ms", that of every thread of the process but the main one and the stand-in
//   backend's; "until_shown_ms", the time until the list shows; "rss_growth_mb", the resident memory
//   the opening added (goal: at most 30 MB more than with 10), and "rss_kept_mb", what the process
//   still holds of it once the page has gone;
// - scroll: the list scrolled from its top to its end a view at a time, each step painted at once:
//   "longest_frame_ms" and "mean_frame_ms" (goal: every frame under 16 ms);
// - delete: a record in the middle deleted, the backend's shorter list reloaded, shown and painted:
//   "delete_cpu_ms" (goal: no more than with 10).
// - autofill: the registration sheet offered 8,000 products (about 1 MB, a quarter of the reply
//   bound) by a user with 25,000 registered: the offered products marked registered or not and
//   shown: "autofill_cpu_ms" on the main thread and "autofill_rss_growth_mb".
// The stand-in backend runs on a thread of its own, so the main thread's time is the page's, the
// request's and the reply's handling only. Run a Release or RelWithDebInfo build.
#include "TemporaryHome.h"
#include "Components/RecordListView.h"
#include "Controller/Account/AccountViewController.h"
#include "Controller/Account/Model/AccountRules.h"
#include "Controller/Account/View/RegisterListModel.h"
#include "Controller/Account/View/RegisterListView.h"
#include "Controller/Account/View/RegisterProductView.h"
#include "Controller/AccountAuthenticate/Model/User.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "support/FakeBackend.h"
#include "support/InMemorySecretStore.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QThread>
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

namespace {

const QString kList = QStringLiteral("/app/user/serNumList");

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The processor time, in ms, of the process's threads whose names start with `prefix` (all threads
// for an empty prefix), as the kernel counts it for each (its schedstat, in nanoseconds).
double threadsCpuMs(const QString& prefix = QString()) {
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        QFile stat(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly)) continue;
        if (!QString::fromUtf8(comm.readAll()).trimmed().startsWith(prefix)) continue;
        total += stat.readAll().split(' ').value(0).toDouble() / 1e6;
    }
    return total;
}

// The thread names the kernel shows (at most 15 bytes of each).
const QString kDecodeWorker = QStringLiteral("backend reply d");
const QString kStandIn = QStringLiteral("stand-in backen");

double residentMb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

QJsonArray records(int count, int without = -1) {
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        if (i == without) continue;
        list.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("reg-%1").arg(i)},
                                {QStringLiteral("sn"), QStringLiteral("R47%1").arg(i, 7, 10, QLatin1Char('0'))},
                                {QStringLiteral("updateTime"), QStringLiteral("2026-01-02")},
                                {QStringLiteral("createTime"), QStringLiteral("2026-01-01")}});
    }
    return list;
}

// The stand-in backend on its own thread, answering the product list it is given.
class BackendThread : public QThread {
public:
    BackendThread() {
        setObjectName(QStringLiteral("stand-in backend"));
        start();
        m_ready.acquire();
    }
    ~BackendThread() override {
        quit();
        wait();
    }
    void setList(const QJsonArray& list) {
        QMetaObject::invokeMethod(
            m_backend, [this, list] { m_backend->setEnvelope(kList, 0, QStringLiteral("success"), list); }, Qt::BlockingQueuedConnection);
    }

protected:
    void run() override {
        FakeBackend backend;
        backend.install(60000);
        m_backend = &backend;
        m_ready.release();
        exec();
    }

private:
    FakeBackend* m_backend = nullptr;
    QSemaphore m_ready;
};

std::unique_ptr<BackendThread> g_backend;

BackendThread& backend() {
    if (!g_backend) g_backend = std::make_unique<BackendThread>();
    return *g_backend;
}

void signIn() {
    // The token is kept where the test programs keep it, never in the user's keyring.
    Platform::SecretStore::setInstance(&InMemorySecretStore::shared());
    User user;
    user.id = QStringLiteral("u-1");
    user.nickname = QStringLiteral("Ada");
    UserStore::saveToken(FakeBackend::defaultToken());
    UserStore::saveUser(user);
}

// Turns of the event loop until `done`, the main thread's time counted by the caller.
bool runUntil(const std::function<bool()>& done) { return TestUtil::waitUntil(done, 120000); }

struct Opened {
    std::unique_ptr<AccountViewController> page;
    double cpuMs = 0;
    double decodeMs = 0;
    double besideMs = 0;
    double shownMs = 0;
    double rssMb = 0;
};

Opened openPage(int count) {
    Opened o;
    const double rss = residentMb();
    const double cpu = threadCpuMs();
    const double all = threadsCpuMs();
    const double standIn = threadsCpuMs(kStandIn);
    const double decode = threadsCpuMs(kDecodeWorker);
    QElapsedTimer shown;
    shown.start();
    o.page = std::make_unique<AccountViewController>();
    o.page->resize(760, 900);
    o.page->show();
    runUntil([&] { return o.page->serialNumbers().size() == count && o.page->registerView->tableView->isVisible(); });
    o.page->repaint();
    o.shownMs = double(shown.nsecsElapsed()) / 1e6;
    o.cpuMs = threadCpuMs() - cpu;
    o.decodeMs = threadsCpuMs(kDecodeWorker) - decode;
    o.besideMs = (threadsCpuMs() - all) - (threadsCpuMs(kStandIn) - standIn) - o.cpuMs;
    o.rssMb = residentMb() - rss;
    return o;
}

void BM_AccountPageOpen(benchmark::State& state) {
    const int count = int(state.range(0));
    signIn();
    backend().setList(records(count));
    // The process's first page also loads fonts and pictures, once.
    openPage(count);
    QCoreApplication::processEvents();
    double cpu = 0, decode = 0, beside = 0, untilShown = 0, rss = 0, kept = 0;
    for (auto _ : state) {
        const double before = residentMb();
        Opened o = openPage(count);
        state.SetIterationTime(o.cpuMs / 1e3);
        cpu = std::max(cpu, o.cpuMs);
        decode = std::max(decode, o.decodeMs);
        beside = std::max(beside, o.besideMs);
        untilShown = std::max(untilShown, o.shownMs);
        rss = std::max(rss, o.rssMb);
        o.page.reset();
        QCoreApplication::processEvents();
        kept = std::max(kept, residentMb() - before);
    }
    state.counters["open_cpu_ms"] = cpu;
    state.counters["decode_worker_cpu_ms"] = decode;
    state.counters["beside_main_cpu_ms"] = beside;
    state.counters["until_shown_ms"] = untilShown;
    state.counters["rss_growth_mb"] = rss;
    state.counters["rss_kept_mb"] = kept;
}
BENCHMARK(BM_AccountPageOpen)->Arg(10)->Arg(25000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AccountPageScrollEndToEnd(benchmark::State& state) {
    const int count = int(state.range(0));
    signIn();
    backend().setList(records(count));
    Opened o = openPage(count);
    QScrollBar* bar = o.page->registerView->tableView->verticalScrollBar();
    QWidget* list = o.page->registerView->tableView->viewport();
    double longest = 0, total = 0;
    int frames = 0;
    for (auto _ : state) {
        bar->setValue(0);
        for (int at = 0; at <= bar->maximum(); at += std::max(1, bar->pageStep())) {
            QElapsedTimer frame;
            frame.start();
            bar->setValue(at);
            list->repaint();
            const double ms = double(frame.nsecsElapsed()) / 1e6;
            longest = std::max(longest, ms);
            total += ms;
            ++frames;
        }
    }
    state.counters["longest_frame_ms"] = longest;
    state.counters["mean_frame_ms"] = frames ? total / frames : 0;
    state.counters["frames"] = frames;
}
BENCHMARK(BM_AccountPageScrollEndToEnd)->Arg(10)->Arg(25000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AccountPageDeleteInTheMiddle(benchmark::State& state) {
    const int count = int(state.range(0));
    signIn();
    backend().setList(records(count));
    Opened o = openPage(count);
    // The middle of the list in view, as where the user deletes from.
    QScrollBar* bar = o.page->registerView->tableView->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        backend().setList(records(count, count / 2));
        state.ResumeTiming();
        // What the page does once the backend confirmed the deletion: the list loaded again.
        const double cpu = threadCpuMs();
        o.page->loadDatas();
        runUntil([&] { return o.page->serialNumbers().size() == count - 1; });
        o.page->repaint();
        worst = std::max(worst, threadCpuMs() - cpu);
        state.PauseTiming();
        backend().setList(records(count));
        o.page->loadDatas();
        runUntil([&] { return o.page->serialNumbers().size() == count; });
        state.ResumeTiming();
    }
    state.counters["delete_cpu_ms"] = worst;
}
BENCHMARK(BM_AccountPageDeleteInTheMiddle)->Arg(10)->Arg(25000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The registration sheet filled by an Autofill that offers 8,000 products, by a user with 25,000
// registered (every other offered product among them): what the reply's handling costs the main
// thread, from the products made to the sheet shown and painted.
void BM_AccountAutofill(benchmark::State& state) {
    const int offered = int(state.range(0));
    constexpr int kRegistered = 25000;
    signIn();
    backend().setList(records(kRegistered));
    Opened o = openPage(kRegistered);
    QJsonArray reply;
    for (int i = 0; i < offered; ++i) {
        // Every other one registered: the list's serial numbers in another case.
        const QString sn = i % 2 == 0 ? QStringLiteral("r47%1").arg(i, 7, 10, QLatin1Char('0')) : QStringLiteral("R48%1").arg(i, 7, 10, QLatin1Char('0'));
        reply.append(QJsonObject{{QStringLiteral("serialNum"), sn}, {QStringLiteral("productName"), QStringLiteral("Parlon2")},
                                 {QStringLiteral("bdAddr"), QStringLiteral("00:11:22:AA:BB:CC")}});
    }
    double worst = 0, rss = 0;
    int registered = 0;
    for (auto _ : state) {
        const double before = residentMb();
        const double cpu = threadCpuMs();
        auto sheet = std::make_unique<RegisterProductView>();
        sheet->resize(480, 188);
        sheet->show();
        QList<std::shared_ptr<Product>> products;
        products.reserve(reply.size());
        for (const QJsonValue& v : reply) {
            if (auto p = Product::fromJson(v)) products.append(std::make_shared<Product>(*p));
        }
        AccountRules::markRegistered(products, o.page->serialNumbers());
        sheet->setProducts(products);
        sheet->repaint();
        QCoreApplication::processEvents();
        worst = std::max(worst, threadCpuMs() - cpu);
        rss = std::max(rss, residentMb() - before);
        registered = int(std::count_if(products.begin(), products.end(), [](const auto& p) { return p->registered; }));
    }
    state.counters["autofill_cpu_ms"] = worst;
    state.counters["autofill_rss_growth_mb"] = rss;
    state.counters["marked_registered"] = registered;
}
BENCHMARK(BM_AccountAutofill)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return runBenchmarksInATemporaryHome<QApplication>(argc, argv, {}, [] { g_backend.reset(); });
}
