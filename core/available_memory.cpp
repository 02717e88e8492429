#include "available_memory.h"

#if defined(Q_OS_WIN)
#    include <windows.h>
#else
#    include <QFile>
#endif

std::optional<quint64> AvailableMemoryBytes()
{
#if defined(Q_OS_WIN)
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return std::nullopt;
    return quint64(status.ullAvailPhys);
#else
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    while (!meminfo.atEnd()) {
        const QByteArray line = meminfo.readLine();
        if (!line.startsWith("MemAvailable:"))
            continue;
        bool ok = false;
        const quint64 kibibytes = line.mid(13).trimmed().split(' ').value(0).toULongLong(&ok);
        if (ok)
            return kibibytes * 1024;
    }
    return std::nullopt;
#endif
}
