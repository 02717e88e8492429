#pragma once

#include <QIODevice>
#include <QString>

#include <memory>

// A file written beside the one at a path, which replaces that one only when everything was
// written and is on the disk; a failed or cancelled write leaves an earlier file as it was.
//
// Every error of writing, syncing and replacing is a failure whose errorString() names its
// cause. A path that is not a regular file (a folder, a device, a FIFO, or a link to one) is
// refused without touching it; a link to a regular file has its target replaced and stays.
// Writing beyond the process's file-size limit fails like a full disk.
class ReplacingFile : public QIODevice
{
    Q_OBJECT

public:
    explicit ReplacingFile(QString path, QObject *parent = nullptr);
    ~ReplacingFile() override;

    const QString &path() const { return m_path; }

    // Opens the new file for writing.
    bool open();
    // Puts the new file in the place of the old one and closes it.
    bool commit();
    // Drops the new file.
    void cancel();
    // The replaced file is kept open after commit(), so that freeing its space (which takes a
    // while for a large file) waits until this call or the end of the object.
    void releaseReplacedFile();

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool open(OpenMode mode) override;
    bool fail(const QString &reason);

    QString m_path;
    struct Platform;
    std::unique_ptr<Platform> m_platform;
};
