#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// A number pattern, read once and applied to many values.
//
// "0" and "#" are digit placeholders ("0" pads), the first "." is the decimal point, "," groups
// digits in threes or, after the last integer placeholder, divides by 1000, "%" multiplies by 100,
// "E+0" and its kin give the scientific form, "\x" and quoted text are written as they are, and
// ";" separates the sections for positive, negative and zero values. Any other character is
// written as it stands. The empty pattern gives the value's general form (15 significant
// digits, all of them for whole numbers below 2^53). Every pattern is accepted, and the text it
// gives is at most 3 characters per pattern character and 450 more.
class NumberPattern
{
public:
    explicit NumberPattern(QStringView pattern = {});

    QString format(double value) const;
    void appendTo(double value, QString &out) const;

    // The width the pattern pads whole numbers to, when the pattern is empty (0) or only "0"s.
    std::optional<qsizetype> zeroRunWidth() const { return m_zeroRunWidth; }

    // For a whole value of magnitude 1 or more (below 2^53) whose section writes all its digits
    // (no exponent, no scaling by thousands): appends its text, as appendTo() does, and where
    // each digit of its magnitude went, left to right; units is the index of the units digit
    // among them ("%" puts two digits behind it). False, with nothing appended, for any other
    // value. A run counts such texts in place: adding 1 changes only those digits while their
    // count and the value's sign stay.
    bool appendCountable(double value, QString &out, std::vector<qsizetype> &digitPlaces,
                         qsizetype &units) const;
    // Whether appendCountable() takes value.
    bool isCountable(double value) const;

    enum class Sign { Negative, Zero, Positive };
    static Sign signOf(double value)
    {
        return value < 0 ? Sign::Negative : value > 0 ? Sign::Positive : Sign::Zero;
    }
    // Whether the length of the text of values of one sign follows from the number of digits in
    // front of their point alone, for values with the same fractional part of so many
    // decimals, each written in at most 15 significant digits (whole ones below 2^53).
    bool lengthFollowsDigitCount(Sign sign, int decimals) const;
    // The fewest characters the text of any value of that sign takes.
    qsizetype shortestLength(Sign sign) const;

private:
    struct Item
    {
        enum class Kind {
            Literal,
            IntegerDigit,
            Point,
            FractionDigit,
            ExponentMark,
            ExponentDigit
        };
        Kind kind;
        char16_t character = 0; // the placeholder, or the letter of the exponent mark
        QString text; // literal text
    };

    struct Section
    {
        std::vector<Item> items;
        bool isEmpty = true; // no characters at all: the first section stands in
        bool grouping = false;
        bool percent = false;
        bool scientific = false;
        bool exponentAlwaysSigned = false;
        int scaleThousands = 0;
        int integerDigits = 0;
        int leftmostZero = 0; // index of the first "0" among the integer placeholders
        int fractionDigits = 0;
        int minimumFraction = 0;
        int exponentDigits = 0;

        // Whether the section writes the integer digits of a value as they are: no exponent
        // moves them and no scaling by thousands drops any.
        bool writesIntegerAsIs() const { return !scientific && scaleThousands == 0; }
    };

    // Reading: the pattern's characters into sections of items.
    class SectionReader;
    // Writing: a number through one section.
    class SectionWriter;

    static void appendGeneral(double value, QString &out);
    // The section that writes values of that sign, or null for the general form.
    const Section *sectionFor(Sign sign) const;

    std::vector<Section> m_sections; // empty for the empty pattern; at most three
    std::optional<qsizetype> m_zeroRunWidth;
};
