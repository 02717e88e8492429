#include "results_export.h"

#include "core/fan_out.h"
#include "core/large_allocation.h"
#include "core/run_shares.h"
#include "core/text_view.h"
#include "core/usable_cores.h"
#include "refusal_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#if defined(Q_OS_WIN)
#    include <windows.h>
#else
#    include <sys/statvfs.h>
#endif

namespace {

// Bytes are gathered to blocks of about this size before they are written.
constexpr qsizetype WriteBlockBytes = qsizetype(1) << 20;
// Text that needs the encoder is gathered to chunks of this many characters: one call of the
// encoder per chunk is far cheaper than one per entry.
constexpr qsizetype EncodeChunkCharacters = qsizetype(1) << 16;
// Entries written directly are shared out among threads from this many a thread on, and no
// more bytes than this are made ahead of their writing at once: a round on threads is timed
// against writing alone, so the less it holds, the less the slower way costs.
constexpr qint64 SmallestShare = qint64(1) << 15;
constexpr qint64 MostBytesAhead = qint64(16) << 20;

} // namespace

bool WriteWayChooser::shareOut() const
{
    if (m_cores < 2)
        return false;
    // The threads first: their first round wakes their CPUs and touches their blocks' memory,
    // and is not timed.
    if (!m_sharedStarted)
        return true;
    // Then alone and on threads in turn, a whole round each.
    if (!m_timed)
        return m_shared.rounds < m_alone.rounds;
    return m_sharing;
}

void WriteWayChooser::took(bool shared, qint64 bytes, std::chrono::nanoseconds duration)
{
    if (shared && !m_sharedStarted) {
        m_sharedStarted = true;
        return;
    }
    if (!m_timed) {
        Timing &timing = shared ? m_shared : m_alone;
        // A way that had its rounds while the other still has its own, as where a part too
        // short to share is written alone.
        if (timing.rounds == TimedRounds)
            return;
        timing.roundBytes += bytes;
        timing.roundNanoseconds += duration.count();
        if (timing.roundBytes < RoundBytes)
            return;
        timing.paces[std::size_t(timing.rounds++)] =
            paceOf(timing.roundBytes, timing.roundNanoseconds);
        timing.roundBytes = timing.roundNanoseconds = 0;
        if (const std::optional<bool> sharing = decided()) {
            m_sharing = *sharing;
            m_timed = true;
        }
        return;
    }
    m_sinceTimed += bytes;
    if (m_sinceTimed > m_timedAgainAfter) {
        // Each timing that chooses as the one before waits twice as long for the next.
        WriteWayChooser next(m_cores);
        next.m_lastSharing = m_sharing;
        next.m_timedAgainAfter = m_lastSharing == m_sharing
                                     ? std::min(2 * m_timedAgainAfter, LongestUntimed)
                                     : TimedAgainAfter;
        *this = next;
        return;
    }
    if (!shared)
        return;
    // Rounds on threads taken one after the other may keep a slower pace than rounds between
    // rounds alone: the threads must keep their gain over every stretch, or the rest is
    // written alone.
    m_sharedBytes += bytes;
    m_sharedNanoseconds += duration.count();
    if (m_sharedBytes < KeptBytes)
        return;
    if (paceOf(m_sharedBytes, m_sharedNanoseconds) <= Gain * m_alone.middlePace())
        m_sharing = false;
    m_sharedBytes = m_sharedNanoseconds = 0;
}

std::optional<bool> WriteWayChooser::decided() const
{
    // Threads take CPUs from the rest of the machine: they must gain a little at least.
    if (m_alone.rounds == TimedRounds && m_shared.rounds == TimedRounds)
        return m_shared.middlePace() > Gain * m_alone.middlePace();
    // The middle of three rounds is no faster than the faster of two of them and no slower
    // than the slower one: two rounds each may tell already what the third ones would.
    if (m_alone.rounds == 2 && m_shared.rounds == 2) {
        const auto [aloneSlower, aloneFaster] = std::minmax(m_alone.paces[0], m_alone.paces[1]);
        const auto [sharedSlower, sharedFaster] = std::minmax(m_shared.paces[0], m_shared.paces[1]);
        if (sharedFaster <= Gain * aloneSlower)
            return false;
        if (sharedSlower > Gain * aloneFaster)
            return true;
    }
    return std::nullopt;
}

double WriteWayChooser::Timing::middlePace() const
{
    std::array<double, TimedRounds> sorted = paces;
    std::sort(sorted.begin(), sorted.end());
    return sorted[TimedRounds / 2];
}

