/*
 * Works out how many more bytes the process may get, as the smallest of several figures. Each
 * source yields an optional: one that is missing, unreadable or unlimited gives nothing and is
 * passed over, so the result is empty only when no source answered. Outside Windows the figures
 * come from files under /proc and /sys and from the resource limits; the MemoryFiles functions
 * take the text of such files rather than their paths, so they work without the files. On Windows
 * one system call gives them. An override replaces all of this.
 */
#include "available_memory.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QtGlobal>

#include <algorithm>
#include <atomic>

#if defined(Q_OS_WIN)
#    include <windows.h>
#else
#    include <QFile>
#    include <sys/resource.h>
#endif

namespace {

// A flag of its own, because 0 is a valid figure to override with.
std::atomic<bool> overridden = false;
std::atomic<quint64> overrideBytes = 0;

// A decimal number of bytes or kibibytes, as the system's files write them.
std::optional<quint64> readDecimal(QByteArrayView text)
{
    bool ok = false;
    // The trim is needed for the line end these files close with. Empty text or a word gives
    // nothing.
    const quint64 value = text.trimmed().toULongLong(&ok);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

// The Windows branch has no call to it, hence the attribute.
[[maybe_unused]] void keepSmallest(std::optional<quint64> &smallest,
                                   std::optional<quint64> candidate)
{
    // Nothing as a candidate leaves the smallest as it is, while 0 is a real figure and wins.
    if (candidate && (!smallest || *candidate < *smallest))
        smallest = candidate;
}

// The first value that read gives for a line of text, or nothing.
template<typename Value, typename Read>
std::optional<Value> firstOfLines(QByteArrayView text, Read &&read)
{
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        // The last line may lack its line end.
        if (end < 0)
            end = text.size();
        if (std::optional<Value> value = read(text.sliced(start, end - start)))
            return value;
        start = end + 1;
    }
    return std::nullopt;
}

#if !defined(Q_OS_WIN)

// Files under /proc and /sys report a size of 0: they are read to their end, never by size.
QByteArray readSystemFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty text, which the parsers here turn into nothing,
    // so callers need no check of their own.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The files of a control group that hold its limit and its usage.
struct CgroupFiles
{
    const char *limit;
    const char *usage;
};
constexpr CgroupFiles Version1Files{"memory.limit_in_bytes", "memory.usage_in_bytes"};
constexpr CgroupFiles Version2Files{"memory.max", "memory.current"};

// What a control group and each group above it still allow: the limit less the usage.
std::optional<quint64> cgroupRoom(const QString &mount, QByteArray path, CgroupFiles files)
{
    std::optional<quint64> room;
    // Groups above bind too, so the walk goes up to the mount itself: "/a/b", then "/a", then "".
    // If the inner group has 3 GB left and the one above it 1 GB, the answer is 1 GB.
    while (true) {
        const QString folder = mount + QString::fromLocal8Bit(path);
        const std::optional<quint64> limit =
            MemoryFiles::limitValue(readSystemFile(folder + u'/' + QLatin1StringView(files.limit)));
        const std::optional<quint64> usage =
            readDecimal(readSystemFile(folder + u'/' + QLatin1StringView(files.usage)));
        // Usage can exceed the limit; the unsigned difference would then wrap around to a huge
        // number, so the room is 0. A level lacking either file is skipped.
        if (limit && usage)
            keepSmallest(room, *limit > *usage ? *limit - *usage : 0);
        if (path.isEmpty() || path == "/")
            break;
        // Without a slash lastIndexOf gives -1, which is raised to 0 so that the path empties and
        // the loop ends.
        path.truncate(std::max<qsizetype>(path.lastIndexOf('/'), 0));
    }
    return room;
}

std::optional<quint64> rlimitRoom(int resource, std::optional<quint64> used)
{
    rlimit limit{};
    // An unlimited resource or an unknown usage sets no bound.
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || !used)
        return std::nullopt;
    const auto allowed = quint64(limit.rlim_cur);
    return allowed > *used ? allowed - *used : 0;
}

