#pragma once

#include <QByteArray>

// The bytes a text has in the system's encoding, which the tests pin: UTF-8 on Linux (Qt's
// encoding for the C locale), code page 1252 on Windows (tests/wine_run.sh).
inline QByteArray systemBytes(const QByteArray &utf8, const QByteArray &windows1252)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(utf8);
    return windows1252;
#else
    Q_UNUSED(windows1252);
    return utf8;
#endif
}

// Whether the system's encoding has a form for every character, as UTF-8 has.
constexpr bool EncodesEverything =
#if defined(Q_OS_WIN)
    false;
#else
    true;
#endif