QString exportFilePath()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("C:\\A.txt");
#else
    return QDir(QDir::homePath()).filePath(QStringLiteral("A.txt"));
#endif
}

QString documentsExportPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("A.txt"));
}

std::optional<quint64> freeBytesAt(const QString &path)
{
    // The folder the file is made in: that of the file a link points to, where it is one.
    const QFileInfo info(path);
    const QString target = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    const QString folder = QFileInfo(target).absolutePath();
#if defined(Q_OS_WIN)
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(reinterpret_cast<const wchar_t *>(folder.utf16()), &available, nullptr,
                             nullptr))
        return std::nullopt;
    return quint64(available.QuadPart);
#else
    struct statvfs status
    {
    };
    if (::statvfs(QFile::encodeName(folder).constData(), &status) != 0)
        return std::nullopt;
    return quint64(status.f_bavail) * quint64(status.f_frsize);
#endif
}

LineWriter::LineWriter(const PartList &entries, QIODevice &device, LineEnding ending,
                       SystemEncoder encoder)
    : m_entries(&entries),
      m_device(&device),
      m_ending(ending),
      m_end(entries.count()),
      m_encoder(std::move(encoder)),
      m_way(usableCores())
{ }

void LineWriter::limitTo(qint64 first, qint64 count)
{
    Q_ASSERT(m_done == m_first && first >= 0 && count >= 0 && first + count <= m_entries->count());
    m_first = m_done = first;
    m_end = first + count;
    m_reader.reset();
    m_nextPart = 0;
    if (count > 0) {
        const std::size_t part = m_entries->partOf(first);
        m_reader.emplace(m_entries->parts()[part], first - m_entries->partStart(part));
        m_nextPart = part + 1;
    }
}

quint64 LineWriter::leastBytes() const
{
    return quint64(m_entries->textLength({m_first, m_end - m_first}, lineEndLength()));
}

bool LineWriter::encodeText()
{
    if (m_text.isEmpty())
        return true;
    const qsizetype needed = m_encoder.requiredSpace(m_text.size());
    if (m_used + needed > m_bytes.size() && !writeBytes())
        return false;
    if (needed > m_bytes.size()) {
        // Longer than a block: encoded and written on its own.
        const QByteArray encoded = m_encoder.encode(m_text);
        m_text.clear();
        return m_device->write(encoded) == encoded.size();
    }
    const char *end = m_encoder.appendToBuffer(m_bytes.data() + m_used, m_text);
    m_used = end - m_bytes.constData();
    m_text.clear();
    return true;
}

bool LineWriter::writeBytes()
{
    if (m_used == 0)
        return true;
    if (m_device->write(m_bytes.constData(), m_used) != m_used)
        return false;
    m_used = 0;
    return true;
}

bool LineWriter::appendLine(const char *data, qsizetype size)
{
    const qsizetype endLength = lineEndLength();
    const char *lineEnd = this->lineEnd().data();
    if (m_used + size + endLength > m_bytes.size()) {
        if (!writeBytes())
            return false;
        if (size + endLength > m_bytes.size()) {
            // Longer than a block: written on its own.
            return m_device->write(data, size) == size
                   && m_device->write(lineEnd, endLength) == endLength;
        }
    }
    char *to = m_bytes.data() + m_used;
    copyBytes(to, data, std::size_t(size)); // an empty entry may have no data at all
    copyBytes(to + size, lineEnd, std::size_t(endLength));
    m_used += size + endLength;
    return true;
}

bool LineWriter::write(StepBudget budget)
{
    try {
        return writeEntries(budget);
    } catch (const std::bad_alloc &) {
        m_error = QCoreApplication::translate("LineWriter", "Not enough memory");
        return false;
    }
}

bool LineWriter::writesDirectly(const ListPart &part) const
{
    return part.isLatin1() && (m_encoder.writesLatin1Unchanged() || part.isAscii());
}

bool LineWriter::writeThroughEncoder(QAnyStringView entry)
{
    // Stored bytes that the encoding writes as they are go out unchanged; other text goes
    // through the encoder.
    bool failed = false;
    const bool unchanged = entry.visit([this, &failed](auto view) {
        if constexpr (std::is_same_v<decltype(view), QLatin1StringView>) {
            if (m_encoder.writesLatin1Unchanged() || isAscii(view)) {
                failed = !encodeText() || !appendLine(view.data(), view.size());
                return true;
            }
        }
        return false;
    });
    if (failed)
        return false;
    if (unchanged)
        return true;
    visitText(entry, [this](auto view) { m_text.append(view); });
    m_text.append(QLatin1StringView(lineEnd()));
    return m_text.size() < EncodeChunkCharacters || encodeText();
}

