#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <functional>

#if defined(Q_OS_UNIX)
#    include <fcntl.h>
#    include <sys/wait.h>
#    include <unistd.h>
#endif

#if defined(Q_OS_UNIX)

// Starts body in a child process, which ends with the code body returns; -1 when there is none.
inline pid_t startChildProcess(const std::function<int()> &body)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int code = body();
        std::fflush(nullptr);
        _exit(code);
    }
    return child;
}

// The exit code of the child, or 128 plus the signal that ended it.
inline int waitForChildProcess(pid_t child)
{
    if (child < 0)
        return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) { }
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

#endif

// Runs body in a child process, so that a fault the test sets up there (a limit, a mount) and
// a crash it may cause stay out of the test. Returns the child's exit code (0 when body
// succeeded), or 128 plus the signal that ended it.
inline int runInChildProcess(const std::function<int()> &body)
{
#if defined(Q_OS_UNIX)
    return waitForChildProcess(startChildProcess(body));
#else
    Q_UNUSED(body);
    return -1;
#endif
}

// A child's outcome, where it may also have skipped: then skipped says why.
struct ChildOutcome
{
    int code = -1;
    QString skipped;
};

// Where a child sends why it skipped.
inline int childSkipDescriptor = -1;

// Ends body in a child process as skipped, for that reason.
inline int skipChild(const QString &reason)
{
#if defined(Q_OS_UNIX)
    const QByteArray text = reason.toUtf8();
    if (write(childSkipDescriptor, text.constData(), std::size_t(text.size())) < 0)
        return 126;
#else
    Q_UNUSED(reason);
#endif
    return 0;
}

// Like runInChildProcess, for a body that may skip with skipChild().
inline ChildOutcome runInChildProcessOrSkip(const std::function<int()> &body)
{
    ChildOutcome outcome;
#if defined(Q_OS_UNIX)
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0)
        return outcome;
    outcome.code = runInChildProcess([&]() -> int {
        close(channel[0]);
        childSkipDescriptor = channel[1];
        return body();
    });
    close(channel[1]);
    QByteArray reason;
    char buffer[512];
    for (ssize_t now; (now = read(channel[0], buffer, sizeof buffer)) > 0;)
        reason.append(buffer, now);
    close(channel[0]);
    outcome.skipped = QString::fromUtf8(reason);
#else
    Q_UNUSED(body);
    outcome.skipped = QStringLiteral("the fault is set up in a child process that fork() makes, "
                                     "which Windows has not");
#endif
    return outcome;
}

// Skips the test when the child did, and otherwise checks that it succeeded.
#define CHILD_OUTCOME_CHECK(outcome) \
    do { \
        const ChildOutcome checked = (outcome); \
        if (!checked.skipped.isEmpty()) \
            QSKIP(qPrintable(checked.skipped)); \
        QCOMPARE(checked.code, 0); \
    } while (false)

// In a child: sets a fault up, or skips saying why it cannot be had.
#define CHILD_SETUP(fault) \
    do { \
        if (const std::optional<QString> why = (fault)) \
            return skipChild(*why); \
    } while (false)

// Reports a failed check inside a child process and gives the code it exits with.
#define CHILD_CHECK(condition, code) \
    do { \
        if (!(condition)) { \
            std::fprintf(stderr, "child check failed: %s (%s:%d)\n", #condition, __FILE__, \
                         __LINE__); \
            return code; \
        } \
    } while (false)

// Whether the build runs under AddressSanitizer, which cannot work under an address-space limit.
#if defined(__SANITIZE_ADDRESS__)
#    define PIMBRAKE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#    if __has_feature(address_sanitizer)
#        define PIMBRAKE_ADDRESS_SANITIZER 1
#    endif
#endif
