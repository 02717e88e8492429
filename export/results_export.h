#pragma once

#include "core/entry_list.h"
#include "core/stepped_job.h"
#include "replacing_file.h"

#include <QIODevice>
#include <QString>
#include <QStringEncoder>

#include <memory>

// Where the results are written: "C:\A.txt" where paths have drive letters, otherwise "A.txt" in
// the user's home folder.
QString exportFilePath();

// Writes a list to a device, one line per entry ending in CR LF, in the system's 8-bit encoding.
// Done in steps, so that a long export can show its progress and be cancelled.
class LineWriter
{
public:
    LineWriter(const EntryList &entries, QIODevice &device);

    qsizetype totalEntries() const { return m_entries->count(); }
    qsizetype doneEntries() const { return m_done; }
    bool isFinished() const
    {
        return m_done == m_entries->count() && m_used == 0 && m_text.isEmpty();
    }

    // Writes up to budget more entries (at least one while any is left), and everything still
    // held once the last is written; false when the device failed.
    bool write(StepBudget budget);
    QString errorString() const { return m_error.isEmpty() ? m_device->errorString() : m_error; }
    // Whether some characters had no form in the encoding and were written as its replacement.
    bool replacedCharacters() const { return m_encoder.hasError(); }

private:
    bool writeEntries(StepBudget budget);
    bool encodeText(); // moves the text waiting to be encoded into the block
    bool appendLine(const char *data, qsizetype size);
    bool writeBytes(); // writes the block out

    const EntryList *m_entries;
    QIODevice *m_device;
    EntryList::const_iterator m_next;
    qsizetype m_done = 0;
    QStringEncoder m_encoder;
    // Latin-1 bytes that the encoding writes unchanged: all of them, or ASCII only.
    bool m_latin1Unchanged = false;
    QString m_text; // lines waiting to be encoded
    QByteArray m_bytes; // the block of bytes waiting to be written: m_used of them
    qsizetype m_used = 0;
    QString m_error; // a failure of the writer's own, not of the device
};

// The export of the results list, a SteppedJob: written to a file beside the export file, which
// replaces it only when everything was written and is on the disk. Until then, and when it
// fails or is cancelled, an earlier file stays as it was.
class ResultsExport
{
public:
    explicit ResultsExport(const EntryList &results, QString path = exportFilePath());

    const QString &path() const { return m_file.path(); }
    qsizetype totalEntries() const { return m_writer.totalEntries(); }
    qsizetype doneEntries() const { return m_writer.doneEntries(); }
    bool isFinished() const { return m_opened && m_writer.isFinished(); }

    // The first step opens the file. False when opening or writing failed.
    bool step(StepBudget budget);
    // Puts what was written on the disk and then in the place of the export file, unless stop
    // was requested before that.
    WorkOutcome finish(const std::stop_token &stop);
    // Drops what was written.
    void cancel() { m_file.cancel(); }
    // The file is in place once finish() said so.
    void commit() { }

    QString errorString() const { return m_writer.errorString(); }
    bool replacedCharacters() const { return m_writer.replacedCharacters(); }

private:
    ReplacingFile m_file;
    LineWriter m_writer;
    bool m_opened = false;
};

struct ExportOutcome
{
    bool saved = false;
    QString path;
    QString error; // why nothing was saved
    qsizetype lines = 0;
    bool replacedCharacters = false;
};

// Writes the whole results list at once.
ExportOutcome ExportResults(const EntryList &results, const QString &path = exportFilePath());
