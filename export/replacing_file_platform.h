#pragma once

#include "replacing_file.h"

#include <QString>

#include <memory>
#include <optional>

// What a ReplacingFile does its own way on each system: replacing_file_unix.cpp and
// replacing_file_windows.cpp. A call that fails gives the reason, in the words the user reads;
// drop() then removes whatever the new file left.
class ReplacingFile::Platform
{
public:
    using Failure = std::optional<QString>;
    using Problem = ReplacingFile::Problem;

    static std::unique_ptr<Platform> create();
    virtual ~Platform() = default;

    // Checks what is at the path, and makes the new file that is to replace it.
    virtual Failure open(const QString &path) = 0;
    virtual Failure write(const char *data, qint64 size) = 0;
    // Everything written on the disk; the new file is closed for writing.
    virtual Failure flush() = 0;
    // The new file in the place of the old one, and that change on the disk.
    virtual Failure replace() = 0;
    // Drops the new file, before or after flush(); an earlier file stays as it was.
    virtual void drop() = 0;
    // Frees the space of the file that replace() replaced, where that waits until now.
    virtual void releaseReplaced() { }
    // Whether the last failure was the system refusing this user a file in the folder.
    virtual bool refusedForRights() const { return false; }
    // What the last failure was; set by each call that fails.
    Problem problem() const { return m_problem; }

protected:
    Problem m_problem = Problem::Other;

    static QString notOpen() { return ReplacingFile::tr("The file was not open."); }
    static QString readOnly(const QString &path);
    static QString notRegular(const QString &path, const QString &kind);
};