bool LineWriter::writeDirectly(qint64 most, StepBudget &budget)
{
    // Lines the reader makes in a block of its own are written from there, without a copy.
    if (const PartReader::LineBlock block = m_reader->lineBlock(most, lineEnd());
        block.entries > 0) {
        if (!writeBytes()
            || m_device->write(block.bytes.data(), block.bytes.size()) != block.bytes.size())
            return false;
        m_done += block.entries;
        budget.entries -= block.entries;
        budget.characters -= block.bytes.size();
        return true;
    }
    const PartReader::Lines lines =
        m_reader->writeLines(m_bytes.data() + m_used, {m_bytes.size() - m_used, most}, lineEnd());
    const qint64 used = lines.bytes;
    const qint64 entries = lines.entries;
    m_used += used;
    m_done += entries;
    budget.entries -= entries;
    budget.characters -= used;
    if (entries > 0)
        return true;
    if (m_used > 0)
        return writeBytes(); // the block is full
    // A line longer than a block: through the general way, which writes it on its own.
    const bool written = writeThroughEncoder(m_reader->current());
    m_reader->advance();
    ++m_done;
    --budget.entries;
    return written;
}

bool LineWriter::writeDirectlyInParallel(qint64 most, StepBudget &budget)
{
    const ListPart &part = readPart();
    const qint64 start = m_reader->index();
    const qint64 lineBytes =
        std::max<qint64>(1, part.census().characters() / part.count() + lineEndLength());
    most = std::clamp<qint64>(MostBytesAhead / lineBytes, 1, most);
    const RunShares cut = shareRun(part, {start, most}, SmallestShare, false);
    if (cut.shares == 1)
        return writeDirectly(most, budget);
    struct Share
    {
        qint64 first = 0;
        qint64 count = 0;
        QByteArray *bytes = nullptr;
        qint64 used = 0;
        bool shortOfMemory = false;
        std::optional<PartReader> reader;
    };
    if (m_shareBytes.size() < cut.shares)
        m_shareBytes.resize(cut.shares);
    std::vector<Share> shares(cut.shares);
    for (std::size_t index = 0; index < shares.size(); ++index) {
        Share &share = shares[index];
        const EntryRange range = cut.share(index);
        share.first = range.first;
        share.count = range.count;
        share.bytes = &m_shareBytes[index];
        const qint64 wanted = share.count * lineBytes + (qint64(1) << 12);
        if (share.bytes->size() < wanted)
            share.bytes->resize(wanted);
        share.reader.emplace(part, share.first);
    }
    // Each thread reads the part from its own first entry on, into its own block; a line
    // longer than the average may make a block grow. The readers are made here, so that a
    // thread allocates only then.
    const auto writeShare = [lineEnd = lineEnd()](Share &share) {
        try {
            PartReader &reader = *share.reader;
            qint64 left = share.count;
            while (left > 0) {
                const PartReader::Lines written =
                    reader.writeLines(share.bytes->data() + share.used,
                                      {share.bytes->size() - share.used, left}, lineEnd);
                share.used += written.bytes;
                left -= written.entries;
                if (left > 0)
                    share.bytes->resize(share.bytes->size() * 2 + (qint64(1) << 20));
            }
        } catch (const std::bad_alloc &) {
            share.shortOfMemory = true;
        }
    };
    if (!writeBytes())
        return false;
    // The blocks are written here in order, each as soon as its share is done, while the
    // later ones are still being made.
    FanOut fanOut(shares.size(),
                  [&writeShare, &shares](std::size_t index) { writeShare(shares[index]); });
    bool written = true;
    for (std::size_t index = 0; index < shares.size(); ++index) {
        Share &share = shares[index];
        fanOut.await(index);
        if (share.shortOfMemory)
            throw std::bad_alloc();
        if (written && m_device->write(share.bytes->constData(), share.used) != share.used)
            written = false;
        budget.characters -= share.used;
    }
    if (!written)
        return false;
    m_reader.emplace(part, start + most);
    m_done += most;
    budget.entries -= most;
    return true;
}

