#include "messages.h"

#include "entry_list_view.h"

#include "export/refusal_texts.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

QString Messages::dropRefused(const FileRefusal &refusal)
{
    const QString file = QDir::toNativeSeparators(refusal.path);
    QString problem;
    switch (refusal.problem) {
    case FileRefusal::Problem::NotAFile:
        problem = tr("%1 is not a file that can be read as text.").arg(file);
        break;
    case FileRefusal::Problem::Folder:
        problem = tr("%1 is a folder: drop the text files it holds instead.").arg(file);
        break;
    case FileRefusal::Problem::TooLarge:
        problem = tr("%1 is larger than %2, the most a dropped file may hold.")
                      .arg(file, QLocale().formattedDataSize(LargestDroppedFile, 0,
                                                             QLocale::DataSizeTraditionalFormat));
        break;
    case FileRefusal::Problem::NotText:
        problem = tr("%1 is not a text file.").arg(file);
        break;
    case FileRefusal::Problem::Unreadable:
        problem = tr("%1 could not be read: %2").arg(file, refusal.reason);
        break;
    case FileRefusal::Problem::NothingHandedOver:
        problem = tr("The drop brought no text: the program it came from handed none over. Drag "
                     "it again, or copy it there and use Paste Templates.");
        break;
    }
    return RefusalTexts::changedNothing(problem);
}

QString Messages::openFolder()
{
    return tr("Open Folder");
}

QString Messages::folderNotShown(const QString &folder)
{
    return tr("No file manager could be started to show %1.").arg(QDir::toNativeSeparators(folder));
}

QString Messages::exportToTitle()
{
    return tr("Export to…");
}

QString Messages::exportToAction()
{
    return tr("&Export to…");
}

QString Messages::exportToolTip(const QString &path)
{
    return tr("Write the results to %1, replacing the file of the last export")
        .arg(QDir::toNativeSeparators(path));
}

QString Messages::exportFileTypes()
{
    return tr("Text files (*.txt);;All files (*)");
}

QString Messages::commandShortage()
{
    return tr("There is not enough memory to finish this command.");
}

QString Messages::exportSaved(const QString &path, qsizetype lines,
                              const CharacterReplacement &replaced)
{
    // The first line stays exactly "saved in" and the path.
    QString text = QStringLiteral("saved in ") + QDir::toNativeSeparators(path) + u'\n';
    // An empty export still counts as saved, so it gets a sentence of its own. One line does too,
    // because tr is called without a count and so picks no plural form.
    if (lines == 0)
        text += tr("The results list is empty, so the file is now empty.");
    else if (lines == 1)
        text += tr("1 line was written.");
    else
        text += tr("%1 lines were written.").arg(QLocale().toString(qint64(lines)));
    // The warning about replaced characters is added only when there were some, so a plain export
    // gets a message of two lines.
    if (replaced.count > 0)
        text += u'\n' + RefusalTexts::replacedCharacters(replaced);
    return text;
}

QString Messages::exportRefusedForRights(const RefusedExport &refused)
{
    QString folder = QDir::toNativeSeparators(QFileInfo(refused.path).absolutePath());
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    return RefusalTexts::exportNotSaved(refused.path) + u'\n'
           + tr("Only an administrator can create files in %1 on this computer.").arg(folder)
           + u'\n'
           + tr("Save the results as %1 instead?").arg(QDir::toNativeSeparators(refused.instead));
}

QString Messages::exportFailed(const ExportFailure &failure)
{
    return RefusalTexts::exportFailed(failure) + u'\n'
           + tr("\"Export to…\" (Ctrl+Shift+S, or the results list's menu) saves the results "
                "in another place.");
}

QString Messages::exportCancelled()
{
    return tr("The export was cancelled: nothing was saved.");
}

QString Messages::ruleProgress(qint64 doneEntries, qint64 totalEntries)
{
    const QLocale locale;
    return tr("Applying the change rule… %1 of %2 entries")
        .arg(locale.toString(doneEntries), locale.toString(totalEntries));
}

QString Messages::exportProgress(qint64 doneBytes, qint64 totalBytes, bool finishing)
{
    // The earlier file is replaced only after the flush, and only if no stop came meanwhile.
    if (finishing)
        return tr("Writing to disk…") + u'\n' + tr("Cancel still keeps the earlier file.");
    // The sizes here count in steps of 1000 with one decimal, so 1500000 bytes read as 1.5 MB in
    // English. The limits named in refusals count in steps of 1024.
    const QLocale locale;
    return tr("Exporting… %1 of %2")
        .arg(locale.formattedDataSize(doneBytes, 1, QLocale::DataSizeSIFormat),
             locale.formattedDataSize(totalBytes, 1, QLocale::DataSizeSIFormat));
}

QString Messages::listCount(ExpansionModel::List list, qsizetype entries)
{
    const QString count = QLocale().toString(qint64(entries));
    if (list == ExpansionModel::List::Buffer) {
        // None and one have their own wording, and only the plural sentences use the formatted
        // count.
        if (entries == 0)
            return tr("The buffer is empty");
        return entries == 1 ? tr("1 template in the buffer")
                            : tr("%1 templates in the buffer").arg(count);
    }
    if (entries == 0)
        return tr("No results");
    return entries == 1 ? tr("1 result") : tr("%1 results").arg(count);
}

