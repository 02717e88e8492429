#pragma once

#include <QAnyStringView>
#include <QChar>
#include <QStringView>

// The token a rule replaces: its first occurrence in each template.
inline constexpr QStringView WildcardToken = u"{*}";

// Where the token stands in text, or -1.
qsizetype tokenIndex(QAnyStringView text);

// Whether c is one of the characters of the token, and whether text holds any.
bool isTokenCharacter(QChar c);
bool holdsTokenCharacter(QStringView text);
