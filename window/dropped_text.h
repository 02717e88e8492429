#pragma once

#include <QString>

#include <variant>

class QMimeData;

// A dropped file is read whole, up to this size: as much as Copy All puts on a clipboard.
inline constexpr qint64 LargestDroppedFile = qint64(64) << 20;

// Why a drop gives no text: one of its files, or the drop itself (NothingHandedOver, without
// a path: the program it came from handed over no text, or an empty one).
struct FileRefusal
{
    enum class Problem { NotAFile, Folder, TooLarge, NotText, Unreadable, NothingHandedOver };
    QString path;
    Problem problem;
    QString reason; // the system's words, for Unreadable
};

// The text a drop brings: the contents of the local files it names, each read as the system's
// encoding unless it starts with a UTF-8 or UTF-16 byte-order mark, with a line end between
// them; otherwise its plain text, or else its links as written (from its list of links, or from
// a browser's own format where that list has none). A file that is not text, or larger than
// LargestDroppedFile, refuses the whole drop, and so does a drop without files that hands over
// no text. The formats it reads are fetched from the drop's source as they are read.
std::variant<QString, FileRefusal> droppedText(const QMimeData &data);

// Whether a drop brings anything droppedText() reads.
bool dropHasText(const QMimeData &data);

// The text of a file's bytes, or why it is no text.
std::variant<QString, FileRefusal::Problem> textOfFile(const QByteArray &bytes);
