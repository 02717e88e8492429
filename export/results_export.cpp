#include "results_export.h"

#include "core/large_allocation.h"
#include "core/text_view.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <new>

namespace {

// Bytes are gathered to blocks of about this size before they are written.
constexpr qsizetype WriteBlockBytes = qsizetype(1) << 20;
// Text that needs the encoder is gathered to chunks of this many characters: one call of the
// encoder per chunk is far cheaper than one per entry.
constexpr qsizetype EncodeChunkCharacters = qsizetype(1) << 16;
constexpr char LineEnd[] = "\r\n";

bool isAscii(QLatin1StringView text)
{
    unsigned char seen = 0;
    for (const char c : text)
        seen |= static_cast<unsigned char>(c);
    return seen < 0x80;
}

} // namespace

QString exportFilePath()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("C:\\A.txt");
#else
    return QDir(QDir::homePath()).filePath(QStringLiteral("A.txt"));
#endif
}

LineWriter::LineWriter(const EntryList &entries, QIODevice &device)
    : m_entries(&entries),
      m_device(&device),
      m_next(entries.begin()),
      m_encoder(QStringConverter::System)
{
    const QByteArray name = QByteArray(m_encoder.name()).toLower();
    m_latin1Unchanged = name == "iso-8859-1" || name == "latin1";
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
    if (m_used + size + 2 > m_bytes.size()) {
        if (!writeBytes())
            return false;
        if (size + 2 > m_bytes.size()) {
            // Longer than a block: written on its own.
            return m_device->write(data, size) == size && m_device->write(LineEnd, 2) == 2;
        }
    }
    char *to = m_bytes.data() + m_used;
    copyBytes(to, data, std::size_t(size)); // an empty entry may have no data at all
    to[size] = '\r';
    to[size + 1] = '\n';
    m_used += size + 2;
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

bool LineWriter::writeEntries(StepBudget budget)
{
    if (m_bytes.isEmpty())
        m_bytes.resize(WriteBlockBytes);
    for (; budget.entries > 0 && budget.characters > 0 && m_done < m_entries->count();
         --budget.entries, ++m_next, ++m_done) {
        const QAnyStringView entry = *m_next;
        budget.characters -= entry.size() + 2;
        // Stored bytes that the encoding writes as they are go out unchanged; other text goes
        // through the encoder.
        bool failed = false;
        const bool unchanged = entry.visit([this, &failed](auto view) {
            if constexpr (std::is_same_v<decltype(view), QLatin1StringView>) {
                if (m_latin1Unchanged || isAscii(view)) {
                    failed = !encodeText() || !appendLine(view.data(), view.size());
                    return true;
                }
            }
            return false;
        });
        if (failed)
            return false;
        if (unchanged)
            continue;
        visitText(entry, [this](auto view) { m_text.append(view); });
        m_text.append(QLatin1StringView(LineEnd, 2));
        if (m_text.size() >= EncodeChunkCharacters && !encodeText())
            return false;
    }
    return m_done < m_entries->count() || (encodeText() && writeBytes());
}

ResultsExport::ResultsExport(const EntryList &results, QString path)
    : m_file(std::move(path)), m_writer(results, m_file)
{ }

bool ResultsExport::step(StepBudget budget)
{
    if (!m_opened) {
        if (!m_file.open())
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

ExportOutcome ExportResults(const EntryList &results, const QString &path)
{
    ExportOutcome outcome;
    outcome.path = path;
    ResultsExport exporter(results, path);
    if (runToEnd(exporter) != WorkOutcome::Finished) {
        outcome.error = exporter.errorString();
        return outcome;
    }
    outcome.saved = true;
    outcome.lines = results.count();
    outcome.replacedCharacters = exporter.replacedCharacters();
    return outcome;
}
