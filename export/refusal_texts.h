#pragma once

#include "core/expansion_model.h"
#include "core/rule_error.h"
#include "results_export.h"
#include "system_encoder.h"

#include <QCoreApplication>
#include <QString>

// The texts of refusals and failures that the window and the console program both show, in the
// window's translation context. Each is written here once.
class RefusalTexts
{
    Q_DECLARE_TR_FUNCTIONS(Messages)

public:
    static QString ruleRefused(const RuleError &error);
    // What is wrong with the rule, without the line that says nothing was changed.
    static QString ruleProblem(const RuleError &error);
    // Commands that change the lists: a template added, the results moved into the buffer, lines
    // pasted or dropped onto the buffer as templates.
    static QString addTemplateRefused(const ListError &error);
    static QString continueRefused(const ListError &error);
    static QString templatesRefused(const ListError &error);
    // What a template added finds short of, alone on its line.
    static QString addTemplateShortage();
    // A refusal's problem, with the line that says the refusal changed nothing.
    static QString changedNothing(const QString &problem);
    // The export wrote nothing: the file, the cause in words and that nothing changed.
    static QString exportFailed(const ExportFailure &failure);
    // The first line of that: the file that was not written.
    static QString exportNotSaved(const QString &path);
    // The free space of the disk is short of what the export needs.
    static QString notEnoughSpace(quint64 needed, const QString &path, quint64 free);
    // A size as a person reads it, with the exact count of bytes beside it.
    static QString dataSize(quint64 bytes);
    // Characters were written as the encoding's replacement character (count > 0).
    static QString replacedCharacters(const CharacterReplacement &replaced);
};
