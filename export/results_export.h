#pragma once

#include "core/entry_list.h"

#include <QSaveFile>
#include <QString>
#include <QStringEncoder>

#include <memory>

// Where the results are written: "C:\A.txt" where paths have drive letters, otherwise "A.txt" in
// the user's home folder.
QString ExportFilePath();

// Writing the results list to the export file, one line per entry ending in CR LF, in the
// system's 8-bit encoding. The file is written through a temporary one that replaces it only
// when everything was written, so a failed or cancelled export leaves an earlier file as it was.
// Done in steps, so that a long export can show its progress and be cancelled.
class ResultsExport
{
public:
    explicit ResultsExport(const EntryList &results, QString path = ExportFilePath());
    ~ResultsExport();

    const QString &path() const { return m_path; }
    qsizetype totalEntries() const { return m_results->count(); }
    qsizetype doneEntries() const { return m_next; }
    bool isFinished() const { return m_next == m_results->count(); }

    bool open();
    // Writes up to budget more entries; false when writing failed.
    bool write(qsizetype budget);
    // Replaces the export file with what was written; false when that failed.
    bool commit();
    // Drops what was written; an earlier file stays as it was.
    void cancel();

    QString errorString() const { return m_error; }
    // Whether some characters had no form in the encoding and were written as its replacement.
    bool replacedCharacters() const { return m_encoder.hasError(); }

private:
    bool flush();

    const EntryList *m_results;
    QString m_path;
    std::unique_ptr<QSaveFile> m_file;
    QStringEncoder m_encoder;
    QString m_staging; // lines waiting to be encoded
    QByteArray m_bytes; // the encoded chunk
    qsizetype m_next = 0;
    QString m_error;
};

struct ExportOutcome
{
    bool saved = false;
    QString path;
    QString error; // why nothing was saved
    bool replacedCharacters = false;
};

// Writes the whole results list at once.
ExportOutcome ExportResults(const EntryList &results, const QString &path = ExportFilePath());
