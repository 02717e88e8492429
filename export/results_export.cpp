#include "results_export.h"

#include "core/text_view.h"

#include <QDir>

#include <algorithm>

namespace {

// Text is gathered in chunks of this many UTF-16 characters before it is encoded and written.
constexpr qsizetype StagingCharacters = qsizetype(1) << 18;
constexpr QStringView LineEnd = u"\r\n";

} // namespace

QString ExportFilePath()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("C:\\A.txt");
#else
    return QDir(QDir::homePath()).filePath(QStringLiteral("A.txt"));
#endif
}

ResultsExport::ResultsExport(const EntryList &results, QString path)
    : m_results(&results), m_path(std::move(path)), m_encoder(QStringConverter::System)
{ }

ResultsExport::~ResultsExport()
{
    if (m_file)
        m_file->cancelWriting();
}

bool ResultsExport::open()
{
    m_file = std::make_unique<QSaveFile>(m_path);
    if (!m_file->open(QIODevice::WriteOnly)) {
        m_error = m_file->errorString();
        m_file.reset();
        return false;
    }
    m_staging.reserve(StagingCharacters);
    return true;
}

bool ResultsExport::flush()
{
    if (m_staging.isEmpty())
        return true;
    // One call of the encoder per chunk: far cheaper than one per entry.
    m_bytes.resize(m_encoder.requiredSpace(m_staging.size()));
    const char *end = m_encoder.appendToBuffer(m_bytes.data(), m_staging);
    const qint64 length = end - m_bytes.constData();
    m_staging.clear();
    if (m_file->write(m_bytes.constData(), length) != length) {
        m_error = m_file->errorString();
        return false;
    }
    return true;
}

bool ResultsExport::write(qsizetype budget)
{
    Q_ASSERT(m_file);
    const qsizetype end = std::min(m_results->count(), m_next + budget);
    for (; m_next < end; ++m_next) {
        const QAnyStringView text = m_results->at(m_next);
        if (m_staging.size() + text.size() + LineEnd.size() > StagingCharacters && !flush())
            return false;
        VisitText(text, [this](auto view) { m_staging.append(view); });
        m_staging.append(LineEnd);
    }
    return !isFinished() || flush();
}

bool ResultsExport::commit()
{
    Q_ASSERT(m_file && isFinished());
    const bool committed = m_file->commit();
    if (!committed)
        m_error = m_file->errorString();
    m_file.reset();
    return committed;
}

void ResultsExport::cancel()
{
    if (m_file)
        m_file->cancelWriting();
    m_file.reset();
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
    outcome.replacedCharacters = exporter.replacedCharacters();
    return outcome;
}
