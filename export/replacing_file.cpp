#include "replacing_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>

#if defined(Q_OS_UNIX)
#    include <cerrno>
#    include <csignal>
#    include <cstdlib>
#    include <cstring>
#    include <fcntl.h>
#    include <mutex>
#    include <optional>
#    include <sys/file.h>
#    include <sys/stat.h>
#    include <unistd.h>
#else
#    include <QSaveFile>
#    include <windows.h>
#endif

namespace {

QString notOpen()
{
    return ReplacingFile::tr("The file was not open.");
}

QString readOnly(const QString &path)
{
    return ReplacingFile::tr("%1 is read-only, so it was not replaced.")
        .arg(QDir::toNativeSeparators(path));
}

} // namespace

#if defined(Q_OS_UNIX)

namespace {

// New files are named so, whatever the name of the file they replace: short enough for any
// folder, and known to the cleaning of those a killed export left.
constexpr char TemporaryPrefix[] = ".pimbrake-";
constexpr char TemporarySuffix[] = ".tmp";

QByteArray temporaryName()
{
    return TemporaryPrefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36)
           + TemporarySuffix;
}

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

void closeDescriptor(int &descriptor)
{
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}

// Every export holds a lock on its new file while it has a name; a file of ours whose lock can
// be taken was left by an export that was killed.
void removeStaleTemporaries(const QByteArray &folderPath, int folder)
{
    QDirIterator found(QFile::decodeName(folderPath),
                       {QLatin1String(TemporaryPrefix) + u'*' + QLatin1String(TemporarySuffix)},
                       QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    while (found.hasNext()) {
        const QByteArray name = QFile::encodeName(found.nextFileInfo().fileName());
        constexpr int Flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
        int descriptor = ::openat(folder, name.constData(), O_RDONLY | Flags);
        if (descriptor < 0 && errno == EACCES)
            descriptor = ::openat(folder, name.constData(), O_WRONLY | Flags);
        if (descriptor < 0)
            continue;
        struct stat status
        {
        };
        if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1
            && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(folder, name.constData(), 0);
        ::close(descriptor);
    }
}

} // namespace

struct ReplacingFile::Platform
{
    QByteArray target; // the file that is replaced: the path, or the file a link points to
    QByteArray targetName; // its name in its folder
    int folder = -1; // the folder of the target
    QByteArray temporary; // the new file's name in the folder, while it has one
    int descriptor = -1; // the new file, written to until flush()
    int holder = -1; // the new file again, locked, until it is in place or dropped
    bool flushed = false;
    qint64 written = 0;
    qint64 writebackStarted = 0; // bytes whose writing to the disk has been started
    int replacedDescriptor = -1; // the file that was replaced, until it is released

    void releaseReplaced() { closeDescriptor(replacedDescriptor); }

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

    // An unnamed file, which vanishes with the process if it ends before the file is complete.
    // Null where the file system cannot make one.
    std::optional<int> createUnnamed()
    {
#    if defined(O_TMPFILE)
        descriptor = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (descriptor >= 0)
            return ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 || errno == ENOLCK ? 0 : errno;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return errno;
#    endif
        return std::nullopt;
    }

    // A file with a name of ours, locked before anything else could take it for a stale one.
    int createNamed()
    {
        for (int attempt = 0;; ++attempt) {
            const QByteArray name = temporaryName();
            const int made =
                ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (made < 0) {
                if (errno == EEXIST && attempt < 100)
                    continue;
                return errno;
            }
            // Where locks cannot be had at all, no export removes the file either.
            const bool locked = ::flock(made, LOCK_EX | LOCK_NB) == 0 || errno == ENOLCK;
            struct stat opened
            {
            }, named{};
            // An export that cleaned the folder in the moment before the lock removed it.
            if (locked && ::fstat(made, &opened) == 0
                && ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
                && opened.st_ino == named.st_ino && opened.st_dev == named.st_dev) {
                descriptor = made;
                temporary = name;
                return 0;
            }
            ::close(made);
            if (attempt == 100)
                return EEXIST;
        }
    }

    // Gives an unnamed file a name of ours, on which a rename can then put it in place.
    int linkUnnamed()
    {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(holder);
        for (int attempt = 0;; ++attempt) {
            const QByteArray name = temporaryName();
            int linked =
                ::linkat(AT_FDCWD, self.constData(), folder, name.constData(), AT_SYMLINK_FOLLOW);
            // Without /proc, those who may link a file by its descriptor alone.
            if (linked != 0 && errno == ENOENT)
                linked = ::linkat(holder, "", folder, name.constData(), AT_EMPTY_PATH);
            if (linked == 0) {
                temporary = name;
                return 0;
            }
            if (errno != EEXIST || attempt == 100)
                return errno;
        }
    }

    // The owner and group of the file replaced, where the process may give them: one that is
    // not root keeps the file for itself, with the group if it is one of its own.
    int takeOwner(uid_t owner, gid_t group)
    {
        struct stat made
        {
        };
        if (::fstat(descriptor, &made) != 0)
            return errno;
        if ((made.st_uid == owner && made.st_gid == group)
            || ::fchown(descriptor, owner, group) == 0)
            return 0;
        if (errno != EPERM)
            return errno;
        if (made.st_gid != group && ::fchown(descriptor, uid_t(-1), group) != 0 && errno != EPERM)
            return errno;
        return 0;
    }

