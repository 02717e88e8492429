#include "single_line_validator.h"

#include <algorithm>

namespace {

// The same test as isLineBreak, in 16-bit arithmetic and without a branch, so that the loop
// below is vectorised.
bool breaksLine(char16_t character)
{
    return (char16_t(character - u'\n') <= u'\r' - u'\n') | (character == 0x85)
           | (char16_t(character - 0x2028) <= 1);
}

// Where the first line break is, or -1. The field asks on every key typed, with its whole text:
// a megabyte is read in chunks that are tested whole, a small part of what the field itself
// spends on that text.
qsizetype firstLineBreak(QStringView text)
{
    constexpr qsizetype Chunk = 256;
    const char16_t *characters = text.utf16();
    for (qsizetype start = 0; start < text.size(); start += Chunk) {
        const qsizetype end = std::min(text.size(), start + Chunk);
        unsigned found = 0;
        for (qsizetype i = start; i < end; ++i)
            found |= unsigned(breaksLine(characters[i]));
        if (found)
            return std::find_if(characters + start, characters + end, breaksLine) - characters;
    }
    return -1;
}

// Drops the line breaks of input; position, a place in it, follows what is before it.
void dropLineBreaks(QString &input, int &position)
{
    const qsizetype first = firstLineBreak(input);
    // Most texts have none; the field's text is then left as it is, shared and not copied.
    if (first < 0)
        return;
    qsizetype kept = first;
    int newPosition = position;
    for (qsizetype i = first; i < input.size(); ++i) {
        if (breaksLine(input.at(i).unicode())) {
            if (i < position)
                --newPosition;
            continue;
        }
        input[kept++] = input.at(i);
    }
    input.truncate(kept);
    position = newPosition;
}

} // namespace

bool SingleLineValidator::isLineBreak(QChar character)
{
    return breaksLine(character.unicode());
}

QValidator::State SingleLineValidator::validate(QString &input, int &position) const
{
    dropLineBreaks(input, position);
    return Acceptable;
}

void SingleLineValidator::fixup(QString &input) const
{
    int position = 0;
    validate(input, position);
}

QString SingleLineValidator::withoutLineBreaks(QString text)
{
    int position = 0;
    dropLineBreaks(text, position);
    return text;
}
