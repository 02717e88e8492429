#pragma once

#include <QtGlobal>

#include <cstdio>
#include <functional>

#if defined(Q_OS_UNIX)
#    include <sys/wait.h>
#    include <unistd.h>
#endif

// Runs body in a child process, so that a fault the test sets up there (a limit, a mount) and
// a crash it may cause stay out of the test. Returns the child's exit code (0 when body
// succeeded), or 128 plus the signal that ended it.
inline int runInChildProcess(const std::function<int()> &body)
{
#if defined(Q_OS_UNIX)
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        const int code = body();
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) { }
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
#else
    Q_UNUSED(body);
    return -1;
#endif
}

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
