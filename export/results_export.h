#pragma once

#include "core/part_list.h"
#include "core/stepped_job.h"
#include "replacing_file.h"
#include "system_encoder.h"

#include <QIODevice>
#include <QString>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// Where the results are written: "C:\A.txt" where paths have drive letters, otherwise "A.txt" in
// the user's home folder.
QString exportFilePath();
// A.txt in the user's Documents folder: offered when the system refuses this user the folder of
// exportFilePath(), as Windows refuses C:\ to all but administrators.
QString documentsExportPath();

// How each line written out ends.
enum class LineEnding { CrLf, Lf };

// Why an export saved nothing, in the terms its messages use (refusal_texts.h).
struct ExportFailure
{
    enum class Cause {
        NotEnoughSpace, // seen before anything was written
        DiskFull, // while it was written
        NotAFile, // a folder or a device is where the file was to go; reason names it
        ReadOnlyDisk,
        ReadOnlyFile, // the file it was to replace
        MissingFolder,
        NoPermission, // to make a file in the folder
        Other // in reason, the system's or the writer's words
    };
    Cause cause = Cause::Other;
    QString path{}; // the file it was to write
    QString reason{};
    quint64 neededBytes = 0; // for NotEnoughSpace
    quint64 freeBytes = 0;
    bool earlierFileKept = false; // a file was there before, and is as it was
};

// Whether the bytes of a long stretch are made faster on several threads than on the writing
// thread alone. Threads pay where making the numbers costs more than writing them (to
// /dev/null, a fast disk); where one write() sets the pace (a pipe, a tmpfs), the threads'
// blocks, made ahead, come to it from memory rather than from the cache, and slow it down.
// Both ways are timed in rounds taken in turn, so that a change in the machine's pace meets
// both alike, and compared at their middle round: a round on threads varies far more than one
// alone (helpers start, blocks come from memory), and the best of a few would take the threads
// on a lucky one. The threads are kept while they keep their gain, and both ways are timed
// again now and then, as a pipe's reader may change its pace.
class WriteWayChooser
{
public:
    // Each way is timed over this many rounds of at least this many bytes, and both again once
    // this many more were written, and twice as many after every timing that chose the same
    // way, up to the longest: a few hundredths of the time at most go to the slower way.
    static constexpr int TimedRounds = 3;
    static constexpr qint64 RoundBytes = qint64(8) << 20;
    static constexpr qint64 TimedAgainAfter = qint64(1) << 30;
    static constexpr qint64 LongestUntimed = qint64(16) << 30;
    // Threads are kept while every stretch of this many bytes they write goes this much faster
    // than the middle round alone.
    static constexpr qint64 KeptBytes = qint64(64) << 20;
    static constexpr double Gain = 1.1;

    explicit WriteWayChooser(unsigned cores) : m_cores(cores) { }

    bool shareOut() const;
    // What the last stretch written in the one way or the other took.
    void took(bool shared, qint64 bytes, std::chrono::nanoseconds duration);

private:
    struct Timing
    {
        std::array<double, TimedRounds> paces{}; // bytes per nanosecond, one a round
        int rounds = 0;
        qint64 roundBytes = 0; // of the round under way
        qint64 roundNanoseconds = 0;

        double middlePace() const;
    };
    // Whether threads are faster, once the rounds so far tell.
    std::optional<bool> decided() const;
    static double paceOf(qint64 bytes, qint64 nanoseconds)
    {
        return double(bytes) / double(std::max<qint64>(nanoseconds, 1));
    }

    unsigned m_cores;
    Timing m_alone;
    Timing m_shared;
    bool m_sharedStarted = false; // the untimed first round on threads is behind
    bool m_timed = false; // both ways are, and m_sinceTimed counts on
    bool m_sharing = false; // what the timing chose, while the threads keep their gain
    qint64 m_sinceTimed = 0; // bytes written since both ways were timed
    qint64 m_timedAgainAfter = TimedAgainAfter;
    std::optional<bool> m_lastSharing; // what the timing before this one chose
    qint64 m_sharedBytes = 0; // on threads since their gain was last checked
    qint64 m_sharedNanoseconds = 0;
};

// Writes a list to a device, one line per entry ending in CR LF (or LF alone), in the system's
// 8-bit encoding. Done in steps, so that a long export can show its progress and be cancelled.
class LineWriter
{
public:
    LineWriter(const PartList &entries, QIODevice &device, LineEnding ending = LineEnding::CrLf,
               SystemEncoder encoder = SystemEncoder());

    // Writes only the entries [first, first + count) of the list; before the first write.
    void limitTo(qint64 first, qint64 count);

    qint64 totalEntries() const { return m_end - m_first; }
    qint64 doneEntries() const { return m_done - m_first; }
    // The bytes the lines take at least (as many as their characters where each is one byte,
    // as is usual), and the line ends.
    quint64 leastBytes() const;
    bool isFinished() const { return m_done == m_end && m_used == 0 && m_text.isEmpty(); }

