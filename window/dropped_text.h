#pragma once

#include <QString>

#include <variant>

class QMimeData;

// A dropped file is read whole, up to this size: as much as Copy All puts on a clipboard.
inline constexpr qint64 LargestDroppedFile = qint64(64) << 20;

// Why a dropped file gives no text.
struct FileRefusal
{
    enum class Problem { NotAFile, Folder, TooLarge, NotText, Unreadable };
    QString path;
    Problem problem;
    QString reason; // the system's words, for Unreadable
};

// The text a drop brings: the contents of the local files it names, each read as the system's
// encoding unless it starts with a UTF-8 or UTF-16 byte-order mark, with a line end between
// them; otherwise its plain text, or else its links as written. A file that is not text, or
// larger than LargestDroppedFile, refuses the whole drop.
std::variant<QString, FileRefusal> droppedText(const QMimeData &data);

// Whether a drop brings anything droppedText() reads.
bool dropHasText(const QMimeData &data);

// The text of a file's bytes, or why it is no text.
std::variant<QString, FileRefusal::Problem> textOfFile(const QByteArray &bytes);
