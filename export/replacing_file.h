#pragma once

#include <QIODevice>
#include <QString>

#include <memory>

// A file written beside the one at a path, which replaces that one only when everything was
// written and is on the disk; a failed, cancelled or killed write leaves an earlier file as it
// was. On Linux the new file has no name until it is complete, so a killed export leaves
// nothing; where the file system cannot do that, it has a short hidden name, and the next
// export removes the ones no running export holds.
//
// Every error of writing, syncing and replacing is a failure whose errorString() names its
// cause. A path that is not a regular file (a folder, a device, a FIFO, or a link to one), or
// that the user may not write, is refused without touching it; a link to a regular file has
// its target replaced and stays. The new file gets the permissions, and where the process may,
// the owner and group of the one it replaces. Writing beyond the process's file-size limit
// fails like a full disk.
//
// No part of it needs the GUI thread: one thread at a time may use the object, the one that
// finishes the export for instance.
class ReplacingFile : public QIODevice
{
    Q_OBJECT

public:
    explicit ReplacingFile(QString path, QObject *parent = nullptr);
    ~ReplacingFile() override;

    const QString &path() const { return m_path; }

    // Makes the new file, for writing only (mode WriteOnly; writes are never buffered here).
    bool open(OpenMode mode) override;
    // Puts everything written on the disk and closes the file; the slow part of the end.
    bool flush();
    // Then gives the new file the old one's place, and puts that change on the disk.
    bool replace();
    // Drops the new file, before or after flush(); an earlier file stays as it was.
    void cancel();
    // The replaced file is kept open after replace(), so that freeing its space (which takes a
    // while for a large file) waits until this call or the end of the object.
    void releaseReplacedFile();

    bool isSequential() const override { return true; }
    // What the last failure was, where the user can act on it; Other for the rest, which
    // errorString() says in the system's words.
    enum class Problem {
        Other,
        NotAFile, // a folder, a device, …: errorString() names it
        ReadOnlyDisk,
        ReadOnlyFile,
        MissingFolder,
        NoPermission,
        DiskFull
    };
    Problem problem() const;
    // Whether the last failure was the system refusing this user to make a file in the folder,
    // as Windows does for C:\ unless the user is an administrator.
    bool refusedForRights() const;

    // What each system does its own way (replacing_file_platform.h).
    class Platform;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool fail(const QString &reason);

    QString m_path;
    std::unique_ptr<Platform> m_platform;
};