QString Messages::copyAllRefused(ExpansionModel::List list, qsizetype entries)
{
    const QLocale locale;
    // The limit is a number of characters shown as a data size, with one character counted as one
    // byte.
    const QString size = locale.formattedDataSize(EntryListView::ClipboardCharacters, 0,
                                                  QLocale::DataSizeTraditionalFormat);
    const QString count = locale.toString(qint64(entries));
    // The advice differs because Export writes the results: from the buffer a rule has to be
    // applied first.
    if (list == ExpansionModel::List::Buffer)
        return tr("The buffer's %1 templates are more than the %2 of text a clipboard takes, so "
                  "they were not copied. Apply a rule, then \"Export\" writes the results to a "
                  "file.")
            .arg(count, size);
    return tr("The %1 results are more than the %2 of text a clipboard takes, so they were not "
              "copied. \"Export\" writes them to a file.")
        .arg(count, size);
}

QString Messages::programDescription()
{
    return tr("Turns templates holding {*} into long lists of web addresses and exports them as a "
              "text file. Its window is all it has; the options only tell about it.");
}

QString Messages::helpOption()
{
    return tr("Shows this help.");
}

QString Messages::helpAllOption()
{
    return tr("Shows this help with the options of Qt that the window takes.");
}

QString Messages::versionOption()
{
    return tr("Shows the version.");
}

QString Messages::outputFailed(const QString &reason)
{
    return tr("Cannot write to standard output: %1").arg(reason);
}

QString Messages::commandLineHint()
{
    return tr("Try \"pimbrake --help\".");
}

QString Messages::unexpectedArgument(const QString &argument)
{
    return tr("Unexpected argument '%1': the program takes no files or other arguments.")
        .arg(argument);
}

QString Messages::noDesktopSession()
{
    return tr("Pimbrake is a desktop program and needs a desktop session: neither DISPLAY nor "
              "WAYLAND_DISPLAY is set.");
}

// For a display that is named but cannot be opened, where noDesktopSession is for one that is not
// set at all. The quotes show where the name begins and ends.
QString Messages::noDisplay(const QString &display)
{
    return tr("Pimbrake is a desktop program and needs a desktop session: the display \"%1\" "
              "could not be opened.")
        .arg(display);
}

QString Messages::platformMissing(const QString &platform, const QString &available)
{
    if (available.isEmpty())
        return tr("The platform \"%1\" could not be found.").arg(platform);
    return tr("The platform \"%1\" could not be found. The platforms there are: %2.")
        .arg(platform, available);
}

QString Messages::platformNotStarted(const QString &platform)
{
    return tr("The platform \"%1\" could not be started.").arg(platform);
}

QString Messages::commandName(UndoCommand command)
{
    switch (command) {
    case UndoCommand::Add:
        return tr("Add");
    case UndoCommand::PasteTemplates:
        return tr("Paste Templates");
    case UndoCommand::Drop:
        return tr("Drop");
    case UndoCommand::Apply:
        return tr("Apply");
    case UndoCommand::Continue:
        return tr("Continue");
    }
    Q_UNREACHABLE();
}

QString Messages::undoAction(std::optional<UndoCommand> command)
{
    return command ? tr("&Undo %1").arg(commandName(*command)) : tr("&Undo");
}

QString Messages::redoAction(std::optional<UndoCommand> command)
{
    return command ? tr("&Redo %1").arg(commandName(*command)) : tr("&Redo");
}

QString Messages::stepTaken(UndoCommand command, bool undone, qsizetype templates,
                            qsizetype results)
{
    return (undone ? tr("%1 undone. %2. %3.") : tr("%1 redone. %2. %3."))
        .arg(commandName(command), listCount(ExpansionModel::List::Buffer, templates),
             listCount(ExpansionModel::List::Results, results));
}

QString Messages::undoRefused(UndoCommand command, bool undo)
{
    return (undo ? tr("There is not enough memory to undo %1. Nothing was changed.")
                 : tr("There is not enough memory to redo %1. Nothing was changed."))
        .arg(commandName(command));
}

QString Messages::ruleForecast(const ExpansionModel::RuleForecast &forecast)
{
    const QLocale locale;
    const QString entries = forecast.entries == 0 ? tr("no entries")
                            : forecast.entries == 1
                                ? tr("1 entry")
                                : tr("%1 entries").arg(locale.toString(forecast.entries));
    const QString templates = forecast.templates == 1
                                  ? tr("1 template")
                                  : tr("%1 templates").arg(locale.toString(forecast.templates));
    if (forecast.templates == 0)
        return tr("Makes no entries: the buffer is empty");
    if (forecast.withToken == 0)
        return tr("Makes %1 from %2: none holds {*}, so each passes unchanged")
            .arg(entries, templates);
    if (forecast.steps == 0)
        return tr("Makes %1 from %2: From equals To, so a template with {*} makes nothing")
            .arg(entries, templates);
    if (forecast.steps == 1)
        return tr("Makes %1 from %2: %3").arg(entries, templates, forecast.firstNumber);
    return tr("Makes %1 from %2: %3 to %4")
        .arg(entries, templates, forecast.firstNumber, forecast.lastNumber);
}

QString Messages::ruleForecastRefused(const RuleError &error)
{
    // The first sentence: a period followed by a space ends it, as no number is written so.
    const QString problem = RefusalTexts::ruleProblem(error);
    const qsizetype end = problem.indexOf(u". ");
    return end < 0 ? problem : problem.first(end + 1);
}
