#include "results_export.h"

#include <QDir>

#include <algorithm>

namespace {

constexpr qsizetype ChunkBytes = 1 << 20;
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
    m_chunk.resize(ChunkBytes);
    return true;
}

bool ResultsExport::flush()
{
    if (m_chunkUsed > 0 && m_file->write(m_chunk.constData(), m_chunkUsed) != m_chunkUsed) {
        m_error = m_file->errorString();
        return false;
    }
    m_chunkUsed = 0;
    return true;
}

bool ResultsExport::write(qsizetype budget)
{
    Q_ASSERT(m_file);
    const qsizetype end = std::min(m_results->count(), m_next + budget);
    for (; m_next < end; ++m_next) {
        const QStringView text = m_results->at(m_next);
        const qsizetype needed = m_encoder.requiredSpace(text.size() + LineEnd.size());
        if (m_chunkUsed + needed > m_chunk.size()) {
            if (!flush())
                return false;
            if (needed > m_chunk.size())
                m_chunk.resize(needed);
        }
        char *position = m_chunk.data() + m_chunkUsed;
        position = m_encoder.appendToBuffer(position, text);
        position = m_encoder.appendToBuffer(position, LineEnd);
        m_chunkUsed = position - m_chunk.data();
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