    void drop()
    {
        closeDescriptor(descriptor);
        if (!temporary.isEmpty())
            ::unlinkat(folder, temporary.constData(), 0);
        temporary.clear();
        closeDescriptor(holder);
        closeDescriptor(folder);
        flushed = false;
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

    bool replacing = false;
    struct stat found
    {
    };
    if (::lstat(file.target.constData(), &found) == 0) {
        if (S_ISLNK(found.st_mode)) {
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
        } else if (!S_ISREG(found.st_mode)) {
            return fail(ReplacingFile::tr("%1 is %2, not a regular file.")
                            .arg(shownPath, kindOf(found.st_mode)));
        } else {
            replacing = true;
        }
    }
    // A rename would replace it all the same, as the folder is what allows it.
    if (replacing && ::faccessat(AT_FDCWD, file.target.constData(), W_OK, AT_EACCESS) != 0)
        return fail(errno == EACCES || errno == EROFS ? readOnly(m_path) : systemError(errno));

    const qsizetype slash = file.target.lastIndexOf('/');
    const QByteArray folder = slash > 0    ? file.target.left(slash)
                              : slash == 0 ? QByteArrayLiteral("/")
                                           : QByteArrayLiteral(".");
    file.targetName = file.target.mid(slash + 1);
    file.folder = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (file.folder < 0)
        return fail(systemError(errno));
    removeStaleTemporaries(folder, file.folder);

    // Made with the usual permissions of a new file (the umask applies), and given the old
    // one's when it replaces one.
    const std::optional<int> unnamed = file.createUnnamed();
    if (const int error = unnamed ? *unnamed : file.createNamed())
        return fail(systemError(error));
    file.holder = ::fcntl(file.descriptor, F_DUPFD_CLOEXEC, 0);
    if (file.holder < 0)
        return fail(systemError(errno));
    if (replacing) {
        if (const int error = file.takeOwner(found.st_uid, found.st_gid))
            return fail(systemError(error));
        if (::fchmod(file.descriptor, found.st_mode & 07777) != 0)
            return fail(systemError(errno));
    }
    setErrorString({});
    return QIODevice::open(WriteOnly | Unbuffered);
}

qint64 ReplacingFile::writeData(const char *data, qint64 size)
{
    Platform &file = *m_platform;
    if (file.descriptor < 0) {
        setErrorString(notOpen());
        return -1;
    }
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

bool ReplacingFile::flush()
{
    Platform &file = *m_platform;
    if (file.flushed)
        return true;
    if (file.descriptor < 0)
        return fail(notOpen());
    // Bytes that never reached the disk show their error here at the latest.
    if (::fdatasync(file.descriptor) != 0)
        return fail(systemError(errno));
    // The holder keeps the file, its lock and the means to name it.
    if (::close(std::exchange(file.descriptor, -1)) != 0 && errno != EINTR)
        return fail(systemError(errno));
    file.flushed = true;
    return true;
}

bool ReplacingFile::replace()
{
    Platform &file = *m_platform;
    if (!file.flushed)
        return fail(file.descriptor < 0 ? notOpen()
                                        : ReplacingFile::tr("The file is not on the disk yet."));
    if (file.temporary.isEmpty()) {
        if (const int error = file.linkUnnamed())
            return fail(systemError(error));
    }
    // Held open, the replaced file's blocks are freed when it is released, not by the rename.
    file.releaseReplaced();
    file.replacedDescriptor = ::openat(file.folder, file.targetName.constData(),
                                       O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (::renameat(file.folder, file.temporary.constData(), file.folder,
                   file.targetName.constData())
        != 0) {
        const int error = errno;
        file.releaseReplaced();
        return fail(systemError(error));
    }
    file.temporary.clear();
    // The rename itself is on the disk once the folder is.
    if (::fsync(file.folder) != 0)
        return fail(systemError(errno));
    file.drop();
    QIODevice::close();
    return true;
}

bool ReplacingFile::commit()
{
    return flush() && replace();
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

namespace {

// Whether the system refuses this user a new file in the folder. QSaveFile's error tells only
// that opening failed, so a file that is gone when closed is tried to tell the cause.
bool creatingIsDenied(const QString &folder)
{
    const QString probe = QDir::toNativeSeparators(QDir(folder).filePath(
        QStringLiteral(".pimbrake-%1.tmp").arg(QRandomGenerator::global()->generate64(), 0, 36)));
    const HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t *>(probe.utf16()), GENERIC_WRITE, 0, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    return GetLastError() == ERROR_ACCESS_DENIED;
}

} // namespace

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
    m_refusedForRights = false;
    const QFileInfo info(m_path);
    const QString shownPath = QDir::toNativeSeparators(m_path);
    // The same texts as on Linux.
    if (info.isDir())
        return fail(ReplacingFile::tr("%1 is %2, not a regular file.")
                        .arg(shownPath, ReplacingFile::tr("a folder")));
    if (info.exists() && !info.isFile())
        return fail(ReplacingFile::tr("%1 is not a regular file.").arg(shownPath));
    if (info.exists() && !info.isWritable())
        return fail(readOnly(m_path));
    m_platform->file = std::make_unique<QSaveFile>(m_path);
    if (!m_platform->file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        m_refusedForRights = creatingIsDenied(info.absolutePath());
        return fail(m_platform->file->errorString());
    }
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

bool ReplacingFile::flush()
{
    if (!m_platform->file)
        return fail(notOpen());
    // QSaveFile syncs the file to the disk in its commit; this hands it what is buffered.
    if (!m_platform->file->flush())
        return fail(m_platform->file->errorString());
    return true;
}

bool ReplacingFile::replace()
{
    if (!m_platform->file)
        return fail(notOpen());
    if (!m_platform->file->commit())
        return fail(m_platform->file->errorString());
    m_platform->file.reset();
    QIODevice::close();
    return true;
}

bool ReplacingFile::commit()
{
    return flush() && replace();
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
