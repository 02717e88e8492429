#include "replacing_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#if defined(Q_OS_UNIX)
#    include <cerrno>
#    include <csignal>
#    include <cstdlib>
#    include <cstring>
#    include <fcntl.h>
#    include <mutex>
#    include <sys/stat.h>
#    include <unistd.h>
#else
#    include <QSaveFile>
#endif

#if defined(Q_OS_UNIX)

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return ReplacingFile::tr("a folder");
    if (S_ISFIFO(mode))
        return ReplacingFile::tr("a FIFO");
    if (S_ISSOCK(mode))
        return ReplacingFile::tr("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return ReplacingFile::tr("a device");
    return ReplacingFile::tr("not a regular file");
}

// A file that grows beyond the process's file-size limit sends SIGXFSZ, which would end the
// program. Ignored, the write fails with EFBIG instead, which is reported like any other error.
void ignoreFileSizeSignal()
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

} // namespace

struct ReplacingFile::Platform
{
    QByteArray target; // the file that is replaced: the path, or the file a link points to
    QByteArray temporary;
    int descriptor = -1;
    qint64 written = 0;
    qint64 writebackStarted = 0; // bytes whose writing to the disk has been started
    int replacedDescriptor = -1; // the file that was replaced, until it is released

    void releaseReplaced()
    {
        if (replacedDescriptor >= 0)
            ::close(replacedDescriptor);
        replacedDescriptor = -1;
    }

    // Starts writing the bytes so far to the disk while the export goes on, so that the final
    // sync only waits for the last of them.
    void startWriteback()
    {
#    if defined(Q_OS_LINUX)
        constexpr qint64 Stretch = qint64(8) << 20;
        if (written - writebackStarted < Stretch)
            return;
        ::sync_file_range(descriptor, writebackStarted, written - writebackStarted,
                          SYNC_FILE_RANGE_WRITE);
        writebackStarted = written;
#    endif
    }

    void drop()
    {
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = -1;
        if (!temporary.isEmpty())
            ::unlink(temporary.constData());
        temporary.clear();
    }
};

ReplacingFile::ReplacingFile(QString path, QObject *parent)
    : QIODevice(parent), m_path(std::move(path)), m_platform(std::make_unique<Platform>())
{ }

ReplacingFile::~ReplacingFile()
{
    cancel();
    m_platform->releaseReplaced();
}

bool ReplacingFile::open(OpenMode mode)
{
    return mode == (WriteOnly | Unbuffered) && open();
}

void ReplacingFile::releaseReplacedFile()
{
    m_platform->releaseReplaced();
}

bool ReplacingFile::fail(const QString &reason)
{
    setErrorString(reason);
    m_platform->drop();
    QIODevice::close();
    return false;
}

bool ReplacingFile::open()
{
    ignoreFileSizeSignal();
    Platform &file = *m_platform;
    file.drop();
    file.written = file.writebackStarted = 0;
    const QString shownPath = QDir::toNativeSeparators(m_path);
    file.target = QFile::encodeName(m_path);

    mode_t permissions = 0;
    bool replacing = false;
    struct stat link
    {
    };
    if (::lstat(file.target.constData(), &link) == 0) {
        struct stat found = link;
        if (S_ISLNK(link.st_mode)) {
            if (::stat(file.target.constData(), &found) == 0) {
                if (!S_ISREG(found.st_mode))
                    return fail(ReplacingFile::tr("%1 is a link to %2, not to a regular file.")
                                    .arg(shownPath, kindOf(found.st_mode)));
                char *resolved = ::realpath(file.target.constData(), nullptr);
                if (!resolved)
                    return fail(systemError(errno));
                file.target = resolved;
                std::free(resolved);
                replacing = true;
            } else {
                // A link to nothing yet: the file is made where it points.
                file.target = QFile::encodeName(QFileInfo(m_path).symLinkTarget());
            }
        } else if (!S_ISREG(link.st_mode)) {
            return fail(ReplacingFile::tr("%1 is %2, not a regular file.")
                            .arg(shownPath, kindOf(link.st_mode)));
        } else {
            replacing = true;
        }
        if (replacing)
            permissions = found.st_mode & 07777;
    }

    const qsizetype slash = file.target.lastIndexOf('/');
    const QByteArray folder = slash >= 0 ? file.target.left(slash + 1) : QByteArray();
    const QByteArray name = file.target.mid(slash + 1);
    // Made with the usual permissions of a new file (the umask applies), and given the old
    // one's when it replaces one.
    for (int attempt = 0; file.descriptor < 0; ++attempt) {
        file.temporary = folder + '.' + name + '.'
                         + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        file.descriptor =
            ::open(file.temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file.descriptor < 0 && (errno != EEXIST || attempt == 100)) {
            const int error = errno;
            file.temporary.clear();
            return fail(systemError(error));
        }
    }
    if (replacing && ::fchmod(file.descriptor, permissions) != 0)
        return fail(systemError(errno));
    setErrorString({});
    return QIODevice::open(WriteOnly | Unbuffered);
}

