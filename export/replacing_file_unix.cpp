#include "replacing_file_platform.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What an error of the system means to the user.
ReplacingFile::Problem problemOf(int error)
{
    using enum ReplacingFile::Problem;
    switch (error) {
    case EROFS:
        return ReadOnlyDisk;
    case EACCES:
    case EPERM:
        return NoPermission;
    case ENOENT:
    case ENOTDIR:
        return MissingFolder;
    case ENOSPC:
    case EDQUOT:
        return DiskFull;
    default:
        return Other;
    }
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

// Unix: plain writes into a file beside the target (unnamed until complete, on Linux), synced
// and renamed over it, with every step's error checked.
class UnixPlatform final : public ReplacingFile::Platform
{
public:
    Failure open(const QString &path) override;
    Failure write(const char *data, qint64 size) override;
    Failure flush() override;
    Failure replace() override;
    void drop() override;
    void releaseReplaced() override { closeDescriptor(m_replacedDescriptor); }

private:
    // The system's words for the error, which is noted as the problem.
    Failure systemError(int error)
    {
        m_problem = problemOf(error);
        return systemText(error);
    }
    Failure findTarget(const QString &path, std::optional<struct stat> &replaced);
    Failure openFolder();
    Failure createNewFile();
    Failure takeOver(const struct stat &replaced);

    QByteArray m_target; // the file that is replaced: the path, or the file a link points to
    QByteArray m_targetName; // its name in its folder
    int m_folder = -1; // the folder of the target
    QByteArray m_temporary; // the new file's name in the folder, while it has one
    int m_descriptor = -1; // the new file, written to until flush()
    int m_holder = -1; // the new file again, locked, until it is in place or dropped
    bool m_flushed = false;
    qint64 m_written = 0;
    qint64 m_writebackStarted = 0; // bytes whose writing to the disk has been started
    int m_replacedDescriptor = -1; // the file that was replaced, until it is released

    // Starts writing the bytes so far to the disk while the export goes on, so that the final
    // sync only waits for the last of them.
    void startWriteback()
    {
#if defined(Q_OS_LINUX)
        constexpr qint64 Stretch = qint64(8) << 20;
        if (m_written - m_writebackStarted < Stretch)
            return;
        ::sync_file_range(m_descriptor, m_writebackStarted, m_written - m_writebackStarted,
                          SYNC_FILE_RANGE_WRITE);
        m_writebackStarted = m_written;
#endif
    }

    // An unnamed file, which vanishes with the process if it ends before the file is complete.
    // Null where the file system cannot make one.
    std::optional<int> createUnnamed()
    {
#if defined(O_TMPFILE)
        m_descriptor = ::openat(m_folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (m_descriptor >= 0)
            return ::flock(m_descriptor, LOCK_EX | LOCK_NB) == 0 || errno == ENOLCK ? 0 : errno;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return errno;
#endif
        return std::nullopt;
    }

    // A file with a name of ours, locked before anything else could take it for a stale one.
    int createNamed()
    {
        for (int attempt = 0;; ++attempt) {
            const QByteArray name = temporaryName();
            const int made =
                ::openat(m_folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
                && ::fstatat(m_folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
                && opened.st_ino == named.st_ino && opened.st_dev == named.st_dev) {
                m_descriptor = made;
                m_temporary = name;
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
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_holder);
        for (int attempt = 0;; ++attempt) {
            const QByteArray name = temporaryName();
            int linked =
                ::linkat(AT_FDCWD, self.constData(), m_folder, name.constData(), AT_SYMLINK_FOLLOW);
            // Without /proc, those who may link a file by its descriptor alone.
            if (linked != 0 && errno == ENOENT)
                linked = ::linkat(m_holder, "", m_folder, name.constData(), AT_EMPTY_PATH);
            if (linked == 0) {
                m_temporary = name;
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
        if (::fstat(m_descriptor, &made) != 0)
            return errno;
        if ((made.st_uid == owner && made.st_gid == group)
            || ::fchown(m_descriptor, owner, group) == 0)
            return 0;
        if (errno != EPERM)
            return errno;
        if (made.st_gid != group && ::fchown(m_descriptor, uid_t(-1), group) != 0 && errno != EPERM)
            return errno;
        return 0;
    }
};

std::unique_ptr<ReplacingFile::Platform> ReplacingFile::Platform::create()
{
    return std::make_unique<UnixPlatform>();
}

UnixPlatform::Failure UnixPlatform::open(const QString &path)
{
    ignoreFileSizeSignal();
    drop();
    m_problem = Problem::Other;
    m_written = m_writebackStarted = 0;
    std::optional<struct stat> replaced;
    if (Failure failure = findTarget(path, replaced))
        return failure;
    // A rename would replace it all the same, as the folder is what allows it.
    if (replaced && ::faccessat(AT_FDCWD, m_target.constData(), W_OK, AT_EACCESS) != 0) {
        if (errno != EACCES && errno != EROFS)
            return systemError(errno);
        m_problem = errno == EROFS ? Problem::ReadOnlyDisk : Problem::ReadOnlyFile;
        return readOnly(path);
    }
    if (Failure failure = openFolder())
        return failure;
    if (Failure failure = createNewFile())
        return failure;
    return replaced ? takeOver(*replaced) : Failure();
}

// The file that is replaced: the path, or the regular file a link there points to; refused
// when it is anything else. Unset when there is none yet.
UnixPlatform::Failure UnixPlatform::findTarget(const QString &path,
                                               std::optional<struct stat> &replaced)
{
    m_target = QFile::encodeName(path);
    struct stat found
    {
    };
    if (::lstat(m_target.constData(), &found) != 0)
        return {};
    if (!S_ISLNK(found.st_mode)) {
        if (!S_ISREG(found.st_mode)) {
            m_problem = Problem::NotAFile;
            return notRegular(path, kindOf(found.st_mode));
        }
        replaced = found;
        return {};
    }
    if (::stat(m_target.constData(), &found) != 0) {
        // A link to nothing yet: the file is made where it points.
        m_target = QFile::encodeName(QFileInfo(path).symLinkTarget());
        return {};
    }
    if (!S_ISREG(found.st_mode)) {
        m_problem = Problem::NotAFile;
        return ReplacingFile::tr("%1 is a link to %2, not to a regular file.")
            .arg(QDir::toNativeSeparators(path), kindOf(found.st_mode));
    }
    char *resolved = ::realpath(m_target.constData(), nullptr);
    if (!resolved)
        return systemError(errno);
    m_target = resolved;
    std::free(resolved);
    replaced = found;
    return {};
}

UnixPlatform::Failure UnixPlatform::openFolder()
{
    const qsizetype slash = m_target.lastIndexOf('/');
    const QByteArray folderPath = slash > 0    ? m_target.left(slash)
                                  : slash == 0 ? QByteArrayLiteral("/")
                                               : QByteArrayLiteral(".");
    m_targetName = m_target.mid(slash + 1);
    m_folder = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0)
        return systemError(errno);
    removeStaleTemporaries(folderPath, m_folder);
    return {};
}

// Made with the usual permissions of a new file (the umask applies); takeOver() gives it the
// old one's.
UnixPlatform::Failure UnixPlatform::createNewFile()
{
    const std::optional<int> unnamed = createUnnamed();
    if (const int error = unnamed ? *unnamed : createNamed())
        return systemError(error);
    m_holder = ::fcntl(m_descriptor, F_DUPFD_CLOEXEC, 0);
    if (m_holder < 0)
        return systemError(errno);
    return {};
}

UnixPlatform::Failure UnixPlatform::takeOver(const struct stat &replaced)
{
    if (const int error = takeOwner(replaced.st_uid, replaced.st_gid))
        return systemError(error);
    if (::fchmod(m_descriptor, replaced.st_mode & 07777) != 0)
        return systemError(errno);
    return {};
}

UnixPlatform::Failure UnixPlatform::write(const char *data, qint64 size)
{
    if (m_descriptor < 0)
        return notOpen();
    qint64 done = 0;
    while (done < size) {
        const ssize_t now = ::write(m_descriptor, data + done, std::size_t(size - done));
        if (now < 0) {
            if (errno == EINTR)
                continue;
            return systemError(errno);
        }
        done += now;
    }
    m_written += done;
    startWriteback();
    return {};
}

UnixPlatform::Failure UnixPlatform::flush()
{
    if (m_flushed)
        return {};
    if (m_descriptor < 0)
        return notOpen();
    // Bytes that never reached the disk show their error here at the latest.
    if (::fdatasync(m_descriptor) != 0)
        return systemError(errno);
    // The holder keeps the file, its lock and the means to name it.
    if (::close(std::exchange(m_descriptor, -1)) != 0 && errno != EINTR)
        return systemError(errno);
    m_flushed = true;
    return {};
}

UnixPlatform::Failure UnixPlatform::replace()
{
    if (!m_flushed)
        return m_descriptor < 0 ? notOpen() : ReplacingFile::tr("The file is not on the disk yet.");
    if (m_temporary.isEmpty()) {
        if (const int error = linkUnnamed())
            return systemError(error);
    }
    // Held open, the replaced file's blocks are freed when it is released, not by the rename.
    releaseReplaced();
    m_replacedDescriptor = ::openat(m_folder, m_targetName.constData(),
                                    O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (::renameat(m_folder, m_temporary.constData(), m_folder, m_targetName.constData()) != 0) {
        const int error = errno;
        releaseReplaced();
        return systemError(error);
    }
    m_temporary.clear();
    // The rename itself is on the disk once the folder is.
    if (::fsync(m_folder) != 0)
        return systemError(errno);
    drop();
    return {};
}

void UnixPlatform::drop()
{
    closeDescriptor(m_descriptor);
    if (!m_temporary.isEmpty())
        ::unlinkat(m_folder, m_temporary.constData(), 0);
    m_temporary.clear();
    closeDescriptor(m_holder);
    closeDescriptor(m_folder);
    m_flushed = false;
}