bool LineWriter::writeEntries(StepBudget budget)
{
    if (m_bytes.isEmpty())
        m_bytes.resize(WriteBlockBytes);
    const std::vector<ListPart> &parts = m_entries->parts();
    while (budget.entries > 0 && budget.characters > 0 && m_done < m_end) {
        if (!m_reader || m_reader->atEnd()) {
            m_reader.emplace(parts[m_nextPart++], 0);
            continue;
        }
        const ListPart &part = readPart();
        if (writesDirectly(part)) {
            if (!encodeText())
                return false;
            const qint64 most =
                std::min({budget.entries, part.count() - m_reader->index(), m_end - m_done});
            // Lines made in blocks go faster alone than threads make them one by one.
            const bool shared =
                most >= 2 * SmallestShare && !m_reader->makesLineBlocks() && m_way.shareOut();
            const qint64 charactersBefore = budget.characters;
            const auto start = std::chrono::steady_clock::now();
            if (!(shared ? writeDirectlyInParallel(most, budget) : writeDirectly(most, budget)))
                return false;
            m_way.took(shared, charactersBefore - budget.characters,
                       std::chrono::steady_clock::now() - start);
            continue;
        }
        const QAnyStringView entry = m_reader->current();
        budget.characters -= entry.size() + 2;
        --budget.entries;
        const bool written = writeThroughEncoder(entry);
        m_reader->advance();
        ++m_done;
        if (!written)
            return false;
    }
    return m_done < m_end || (encodeText() && writeBytes());
}

ResultsExport::ResultsExport(const PartList &results, QString path, LineEnding ending)
    : m_file(std::move(path)), m_writer(results, m_file, ending)
{ }

bool ResultsExport::step(StepBudget budget)
{
    if (!m_opened) {
        const quint64 needed = m_writer.leastBytes();
        const std::optional<quint64> free = freeBytesAt(m_file.path());
        if (free && needed > *free) {
            m_noRoom = NoRoom{needed, *free};
            return false;
        }
        if (!m_file.open(QIODevice::WriteOnly))
            return false;
        m_opened = true;
    }
    return m_writer.write(budget);
}

WorkOutcome ResultsExport::finish(const std::stop_token &stop)
{
    Q_ASSERT(m_opened && isFinished());
    if (!m_file.flush())
        return WorkOutcome::Failed;
    // Until the file is in place, a stop leaves the earlier one as it was.
    if (stop.stop_requested())
        return WorkOutcome::Cancelled;
    if (!m_file.replace())
        return WorkOutcome::Failed;
    // Freeing the space of the file that was replaced can take a while: it is done here, on
    // the thread that finishes the export.
    m_file.releaseReplacedFile();
    return WorkOutcome::Finished;
}

QString ResultsExport::errorString() const
{
    if (m_noRoom)
        return RefusalTexts::notEnoughSpace(m_noRoom->neededBytes, m_file.path(),
                                            m_noRoom->freeBytes);
    return m_writer.errorString();
}

ExportFailure ResultsExport::failure() const
{
    using enum ExportFailure::Cause;
    ExportFailure failure{.path = m_file.path(), .reason = errorString()};
    // The earlier file is replaced only once the new one is complete.
    const QFileInfo earlier(m_file.path());
    failure.earlierFileKept = earlier.exists() && earlier.isFile();
    if (m_noRoom) {
        failure.cause = NotEnoughSpace;
        failure.neededBytes = m_noRoom->neededBytes;
        failure.freeBytes = m_noRoom->freeBytes;
        return failure;
    }
    switch (m_file.problem()) {
    case ReplacingFile::Problem::Other:
        break;
    case ReplacingFile::Problem::NotAFile:
        failure.cause = NotAFile;
        break;
    case ReplacingFile::Problem::ReadOnlyDisk:
        failure.cause = ReadOnlyDisk;
        break;
    case ReplacingFile::Problem::ReadOnlyFile:
        failure.cause = ReadOnlyFile;
        break;
    case ReplacingFile::Problem::MissingFolder:
        failure.cause = MissingFolder;
        break;
    case ReplacingFile::Problem::NoPermission:
        failure.cause = NoPermission;
        break;
    case ReplacingFile::Problem::DiskFull:
        failure.cause = DiskFull;
        break;
    }
    return failure;
}

ExportOutcome ExportResults(const PartList &results, const QString &path)
{
    ExportOutcome outcome;
    outcome.path = path;
    ResultsExport exporter(results, path);
    if (runToEnd(exporter) != WorkOutcome::Finished) {
        outcome.error = exporter.errorString();
        outcome.failure = exporter.failure();
        outcome.refusedForRights = exporter.refusedForRights();
        return outcome;
    }
    outcome.saved = true;
    outcome.lines = results.count();
    outcome.replacedCharacters = exporter.replacedCharacters();
    return outcome;
}
