#include "child_process.h"
#include "real_faults.h"

#include "core/available_memory.h"
#include "core/expansion_model.h"
#include "core/fan_out.h"
#include "core/usable_cores.h"

#include <QFile>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(Q_OS_LINUX)
#    include <grp.h>
#    include <sys/resource.h>
#    include <unistd.h>
#endif

namespace {

#if defined(Q_OS_LINUX)
// Large enough that the run is written in parts on helper threads, even with two cores.
constexpr qint64 Variants = 3'000'000;

// Whether exactly helpers threads can start beside this one. Waits until they are gone again,
// as the process limit counts them until then.
bool onlyThisManyStart(int helpers)
{
    std::atomic<bool> release = false;
    std::vector<std::jthread> waiting;
    bool startedAll = true;
    try {
        for (int i = 0; i < helpers; ++i)
            waiting.emplace_back([&release] {
                while (!release)
                    std::this_thread::yield();
            });
    } catch (const std::system_error &) {
        startedAll = false;
    }
    const bool oneMore = startedAll && threadStarts();
    release = true;
    waiting.clear();
    for (int i = 0; i < 1000 && threadsOfThisProcess() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return startedAll && !oneMore && threadsOfThisProcess() == 1;
}

// In a child process: the rule under a process limit that lets only so many helpers start.
int applyRuleUnderProcessLimit(int helpers)
{
    // The limit counts every task of the real user: a user of no account and of no other test
    // (tests that drop their rights become nobody, and may run meanwhile). The probe also
    // tells that the user runs nothing else; without it the run would prove nothing.
    constexpr uid_t Unused = 61093;
    const rlimit limit{rlim_t(1 + helpers), rlim_t(1 + helpers)};
    CHILD_CHECK(setrlimit(RLIMIT_NPROC, &limit) == 0, 10);
    CHILD_CHECK(setgroups(0, nullptr) == 0, 11);
    CHILD_CHECK(setresgid(Unused, Unused, Unused) == 0, 12);
    CHILD_CHECK(setresuid(Unused, Unused, Unused) == 0, 13);
    CHILD_CHECK(onlyThisManyStart(helpers), 14);

    ExpansionModel model;
    model.setResultStorage(ExpansionModel::ResultStorage::Text);
    const ExpansionLimits noMemoryCheck = ExpansionLimits::unchecked();
    CHILD_CHECK(!model.AddTemplate(u"t{*}", noMemoryCheck), 1);
    const std::optional<RuleError> error = model.ApplyRule(
        ChangeRuleTexts{.From = "0", .To = QString::number(Variants), .Pattern = "0000000"},
        QLocale::c(), noMemoryCheck);
    CHILD_CHECK(!error, 2);
    const PartList &results = model.results();
    QString scratch;
    CHILD_CHECK(results.count() == Variants, 3);
    char expected[16];
    for (qint64 i = 0; i < Variants; ++i) {
        std::snprintf(expected, sizeof expected, "t%07lld", static_cast<long long>(i));
        if (!QAnyStringView::equal(results.at(i, scratch), QLatin1StringView(expected))) {
            std::fprintf(stderr, "entry %lld is %s, not %s\n", static_cast<long long>(i),
                         qPrintable(results.at(i, scratch).toString()), expected);
            return 4;
        }
    }
    return 0;
}
#endif

} // namespace

class TestRuleThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // First, while the process has no spare malloc arena that a helper could take over.
    void helpersThatAllocateNothingTakeNoAddressSpace();
    void threadsThatCannotStartLeaveTheRunWhole_data();
    void threadsThatCannotStartLeaveTheRunWhole();
};

// Helpers that allocate nothing must not take a malloc arena each (64 MiB of address space,
// which an address-space limit counts): the threads that share out a rule's run allocate
// nothing, and the memory check of what follows counts on that room.
void TestRuleThreads::helpersThatAllocateNothingTakeNoAddressSpace()
{
#if !defined(Q_OS_LINUX)
    QSKIP("the address space is read from /proc/self/status");
#elif defined(PIMBRAKE_ADDRESS_SANITIZER)
    QSKIP("AddressSanitizer has an allocator of its own");
#else
    const auto addressSpace = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        return status.open(QIODevice::ReadOnly)
                   ? MemoryFiles::statusField(status.readAll(), "VmSize:").value_or(0)
                   : 0;
    };
    constexpr std::size_t Shares = 8;
    std::mutex mutex;
    std::condition_variable allArrived;
    std::size_t arrived = 0;
    const quint64 before = addressSpace();
    {
        // Every share waits for all the others, so that the helpers run side by side.
        FanOut fanOut(Shares, [&](std::size_t) {
            std::unique_lock lock(mutex);
            if (++arrived == Shares)
                allArrived.notify_all();
            allArrived.wait_for(lock, std::chrono::seconds(2), [&] { return arrived == Shares; });
        });
        for (std::size_t share = 0; share < Shares; ++share)
            fanOut.await(share);
    }
    QCOMPARE(arrived, Shares);
    // Their stacks, which the C library may keep for the next threads, are all they may leave.
    const quint64 grown = addressSpace() - before;
    QVERIFY2(grown < Shares * (quint64(9) << 20),
             qPrintable(QString::number(grown >> 20) + " MiB"));
#endif
}

void TestRuleThreads::threadsThatCannotStartLeaveTheRunWhole_data()
{
    QTest::addColumn<int>("helpers"); // how many helper threads can start

    QTest::newRow("none starts") << 0;
    QTest::newRow("one starts, the rest do not") << 1;
}

void TestRuleThreads::threadsThatCannotStartLeaveTheRunWhole()
{
#if !defined(Q_OS_LINUX)
    QSKIP("the process limit is set with setrlimit on Linux");
#else
    QFETCH(int, helpers);
    if (geteuid() != 0)
        QSKIP("needs root: the process limit binds only another user, whom the test becomes");
    // The run is split into parts for as many cores as there are: the helpers that can start
    // must be fewer than the parts.
    if (usableCores() < unsigned(helpers) + 2)
        QSKIP("too few cores for more parts than helpers that can start");

    const int code = runInChildProcess([helpers]() -> int {
        // An exception that escaped would run the remaining tests in the child.
        try {
            return applyRuleUnderProcessLimit(helpers);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "child: %s\n", error.what());
            return 20;
        }
    });
    QCOMPARE(code, 0);
#endif
}

QTEST_APPLESS_MAIN(TestRuleThreads)
#include "tst_rule_threads.moc"
