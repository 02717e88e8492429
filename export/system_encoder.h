#pragma once

#include <QByteArray>
#include <QString>
#include <QStringEncoder>
#include <QStringView>

// The characters an encoding had no form for, and what was written in their place.
struct CharacterReplacement
{
    qsizetype count = 0;
    QString encoding; // its name as users know it: "UTF-8", "code page 1252"
    QString replacement; // the character written instead, as text: "?"
};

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
    // How many characters were written as the replacement character, and which it is.
    CharacterReplacement replacedCharacters() const;
    // Whether Latin-1 text comes out as the same bytes (ASCII always does).
    bool writesLatin1Unchanged() const
    {
        return m_latin1Unchanged;
    }

private:
    // Qt's encoder, unless the Windows code page is used directly; it counts what it replaced.
    class CountingEncoder : public QStringEncoder
    {
    public:
        using QStringEncoder::QStringEncoder;
        qsizetype invalidCharacters() const { return state.invalidChars; }
    };
    CountingEncoder m_encoder;
    bool m_latin1Unchanged = false;
#if defined(Q_OS_WIN)
    unsigned m_codePage = 0; // 0: Qt's encoder
    unsigned m_maxCharSize = 1;
    QByteArray m_defaultChar = "?"; // the replacement character's bytes
    char *appendPiece(char *out, QStringView text);
    // How many characters of text were written as the replacement into the bytes.
    qsizetype countReplaced(QStringView text, const char *bytes, qsizetype size) const;
    bool m_noBestFit = true; // a few code pages refuse the flag
    QChar m_defaultCharacter = u'?'; // the character the replacement's byte stands for
    qsizetype m_replaced = 0;
#endif
};
