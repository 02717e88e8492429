#pragma once

#include "core/change_rule.h"

#include <QString>

// The texts of the program's messages.
inline const QString ApplicationTitle = QStringLiteral("Pimbrake");

QString RuleErrorText(const RuleError &error);
QString ExportSavedText(const QString &path, bool replacedCharacters);
QString ExportFailedText(const QString &reason);
QString ExportCancelledText();
