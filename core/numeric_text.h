#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

using DigitCount = std::uint8_t;

// 2^53: below it every whole number is a double, so counting in steps of 1 is exact.
inline constexpr double ExactWholeLimit = 9007199254740992.0;

// Reads a decimal number written in the locale: blanks around it and the locale's digit grouping
// are accepted. Gives nothing for text that is no finite number.
std::optional<double> ParseNumber(QStringView text, const QLocale &locale = QLocale());

// Reads a whole number from 0 to 255 (blanks around it accepted); gives nothing otherwise.
std::optional<DigitCount> ParseDigitCount(QStringView text, const QLocale &locale = QLocale());

// A run of count "0" characters: the pattern that pads numbers to count digits.
QString ZeroPattern(DigitCount count);

// Writes value through a number pattern (see NumberPattern).
QString FormatNumber(double value, QStringView pattern);
