#pragma once

#include <QByteArray>
#include <QStringEncoder>
#include <QStringView>

// Text in the system's 8-bit encoding. A character the encoding has no form for is written as
// its replacement character and counted, never as a look-alike: Windows would otherwise write
// its "best fit", the letter a for α, which turns an address silently into another one.
class SystemEncoder
{
public:
    SystemEncoder();
#if defined(Q_OS_WIN)
    // A given Windows code page instead of the system's ANSI one.
    explicit SystemEncoder(unsigned codePage);
#endif

    // At most this many bytes come of the given number of UTF-16 code units.
    qsizetype requiredSpace(qsizetype characters) const;
    // Encodes the text to out, which holds requiredSpace(text.size()) bytes; returns the end.
    char *appendToBuffer(char *out, QStringView text);
    QByteArray encode(QStringView text);
    // Whether some characters were written as the replacement character.
    bool replacedCharacters() const;
    // Whether Latin-1 text comes out as the same bytes (ASCII always does).
    bool writesLatin1Unchanged() const
    {
        return m_latin1Unchanged;
    }

private:
    // Qt's encoder, unless the Windows code page is used directly.
    QStringEncoder m_encoder;
    bool m_latin1Unchanged = false;
#if defined(Q_OS_WIN)
    unsigned m_codePage = 0; // 0: Qt's encoder
    unsigned m_maxCharSize = 1;
    qsizetype m_defaultCharSize = 1; // of the replacement character
    char *appendPiece(char *out, QStringView text);
    bool m_noBestFit = true; // a few code pages refuse the flag
    bool m_replaced = false;
#endif
};
