#include "replacing_file_platform.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <windows.h>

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

// Windows: QSaveFile, whose commit syncs and renames; a path that is not a regular file, or
// may not be written, is refused first with the same texts as on Unix.
class WindowsPlatform final : public ReplacingFile::Platform
{
public:
    Failure open(const QString &path) override;
    Failure write(const char *data, qint64 size) override;
    Failure flush() override;
    Failure replace() override;
    void drop() override;
    bool refusedForRights() const override { return m_refusedForRights; }

private:
    std::unique_ptr<QSaveFile> m_file;
    bool m_refusedForRights = false;
};

std::unique_ptr<ReplacingFile::Platform> ReplacingFile::Platform::create()
{
    return std::make_unique<WindowsPlatform>();
}

WindowsPlatform::Failure WindowsPlatform::open(const QString &path)
{
    drop();
    m_refusedForRights = false;
    m_problem = Problem::Other;
    const QFileInfo info(path);
    if (info.isDir() || (info.exists() && !info.isFile()))
        m_problem = Problem::NotAFile;
    if (info.isDir())
        return notRegular(path, ReplacingFile::tr("a folder"));
    if (info.exists() && !info.isFile())
        return ReplacingFile::tr("%1 is not a regular file.").arg(QDir::toNativeSeparators(path));
    if (info.exists() && !info.isWritable()) {
        m_problem = Problem::ReadOnlyFile;
        return readOnly(path);
    }
    m_file = std::make_unique<QSaveFile>(path);
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        m_refusedForRights = creatingIsDenied(info.absolutePath());
        if (m_refusedForRights)
            m_problem = Problem::NoPermission;
        else if (!QFileInfo::exists(info.absolutePath()))
            m_problem = Problem::MissingFolder;
        return m_file->errorString();
    }
    return {};
}

WindowsPlatform::Failure WindowsPlatform::write(const char *data, qint64 size)
{
    if (!m_file)
        return notOpen();
    if (m_file->write(data, size) != size) {
        const DWORD error = GetLastError();
        if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
            m_problem = Problem::DiskFull;
        return m_file->errorString();
    }
    return {};
}

WindowsPlatform::Failure WindowsPlatform::flush()
{
    if (!m_file)
        return notOpen();
    // QSaveFile syncs the file to the disk in its commit; this hands it what is buffered.
    if (!m_file->flush())
        return m_file->errorString();
    return {};
}

WindowsPlatform::Failure WindowsPlatform::replace()
{
    if (!m_file)
        return notOpen();
    if (!m_file->commit())
        return m_file->errorString();
    m_file.reset();
    return {};
}

void WindowsPlatform::drop()
{
    if (m_file)
        m_file->cancelWriting();
    m_file.reset();
}