std::optional<quint64> systemAvailableMemory()
{
    std::optional<quint64> smallest =
        MemoryFiles::memAvailable(readSystemFile(QStringLiteral("/proc/meminfo")));

    const QByteArray groups = readSystemFile(QStringLiteral("/proc/self/cgroup"));
    if (const auto unified =
            MemoryFiles::cgroupPath(groups, MemoryFiles::CgroupHierarchy::Unified)) {
        // The unified hierarchy is mounted at /sys/fs/cgroup, or below it beside version 1.
        for (const QString &mount :
             {QStringLiteral("/sys/fs/cgroup"), QStringLiteral("/sys/fs/cgroup/unified")})
            keepSmallest(smallest, cgroupRoom(mount, *unified, Version2Files));
    }
    // Asked in addition to the unified hierarchy, since a system can have both mounted.
    if (const auto memory = MemoryFiles::cgroupPath(groups, MemoryFiles::CgroupHierarchy::Memory))
        keepSmallest(smallest,
                     cgroupRoom(QStringLiteral("/sys/fs/cgroup/memory"), *memory, Version1Files));

    const QByteArray status = readSystemFile(QStringLiteral("/proc/self/status"));
    // Each limit is compared with the usage it governs: the whole address space with VmSize, the
    // data segment with VmData.
    keepSmallest(smallest, rlimitRoom(RLIMIT_AS, MemoryFiles::statusField(status, "VmSize:")));
    keepSmallest(smallest, rlimitRoom(RLIMIT_DATA, MemoryFiles::statusField(status, "VmData:")));
    return smallest;
}

#else

std::optional<quint64> systemAvailableMemory()
{
    MEMORYSTATUSEX status{};
    // The call fails unless the size is set beforehand.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return std::nullopt;
    // A 32-bit process can run out of address space while physical memory is still free.
    return std::min(quint64(status.ullAvailPhys), quint64(status.ullAvailVirtual));
}

#endif

} // namespace

namespace MemoryFiles {

std::optional<quint64> statusField(QByteArrayView text, QByteArrayView field)
{
    return firstOfLines<quint64>(text, [field](QByteArrayView line) -> std::optional<quint64> {
        // The field has to include its colon, or a longer name with the same beginning would
        // match.
        if (!line.startsWith(field))
            return std::nullopt;
        QByteArrayView value = line.sliced(field.size()).trimmed();
        if (value.endsWith("kB"))
            value.chop(2);
        const std::optional<quint64> kibibytes = readDecimal(value);
        // "VmSize: 1234 kB" gives 1234 * 1024 = 1,263,616 bytes.
        return kibibytes ? std::optional(*kibibytes * 1024) : std::nullopt;
    });
}

std::optional<quint64> memAvailable(QByteArrayView meminfo)
{
    return statusField(meminfo, "MemAvailable:");
}

std::optional<QByteArray> cgroupPath(QByteArrayView text, CgroupHierarchy hierarchy)
{
    // Lines read "id:controllers:path"; version 2 has id 0 and no controllers.
    return firstOfLines<QByteArray>(
        text, [hierarchy](QByteArrayView line) -> std::optional<QByteArray> {
            // Only the first two colons separate, so a path may contain more of them. In
            // "0::/user.slice" they are at 1 and 2, which leaves no controllers and the path
            // "/user.slice".
            const qsizetype first = line.indexOf(':');
            const qsizetype second = first < 0 ? -1 : line.indexOf(':', first + 1);
            if (second < 0)
                return std::nullopt;
            const QByteArrayView controllers = line.sliced(first + 1, second - first - 1);
            // Split at the commas, so that "memory" has to be a whole name in a list such as
            // "cpu,memory".
            const bool matches = hierarchy == CgroupHierarchy::Unified
                                     ? controllers.isEmpty() && line.first(first) == "0"
                                     : controllers.toByteArray().split(',').contains("memory");
            if (!matches)
                return std::nullopt;
            QByteArray path = line.sliced(second + 1).toByteArray();
            while (path.size() > 1 && path.endsWith('/'))
                path.chop(1);
            // The root group becomes an empty path, so that it can be appended to the mount
            // without a trailing slash. That is still a find, unlike nullopt.
            return path == "/" ? QByteArray() : path;
        });
}

std::optional<quint64> limitValue(QByteArrayView text)
{
    const QByteArrayView trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == "max")
        return std::nullopt;
    const std::optional<quint64> value = readDecimal(trimmed);
    // Version 1 writes "no limit" as the largest page-aligned number.
    if (value && *value >= (quint64(1) << 62))
        return std::nullopt;
    return value;
}

} // namespace MemoryFiles

void overrideAvailableMemory(std::optional<quint64> bytes)
{
    // Stored before the flag, so that a thread that sees the flag turned on here also finds this
    // figure.
    overrideBytes = bytes.value_or(0);
    overridden = bytes.has_value();
}

std::optional<quint64> availableMemoryBytes()
{
    if (overridden)
        return quint64(overrideBytes);
    return systemAvailableMemory();
}
