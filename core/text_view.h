#pragma once

#include <QAnyStringView>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstring>
#include <type_traits>

// Calls f with the Latin-1 or the UTF-16 view inside text. UTF-8 text, which lists never hold,
// is handed over as UTF-16.
template<typename F>
decltype(auto) visitText(QAnyStringView text, F &&f)
{
    return text.visit([&f](auto view) -> decltype(auto) {
        if constexpr (std::is_same_v<decltype(view), QUtf8StringView>) {
            const QString utf16 = view.toString();
            return f(QStringView(utf16));
        } else {
            return f(view);
        }
    });
}

// Whether every character of text has a place in Latin-1.
inline bool fitsLatin1(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xff; });
}

// Whether every character of text is ASCII.
inline bool isAscii(QLatin1StringView text)
{
    unsigned char seen = 0;
    for (const char c : text)
        seen |= static_cast<unsigned char>(c);
    return seen < 0x80;
}

inline bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// The same for text in any of its forms.
inline bool textFitsLatin1(QAnyStringView text)
{
    return visitText(text, [](auto view) {
        if constexpr (std::is_same_v<decltype(view), QLatin1StringView>)
            return true;
        else
            return fitsLatin1(view);
    });
}

inline bool textIsAscii(QAnyStringView text)
{
    return visitText(text, [](auto view) { return isAscii(view); });
}

// The narrowest form that every character of a text fits: ASCII, Latin-1, or UTF-16 alone.
enum class TextKind { Ascii, Latin1, Wide };

inline TextKind textKindOf(QAnyStringView text)
{
    if (textIsAscii(text))
        return TextKind::Ascii;
    return textFitsLatin1(text) ? TextKind::Latin1 : TextKind::Wide;
}

// The kind of two texts together.
inline TextKind widerKind(TextKind a, TextKind b)
{
    return std::max(a, b);
}

// Writes text, every character of which fits Latin-1, as Latin-1 bytes; returns the end.
inline char *narrowToLatin1(char *destination, QStringView text)
{
    const char16_t *source = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i)
        *destination++ = char(source[i]);
    return destination;
}

// Copies size bytes, from Word to 2 * Word of them, as two overlapping words of a fixed size.
template<std::size_t Word>
inline void copyInTwoWords(char *destination, const char *source, std::size_t size)
{
    std::memcpy(destination, source, Word);
    std::memcpy(destination + size - Word, source + size - Word, Word);
}

// Writes Latin-1 bytes as they are; returns the end. Texts as short as numbers and the pieces
// around them are copied in fixed-size words rather than by a call.
inline char *copyLatin1(char *destination, QLatin1StringView text)
{
    const char *source = text.data();
    const auto size = std::size_t(text.size());
    if (size <= 16) {
        if (size >= 8)
            copyInTwoWords<8>(destination, source, size);
        else if (size >= 4)
            copyInTwoWords<4>(destination, source, size);
        else if (size >= 2)
            copyInTwoWords<2>(destination, source, size);
        else if (size == 1)
            *destination = *source;
    } else if (size <= 32) {
        copyInTwoWords<16>(destination, source, size);
    } else if (size <= 64) {
        copyInTwoWords<32>(destination, source, size);
    } else {
        std::memcpy(destination, source, size);
    }
    return destination + size;
}
