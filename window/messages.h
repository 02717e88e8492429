#pragma once

#include "core/rule_error.h"

#include <QString>

// The texts of the program's messages.
inline const QString ApplicationTitle = QStringLiteral("Pimbrake");

QString RuleErrorText(const RuleError &error);
QString AddTemplateShortageText();
QString ContinueShortageText();
QString CommandShortageText();
QString ExportSavedText(const QString &path, qsizetype lines, bool replacedCharacters);
QString ExportFailedText(const QString &reason);
QString ExportCancelledText();
