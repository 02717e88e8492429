#pragma once

#include "core/expansion_model.h"
#include "dropped_text.h"
#include "export/results_export.h"
#include "export/system_encoder.h"

#include <QCoreApplication>
#include <QString>

// The title of the program's message boxes and progress dialogs.
inline const QString ApplicationTitle = QStringLiteral("Pimbrake");

// The texts of the window's messages; those the console program shows too are RefusalTexts.
class Messages
{
    Q_DECLARE_TR_FUNCTIONS(Messages)

public:
    static QString dropRefused(const FileRefusal &refusal);
    // The saved box's button that shows the export file in the file manager, and what it says
    // when none could be started.
    static QString openFolder();
    static QString folderNotShown(const QString &folder);
    // The title of the save dialog of Export to…, and the menu item that opens it.
    static QString exportToTitle();
    static QString exportToAction();
    // The tool tip of Export, which writes the export file at path.
    static QString exportToolTip(const QString &path);
    static QString exportFileTypes();
    static QString commandShortage();
    static QString exportSaved(const QString &path, qsizetype lines,
                               const CharacterReplacement &replaced);
    // The system refused this user the export file's folder: the failure, what it means and
    // the offer to save the results at the other path instead.
    struct RefusedExport
    {
        QString path; // where the export was to go
        QString instead; // where it can go
    };
    static QString exportRefusedForRights(const RefusedExport &refused);
    // Any other failure of an export, with the way to save the results elsewhere.
    static QString exportFailed(const ExportFailure &failure);
    static QString exportCancelled();
    // The progress of the long work.
    static QString ruleProgress(qint64 doneEntries, qint64 totalEntries);
    static QString exportProgress(qint64 doneBytes, qint64 totalBytes, bool finishing);
    // How many entries a list holds.
    static QString listCount(ExpansionModel::List list, qsizetype entries);
    // Copy All of a list too long for the clipboard, which holds at most clipboardCharacters.
    static QString copyAllRefused(ExpansionModel::List list, qsizetype entries);
    // The command line.
    static QString programDescription();
    static QString helpOption();
    static QString helpAllOption();
    static QString versionOption();
    // The help or the version could not be written to standard output, for reason.
    static QString outputFailed(const QString &reason);
    static QString commandLineHint();
    static QString unexpectedArgument(const QString &argument);
    static QString noDesktopSession();
    static QString noDisplay(const QString &display);
    // The platform named on the command line: no plugin has its name (available lists those
    // there are, or is empty), or its plugin could not start.
    static QString platformMissing(const QString &platform, const QString &available);
    static QString platformNotStarted(const QString &platform);
    // Undo and Redo: the menu items, with the command they would undo or do again, if any;
    // what the screen reader hears once it is done, with the lists' counts; and the message
    // when there is too little memory for it.
    static QString commandName(UndoCommand command);
    static QString undoAction(std::optional<UndoCommand> command);
    static QString redoAction(std::optional<UndoCommand> command);
    static QString stepTaken(UndoCommand command, bool undone, qsizetype templates,
                             qsizetype results);
    static QString undoRefused(UndoCommand command, bool undo);
    // What a rule would make of the buffer, said before it is applied: "Makes 99 entries from
    // 1 template: 001 to 099"; or the first sentence of why it would be refused.
    static QString ruleForecast(const ExpansionModel::RuleForecast &forecast);
    static QString ruleForecastRefused(const RuleError &error);
};
