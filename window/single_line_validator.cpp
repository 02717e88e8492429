#include "single_line_validator.h"

bool SingleLineValidator::isLineBreak(QChar character)
{
    switch (character.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x85: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

QValidator::State SingleLineValidator::validate(QString &input, int &position) const
{
    qsizetype kept = 0;
    int newPosition = position;
    for (qsizetype i = 0; i < input.size(); ++i) {
        if (isLineBreak(input.at(i))) {
            if (i < position)
                --newPosition;
            continue;
        }
        input[kept++] = input.at(i);
    }
    input.truncate(kept);
    position = newPosition;
    return Acceptable;
}

void SingleLineValidator::fixup(QString &input) const
{
    int position = 0;
    validate(input, position);
}
