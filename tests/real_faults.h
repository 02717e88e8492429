#pragma once

// Real faults, set up in the current process: a test runs the code under them in a child
// process, forked or the test program started again. Each returns nothing once the fault is in
// place, or why it cannot be had here, which the test gives as its reason to skip.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#if defined(Q_OS_UNIX)
#    include <cerrno>
#    include <cstring>
#    include <fcntl.h>
#    include <spawn.h>
#    include <sys/resource.h>
#    include <sys/stat.h>
#    include <sys/wait.h>
#    include <unistd.h>
#endif
#if defined(Q_OS_LINUX)
#    include <cstddef>
#    include <grp.h>
#    include <linux/audit.h>
#    include <linux/filter.h>
#    include <linux/seccomp.h>
#    include <sched.h>
#    include <sys/mount.h>
#    include <sys/prctl.h>
#    include <sys/syscall.h>
#endif

using FaultSetup = std::optional<QString>;

namespace RealFaults {

inline QString lastError(const char *what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ")
           + QString::fromLocal8Bit(std::strerror(errno));
}

#if defined(Q_OS_UNIX)
// Runs a program to its end with no output; false when it failed or is not there.
inline bool runProgram(const QStringList &arguments)
{
    QList<QByteArray> encoded;
    for (const QString &argument : arguments)
        encoded.append(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

} // namespace RealFaults

// A mount namespace of this process's own, where what it mounts is seen by it (and its
// children) alone, and vanishes with them.
inline FaultSetup enterPrivateMounts()
{
#if defined(Q_OS_LINUX)
    if (geteuid() != 0)
        return QStringLiteral("mounting a file system of the test's own needs root");
    if (unshare(CLONE_NEWNS) != 0)
        return RealFaults::lastError("no mount namespace of its own");
    // In a chroot the root is no mount point and cannot be made private.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("no private mount namespace here: the root is no mount point "
                              "(a chroot?)");
    return std::nullopt;
#else
    return QStringLiteral("private mounts are a Linux means");
#endif
}

// A tmpfs of that many bytes on the folder, in a private mount namespace.
inline FaultSetup mountTinyTmpfsAt(const QString &folder, qint64 bytes)
{
#if defined(Q_OS_LINUX)
    if (FaultSetup why = enterPrivateMounts())
        return why;
    const QByteArray options = "size=" + QByteArray::number(bytes);
    if (mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0)
        return RealFaults::lastError("no tmpfs could be mounted");
    return std::nullopt;
#else
    Q_UNUSED(folder);
    Q_UNUSED(bytes);
    return QStringLiteral("a small disk is made with a Linux tmpfs");
#endif
}

// Fills the file system of the folder with a file named "filler" there, as full as a write
// can make it; room bytes are then given back.
inline FaultSetup fillFileSystemAt(int folder, qint64 room = 0)
{
#if defined(Q_OS_UNIX)
    const int filler = ::openat(folder, "filler", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (filler < 0)
        return RealFaults::lastError("no filler file");
    struct stat status
    {
    };
    ::fstat(filler, &status);
    qint64 size = status.st_size;
    const QByteArray block(1 << 20, 'f');
    // Large blocks, then pages, then bytes: what is left is too little for any write.
    for (qsizetype step = block.size(); step > 0; step /= 16) {
        for (ssize_t now; (now = ::write(filler, block.constData(), std::size_t(step))) > 0;)
            size += now;
        if (errno != ENOSPC) {
            ::close(filler);
            return RealFaults::lastError("the filler file stopped short of a full disk");
        }
    }
    // The file system may take what it was promised only when it writes it out.
    if (::fsync(filler) != 0 && errno != ENOSPC) {
        ::close(filler);
        return RealFaults::lastError("the filler file could not be synced");
    }
    if (room > 0 && ::ftruncate(filler, std::max<qint64>(0, size - room)) != 0) {
        ::close(filler);
        return RealFaults::lastError("no room could be given back");
    }
    ::close(filler);
    return std::nullopt;
#else
    Q_UNUSED(folder);
    Q_UNUSED(room);
    return QStringLiteral("the disk is filled with Unix calls");
#endif
}

inline FaultSetup fillFileSystem(const QString &folder, qint64 room = 0)
{
#if defined(Q_OS_UNIX)
    const int descriptor =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return RealFaults::lastError("the folder to fill cannot be opened");
    FaultSetup why = fillFileSystemAt(descriptor, room);
    ::close(descriptor);
    return why;
#else
    Q_UNUSED(folder);
    Q_UNUSED(room);
    return QStringLiteral("the disk is filled with Unix calls");
#endif
}

// An ext4 file system on the folder whose blocks live in a sparse image on a tmpfs that has
// only room bytes left: writes go to the page cache as usual, and writing them out to the disk
// fails once they outgrow the room. Mounted with a loop device in a private mount namespace;
// the device is freed when the namespace ends. Given below, it receives a descriptor of the
// tmpfs, with which fillFileSystemAt() can take the room later.
inline FaultSetup mountExt4OnFullTmpfsAt(const QString &folder, qint64 room, int *below = nullptr)
{
#if defined(Q_OS_LINUX)
    if (geteuid() == 0 && ::access("/dev/loop-control", W_OK) != 0)
        return QStringLiteral("no loop devices here (/dev/loop-control)");
    // The tmpfs is on the folder first, and the ext4 then over it: the image stays reachable
    // through the loop device alone.
    if (FaultSetup why = mountTinyTmpfsAt(folder, qint64(16) << 20))
        return why;
    const QString image = folder + QStringLiteral("/ext4.img");
    QFile sparse(image);
    if (!sparse.open(QIODevice::WriteOnly) || !sparse.resize(qint64(64) << 20))
        return QStringLiteral("no image file: ") + sparse.errorString();
    sparse.close();
    if (!RealFaults::runProgram(
            {QStringLiteral("mkfs.ext4"), QStringLiteral("-q"), QStringLiteral("-F"), image}))
        return QStringLiteral("mkfs.ext4 is not there or failed");
    const int tmpfs =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tmpfs < 0)
        return RealFaults::lastError("the tmpfs cannot be opened");
    FaultSetup why = fillFileSystemAt(tmpfs, room);
    if (!why
        && !RealFaults::runProgram(
            {QStringLiteral("mount"), QStringLiteral("-o"), QStringLiteral("loop"), image, folder}))
        why = QStringLiteral("the image could not be mounted on a loop device");
    if (why || !below)
        ::close(tmpfs);
    else
        *below = tmpfs;
    return why;
#else
    Q_UNUSED(folder);
    Q_UNUSED(room);
    Q_UNUSED(below);
    return QStringLiteral("loop devices are a Linux means");
#endif
}

// Files of the process may grow to that many bytes; beyond, the kernel sends SIGXFSZ and a
// write fails with EFBIG.
inline FaultSetup limitFileSize(qint64 bytes)
{
#if defined(Q_OS_UNIX)
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return RealFaults::lastError("no file-size limit to read");
    limit.rlim_cur = rlim_t(bytes);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return RealFaults::lastError("no file-size limit could be set");
    return std::nullopt;
#else
    Q_UNUSED(bytes);
    return QStringLiteral("file-size limits are a Unix means");
#endif
}

// The process goes on as that user and group, with no others, for good.
inline FaultSetup becomeUser(uint user, uint group)
{
#if defined(Q_OS_LINUX)
    if (geteuid() != 0)
        return QStringLiteral("becoming another user needs root");
    if (setgroups(0, nullptr) != 0 || setresgid(group, group, group) != 0
        || setresuid(user, user, user) != 0)
        return RealFaults::lastError("the user could not be changed");
    return std::nullopt;
#else
    Q_UNUSED(user);
    Q_UNUSED(group);
    return QStringLiteral("users are changed with Linux calls");
#endif
}

// Whether a thread can start now, told by starting one.
inline bool threadStarts()
{
    try {
        const std::jthread probe([] {});
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

#if defined(Q_OS_LINUX)
// The tasks of this process, this thread among them.
inline qsizetype threadsOfThisProcess()
{
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .count();
}
#endif

// A stand-in for a file system that cannot make unnamed files: the kernel refuses O_TMPFILE to
// this process and its children as such a file system does (EOPNOTSUPP). No file system here
// may lack it, so the refusal comes from a seccomp filter.
inline FaultSetup refuseUnnamedFiles()
{
#if defined(Q_OS_LINUX) && defined(__x86_64__) && defined(O_TMPFILE)
    constexpr __u32 Unnamed = O_TMPFILE & ~O_DIRECTORY;
    // clang-format off
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 8),          // else allow
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 2),                // else open?
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),  // its flags
        BPF_STMT(BPF_JMP | BPF_JA | BPF_K, 2),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 0, 3),                  // else allow
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),  // its flags
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, Unnamed, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // clang-format on
    const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
        || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
        return RealFaults::lastError("no seccomp filter");
    return std::nullopt;
#else
    return QStringLiteral("the stand-in is a seccomp filter for Linux on x86-64");
#endif
}