qint64 ReplacingFile::writeData(const char *data, qint64 size)
{
    Platform &file = *m_platform;
    qint64 written = 0;
    while (written < size) {
        const ssize_t now = ::write(file.descriptor, data + written, std::size_t(size - written));
        if (now < 0) {
            if (errno == EINTR)
                continue;
            setErrorString(systemError(errno));
            return -1;
        }
        written += now;
    }
    file.written += written;
    file.startWriteback();
    return written;
}

qint64 ReplacingFile::readData(char *, qint64)
{
    return -1;
}

bool ReplacingFile::commit()
{
    Platform &file = *m_platform;
    if (file.descriptor < 0)
        return fail(errorString().isEmpty() ? ReplacingFile::tr("The file was not open.")
                                            : errorString());
    // Bytes that never reached the disk show their error here at the latest.
    if (::fdatasync(file.descriptor) != 0)
        return fail(systemError(errno));
    const int descriptor = std::exchange(file.descriptor, -1);
    if (::close(descriptor) != 0)
        return fail(systemError(errno));
    // Held open, the replaced file's blocks are freed when it is released, not by the rename.
    file.releaseReplaced();
    file.replacedDescriptor =
        ::open(file.target.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (::rename(file.temporary.constData(), file.target.constData()) != 0) {
        file.releaseReplaced();
        return fail(systemError(errno));
    }
    file.temporary.clear();
    // The rename itself is on the disk once the folder is.
    const qsizetype slash = file.target.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? file.target.left(slash) : QByteArrayLiteral("/");
    const int folderDescriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor >= 0) {
        ::fsync(folderDescriptor);
        ::close(folderDescriptor);
    }
    QIODevice::close();
    return true;
}

void ReplacingFile::cancel()
{
    m_platform->drop();
    if (isOpen())
        QIODevice::close();
}

#else

struct ReplacingFile::Platform
{
    std::unique_ptr<QSaveFile> file;
};

ReplacingFile::ReplacingFile(QString path, QObject *parent)
    : QIODevice(parent), m_path(std::move(path)), m_platform(std::make_unique<Platform>())
{ }

ReplacingFile::~ReplacingFile()
{
    cancel();
}

bool ReplacingFile::open(OpenMode mode)
{
    return mode == (WriteOnly | Unbuffered) && open();
}

bool ReplacingFile::fail(const QString &reason)
{
    setErrorString(reason);
    cancel();
    return false;
}

bool ReplacingFile::open()
{
    const QFileInfo info(m_path);
    if (info.exists() && !info.isFile())
        return fail(
            ReplacingFile::tr("%1 is not a regular file.").arg(QDir::toNativeSeparators(m_path)));
    m_platform->file = std::make_unique<QSaveFile>(m_path);
    if (!m_platform->file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(m_platform->file->errorString());
    setErrorString({});
    return QIODevice::open(WriteOnly | Unbuffered);
}

qint64 ReplacingFile::writeData(const char *data, qint64 size)
{
    const qint64 written = m_platform->file->write(data, size);
    if (written != size) {
        setErrorString(m_platform->file->errorString());
        return -1;
    }
    return written;
}

qint64 ReplacingFile::readData(char *, qint64)
{
    return -1;
}

bool ReplacingFile::commit()
{
    if (!m_platform->file || !m_platform->file->commit()) {
        return fail(m_platform->file ? m_platform->file->errorString()
                                     : ReplacingFile::tr("The file was not open."));
    }
    m_platform->file.reset();
    QIODevice::close();
    return true;
}

void ReplacingFile::releaseReplacedFile() { }

void ReplacingFile::cancel()
{
    if (m_platform->file)
        m_platform->file->cancelWriting();
    m_platform->file.reset();
    if (isOpen())
        QIODevice::close();
}

#endif
