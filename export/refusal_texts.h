#pragma once

#include "core/rule_error.h"
#include "system_encoder.h"

#include <QCoreApplication>
#include <QString>

// The texts of refusals and failures that the window and the console program both show, in the
// window's translation context.
class RefusalTexts
{
    Q_DECLARE_TR_FUNCTIONS(Messages)

public:
    static QString ruleRefused(const RuleError &error);
    // The export wrote nothing, for reason.
    static QString exportFailed(const QString &reason);
    // Characters were written as the encoding's replacement character (count > 0).
    static QString replacedCharacters(const CharacterReplacement &replaced);
};
