#pragma once

#include <QtGlobal>

#if defined(Q_OS_LINUX)

#    include "core/available_memory.h"

#    include <QByteArray>
#    include <QDir>
#    include <QFile>
#    include <QString>

#    include <unistd.h>

// A memory control group of the test's own under the one it runs in, named name and the
// process id, that holds the processes moved into it to bytes of memory; it is removed again
// when this ends. Where none can be had here, skipReason() says why.
class MemoryControlGroup
{
public:
    MemoryControlGroup(const QString &name, quint64 bytes)
    {
        QFile self(QStringLiteral("/proc/self/cgroup"));
        const QByteArray groups = self.open(QIODevice::ReadOnly) ? self.readAll() : QByteArray();
        QString folder;
        QString limitFile;
        if (const auto path =
                MemoryFiles::cgroupPath(groups, MemoryFiles::CgroupHierarchy::Memory)) {
            folder = QStringLiteral("/sys/fs/cgroup/memory") + QString::fromLocal8Bit(*path);
            limitFile = QStringLiteral("memory.limit_in_bytes");
        } else if (const auto unified =
                       MemoryFiles::cgroupPath(groups, MemoryFiles::CgroupHierarchy::Unified)) {
            folder = QStringLiteral("/sys/fs/cgroup") + QString::fromLocal8Bit(*unified);
            limitFile = QStringLiteral("memory.max");
        }
        const QString group = folder + QStringLiteral("/%1-%2").arg(name).arg(getpid());
        if (folder.isEmpty() || !QDir().mkdir(group)) {
            m_skipReason = QStringLiteral(
                "no memory control group can be made here (that needs root and a writable one)");
            return;
        }
        m_path = group;
        QFile limit(group + u'/' + limitFile);
        if (!limit.open(QIODevice::WriteOnly) || limit.write(QByteArray::number(bytes) + '\n') < 0)
            m_skipReason = QStringLiteral("the control group takes no memory limit here");
    }
    MemoryControlGroup(const MemoryControlGroup &) = delete;
    MemoryControlGroup &operator=(const MemoryControlGroup &) = delete;
    ~MemoryControlGroup()
    {
        if (!m_path.isEmpty())
            QDir().rmdir(m_path);
    }

    // Empty once the group and its limit are in place.
    const QString &skipReason() const { return m_skipReason; }
    // Its folder, for a process started afresh to join with joinGroup().
    const QString &path() const { return m_path; }
    // Moves the calling process into the group: done in a child process.
    bool join() const { return joinGroup(m_path); }
    static bool joinGroup(const QString &path)
    {
        QFile procs(path + QStringLiteral("/cgroup.procs"));
        return procs.open(QIODevice::WriteOnly)
               && procs.write(QByteArray::number(getpid()) + '\n') > 0;
    }

private:
    QString m_path;
    QString m_skipReason;
};

#endif