    // Writes up to budget more entries (at least one while any is left), and everything still
    // held once the last is written; false when the device failed.
    bool write(StepBudget budget);
    QString errorString() const { return m_error.isEmpty() ? m_device->errorString() : m_error; }
    // The characters that had no form in the encoding and were written as its replacement.
    CharacterReplacement replacedCharacters() const { return m_encoder.replacedCharacters(); }

private:
    bool writeEntries(StepBudget budget);
    // Whether a part's text goes out as its Latin-1 bytes, written straight into the block.
    bool writesDirectly(const ListPart &part) const;
    // Writes up to most entries of the current part that way; false when the device failed.
    bool writeDirectly(qint64 most, StepBudget &budget);
    // The same on several threads, each into a block of its own, written in order.
    bool writeDirectlyInParallel(qint64 most, StepBudget &budget);
    bool writeThroughEncoder(QAnyStringView entry);
    bool encodeText(); // moves the text waiting to be encoded into the block
    bool appendLine(const char *data, qsizetype size);
    bool writeBytes(); // writes the block out

    qsizetype lineEndLength() const { return lineEnd().size(); }
    // The bytes that end each line.
    QByteArrayView lineEnd() const
    {
        return m_ending == LineEnding::CrLf ? QByteArrayView("\r\n", 2) : QByteArrayView("\n", 1);
    }

    const PartList *m_entries;
    QIODevice *m_device;
    LineEnding m_ending;
    std::size_t m_nextPart = 0; // the part whose reading starts next
    // The part being read.
    const ListPart &readPart() const { return m_entries->parts()[m_nextPart - 1]; }
    std::optional<PartReader> m_reader;
    qint64 m_first = 0; // the entries written are [m_first, m_end)
    qint64 m_end;
    qint64 m_done = 0; // the entry written next
    SystemEncoder m_encoder;
    QString m_text; // lines waiting to be encoded
    QByteArray m_bytes; // the block of bytes waiting to be written: m_used of them
    qsizetype m_used = 0;
    QString m_error; // a failure of the writer's own, not of the device
    // The blocks of the threads that write directly, kept from step to step so that their
    // memory is touched for the first time only once.
    std::vector<QByteArray> m_shareBytes;
    WriteWayChooser m_way;
};

// The export of the results list, a SteppedJob: written to a file beside the export file, which
// replaces it only when everything was written and is on the disk. Until then, and when it
// fails or is cancelled, an earlier file stays as it was.
class ResultsExport
{
public:
    explicit ResultsExport(const PartList &results, QString path = exportFilePath(),
                           LineEnding ending = LineEnding::CrLf);

    const QString &path() const { return m_file.path(); }
    // Writes only the entries [first, first + count) of the list; before the first step.
    void limitTo(qint64 first, qint64 count) { m_writer.limitTo(first, count); }
    qint64 totalEntries() const { return m_writer.totalEntries(); }
    qint64 doneEntries() const { return m_writer.doneEntries(); }
    // The bytes the file takes at least; exact for text that is one byte a character.
    quint64 leastBytes() const { return m_writer.leastBytes(); }
    bool isFinished() const { return m_opened && m_writer.isFinished(); }

    // The first step compares the bytes to write with the free space of the file's file system,
    // and refuses, touching nothing, when they cannot fit; then it opens the file. False when
    // that, opening or writing failed.
    bool step(StepBudget budget);
    // Puts what was written on the disk and then in the place of the export file, unless stop
    // was requested before that.
    WorkOutcome finish(const std::stop_token &stop);
    // Drops what was written.
    void cancel() { m_file.cancel(); }
    // The file is in place once finish() said so.
    static constexpr bool ShownByCommit = false;
    void commit() { }

    QString errorString() const;
    // The failure, once step() or finish() said there was one.
    ExportFailure failure() const;
    CharacterReplacement replacedCharacters() const { return m_writer.replacedCharacters(); }
    // Whether the failure was the system refusing this user the file's folder.
    bool refusedForRights() const { return m_file.refusedForRights(); }

private:
    // The free space the first step found too small for the export.
    struct NoRoom
    {
        quint64 neededBytes;
        quint64 freeBytes;
    };
    std::optional<NoRoom> m_noRoom;
    ReplacingFile m_file;
    LineWriter m_writer;
    bool m_opened = false;
};

struct ExportOutcome
{
    bool saved = false;
    QString path;
    QString error; // why nothing was saved
    ExportFailure failure;
    bool refusedForRights = false; // the system refused this user the file's folder
    qint64 lines = 0;
    CharacterReplacement replacedCharacters;
};

// Writes the whole results list at once.
ExportOutcome ExportResults(const PartList &results, const QString &path = exportFilePath());

// The bytes that users may still write to the file system that holds path, when it says.
std::optional<quint64> freeBytesAt(const QString &path);
