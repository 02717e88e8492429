/*
 * Hands each step of writing a file to the platform object and turns the reasons it returns into
 * the device's error string and a false or -1 result. The calls run in order: open(), writes,
 * flush(), then replace(). A failure in any of these but a write also drops the new file, so the
 * export must start again from open().
 */
#include "replacing_file.h"

#include "replacing_file_platform.h"

#include <QDir>

QString ReplacingFile::Platform::readOnly(const QString &path)
{
    return ReplacingFile::tr("%1 is read-only, so it was not replaced.")
        .arg(QDir::toNativeSeparators(path));
}

QString ReplacingFile::Platform::notRegular(const QString &path, const QString &kind)
{
    return ReplacingFile::tr("%1 is %2, not a regular file.")
        .arg(QDir::toNativeSeparators(path), kind);
}

ReplacingFile::ReplacingFile(QString path, QObject *parent)
    : QIODevice(parent), m_path(std::move(path)), m_platform(Platform::create())
{ }

ReplacingFile::~ReplacingFile()
{
    // After a successful replace() this finds nothing left to drop; before one, it discards the
    // unfinished file.
    cancel();
    m_platform->releaseReplaced();
}

bool ReplacingFile::open(OpenMode mode)
{
    // Written to only, and never buffered here: the writer gathers its own blocks.
    if ((mode & ~OpenMode(Unbuffered)) != WriteOnly)
        return fail(tr("The file can only be opened for writing."));
    // A Failure holds a value only when the step failed, so true here means an error.
    if (const Platform::Failure failure = m_platform->open(m_path))
        return fail(*failure);
    setErrorString({});
    return QIODevice::open(WriteOnly | Unbuffered);
}

qint64 ReplacingFile::writeData(const char *data, qint64 size)
{
    // Unlike the other steps, a failed write keeps the new file until cancel() or the destructor.
    if (const Platform::Failure failure = m_platform->write(data, size)) {
        setErrorString(*failure);
        return -1;
    }
    return size;
}

qint64 ReplacingFile::readData(char *, qint64)
{
    return -1;
}

bool ReplacingFile::flush()
{
    // The device itself stays open until replace() or cancel() closes it.
    if (const Platform::Failure failure = m_platform->flush())
        return fail(*failure);
    return true;
}

bool ReplacingFile::replace()
{
    if (const Platform::Failure failure = m_platform->replace())
        return fail(*failure);
    QIODevice::close();
    return true;
}

void ReplacingFile::cancel()
{
    m_platform->drop();
    if (isOpen())
        QIODevice::close();
}

void ReplacingFile::releaseReplacedFile()
{
    m_platform->releaseReplaced();
}

ReplacingFile::Problem ReplacingFile::problem() const
{
    return m_platform->problem();
}

bool ReplacingFile::refusedForRights() const
{
    return m_platform->refusedForRights();
}

bool ReplacingFile::fail(const QString &reason)
{
    setErrorString(reason);
    cancel();
    return false;
}
