#include "results_export.h"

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

void LineWriter::encodeText()
{
    if (m_text.isEmpty())
        return;
    const qsizetype used = m_bytes.size();
    m_bytes.resize(used + m_encoder.requiredSpace(m_text.size()));
    const char *end = m_encoder.appendToBuffer(m_bytes.data() + used, m_text);
    m_bytes.resize(end - m_bytes.constData());
    m_text.clear();
}

bool LineWriter::writeBytes()
{
    encodeText();
    if (m_bytes.isEmpty())
        return true;
    if (m_device->write(m_bytes.constData(), m_bytes.size()) != m_bytes.size())
        return false;
    m_bytes.clear();
    return true;
}

bool LineWriter::write(qsizetype budget)
{
    try {
        return writeEntries(budget);
    } catch (const std::bad_alloc &) {
        m_error = QCoreApplication::translate("LineWriter", "Not enough memory");
        return false;
    }
}

bool LineWriter::writeEntries(qsizetype budget)
{
    if (m_bytes.capacity() < WriteBlockBytes)
        m_bytes.reserve(WriteBlockBytes + WriteBlockBytes / 4);
    for (; budget > 0 && m_done < m_entries->count(); --budget, ++m_next, ++m_done) {
        const QAnyStringView entry = *m_next;
        // Stored bytes that the encoding writes as they are go out unchanged; other text goes
        // through the encoder.
        const bool unchanged = entry.visit([this](auto view) {
            if constexpr (std::is_same_v<decltype(view), QLatin1StringView>) {
                if (m_latin1Unchanged || isAscii(view)) {
                    encodeText();
                    m_bytes.append(view.data(), view.size());
                    m_bytes.append(LineEnd, 2);
                    return true;
                }
            }
            return false;
        });
        if (unchanged) {
            if (m_bytes.size() >= WriteBlockBytes && !writeBytes())
                return false;
            continue;
        }
        visitText(entry, [this](auto view) { m_text.append(view); });
        m_text.append(QLatin1StringView(LineEnd, 2));
        if (m_text.size() >= EncodeChunkCharacters) {
            encodeText();
            if (m_bytes.size() >= WriteBlockBytes && !writeBytes())
                return false;
        }
    }
    return m_done < m_entries->count() || writeBytes();
}

ResultsExport::ResultsExport(const EntryList &results, QString path)
    : m_file(std::move(path)), m_writer(results, m_file)
{ }

bool ResultsExport::open()
{
    return m_file.open();
}

bool ResultsExport::write(qsizetype budget)
{
    return m_writer.write(budget);
}

bool ResultsExport::commit()
{
    Q_ASSERT(isFinished());
    return m_file.commit();
}

void ResultsExport::cancel()
{
    m_file.cancel();
}

ExportOutcome ExportResults(const EntryList &results, const QString &path)
{
    ExportOutcome outcome;
    outcome.path = path;
    ResultsExport exporter(results, path);
    if (!exporter.open() || !exporter.write(results.count()) || !exporter.commit()) {
        exporter.cancel();
        outcome.error = exporter.errorString();
        return outcome;
    }
    outcome.saved = true;
    outcome.lines = results.count();
    outcome.replacedCharacters = exporter.replacedCharacters();
    return outcome;
}
