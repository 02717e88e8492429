#include "number_pattern.h"

#include "numeric_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int SignificantDigits = 15;
// Values are written from their 15-digit decimal form, so an exponent beyond these bounds only
// adds zeros; clamping keeps the arithmetic far from overflow for any pattern.
constexpr int ScaleLimit = 1000;

// A non-negative value as decimal digits: value = 0.d1 d2 ... dn × 10^exponent, without trailing
// zeros; no digits for zero.
struct Decimal
{
    std::array<char, SignificantDigits + 2> digits{};
    int count = 0;
    int exponent = 0;
    bool exactWhole = false; // a whole number below 2^53, with all its digits

    static Decimal of(double magnitude)
    {
        Decimal decimal;
        if (magnitude == 0)
            return decimal;
        if (magnitude < ExactWholeLimit && magnitude == std::floor(magnitude)) {
            // Whole numbers keep every digit, so that counting never writes one text twice.
            char text[24];
            const auto written = std::to_chars(text, text + sizeof text, qint64(magnitude));
            decimal.count = int(written.ptr - text);
            std::copy(text, written.ptr, decimal.digits.begin());
            decimal.exponent = decimal.count;
            decimal.exactWhole = true;
            decimal.trimZeros();
            return decimal;
        }
        // "d.dddddddddddddde+XX": correctly rounded to 15 significant digits.
        char text[32];
        const auto written = std::to_chars(text, text + sizeof text, magnitude,
                                           std::chars_format::scientific, SignificantDigits - 1);
        *written.ptr = '\0';
        decimal.digits[0] = text[0];
        for (int i = 1; i < SignificantDigits; ++i)
            decimal.digits[std::size_t(i)] = text[i + 1];
        decimal.count = SignificantDigits;
        decimal.exponent = std::atoi(text + SignificantDigits + 2) + 1;
        decimal.trimZeros();
        return decimal;
    }

    bool isZero() const { return count == 0; }
    char digitAt(int index) const
    {
        return index >= 0 && index < count ? digits[std::size_t(index)] : '0';
    }

    void trimZeros()
    {
        while (count > 0 && digits[std::size_t(count - 1)] == '0')
            --count;
    }

    // Keeps the first kept digits, rounding half away from zero.
    void roundAt(int kept)
    {
        if (kept >= count)
            return;
        if (kept < 0) {
            count = 0;
            return;
        }
        const bool up = digits[std::size_t(kept)] >= '5';
        count = kept;
        if (up) {
            int i = kept - 1;
            while (i >= 0 && digits[std::size_t(i)] == '9') {
                digits[std::size_t(i)] = '0';
                --i;
            }
            if (i >= 0) {
                ++digits[std::size_t(i)];
            } else {
                digits[0] = '1';
                count = 1;
                ++exponent;
            }
        }
        trimZeros();
    }

    // The digits in front of the decimal point, without leading zeros.
    QString integerDigits() const
    {
        QString text;
        if (count == 0 || exponent <= 0)
            return text;
        const int fromDigits = std::min(exponent, count);
        text.reserve(exponent);
        for (int i = 0; i < fromDigits; ++i)
            text += QLatin1Char(digits[std::size_t(i)]);
        text += QString(exponent - fromDigits, u'0');
        return text;
    }
};

// Puts digits into placeholders that are filled from the right: the first placeholder also
// takes the digits the others have no room for, and from the leftmost "0" on every placeholder
// shows a digit. Used for the integer part and for the exponent.
class PlaceholderFill
{
public:
    PlaceholderFill(QString digits, int placeholders, int leftmostZero, bool grouping)
        : m_digits(std::move(digits)),
          m_placeholders(placeholders),
          m_leftmostZero(leftmostZero),
          m_grouping(grouping)
    {
        const auto length = int(m_digits.size());
        m_shown = std::max(length, placeholders - leftmostZero);
    }

    // Writes what the placeholder at index (counted from the left) shows.
    void writePlaceholder(int index, QString &out)
    {
        const auto length = int(m_digits.size());
        if (index == 0) {
            for (int i = 0; i < length - m_placeholders; ++i)
                writeDigit(m_digits[i], out);
        }
        const int fromRight = m_placeholders - 1 - index;
        if (fromRight < length)
            writeDigit(m_digits[length - 1 - fromRight], out);
        else if (index >= m_leftmostZero)
            writeDigit(u'0', out);
    }

    // Writes all digits at once, where the pattern has no placeholder for them.
    void writeAll(QString &out)
    {
        for (QChar digit : std::as_const(m_digits))
            writeDigit(digit, out);
    }

private:
    void writeDigit(QChar digit, QString &out)
    {
        out += digit;
        ++m_written;
        const int remaining = m_shown - m_written;
        if (m_grouping && remaining > 0 && remaining % 3 == 0)
            out += u',';
    }

    QString m_digits;
    int m_placeholders;
    int m_leftmostZero;
    bool m_grouping;
    int m_shown = 0;
    int m_written = 0;
};

bool isPlaceholder(QChar c)
{
    return c == u'0' || c == u'#';
}

} // namespace

NumberPattern::NumberPattern(QStringView pattern)
{
    if (std::all_of(pattern.begin(), pattern.end(), [](QChar c) { return c == u'0'; }))
        m_zeroRunWidth = pattern.size();
    if (pattern.isEmpty())
        return;

    enum class Part { Integer, Fraction, Exponent };
    Section section;
    Part part = Part::Integer;
    bool inQuote = false;
    const qsizetype length = pattern.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = pattern[i];
        if (inQuote) {
            section.isEmpty = false;
            if (c == u'"')
                inQuote = false;
            else
                addLiteral(section, c);
            continue;
        }
        if (c == u';') {
            finishSection(section);
            m_sections.push_back(std::move(section));
            if (m_sections.size() == 3)
                return; // sections after the third are ignored
            section = Section();
            part = Part::Integer;
            continue;
        }
        section.isEmpty = false;
        switch (c.unicode()) {
        case u'"':
            inQuote = true;
            break;
        case u'\\':
            if (i + 1 < length)
                addLiteral(section, pattern[++i]);
            break;
        case u'0':
        case u'#': {
            const auto kind = part == Part::Integer    ? Item::Kind::IntegerDigit
                              : part == Part::Fraction ? Item::Kind::FractionDigit
                                                       : Item::Kind::ExponentDigit;
            section.items.push_back({kind, c.unicode(), {}});
            break;
        }
        case u'.':
            if (part == Part::Integer) {
                section.items.push_back({Item::Kind::Point, 0, {}});
                part = Part::Fraction;
            } else {
                addLiteral(section, c);
            }
            break;
        case u',':
            if (part == Part::Integer)
                section.items.push_back({Item::Kind::Comma, 0, {}});
            else
                addLiteral(section, c);
            break;
        case u'%':
            section.percent = true;
            addLiteral(section, c);
            break;
        case u'E':
        case u'e':
            if (part != Part::Exponent && i + 2 < length
                && (pattern[i + 1] == u'+' || pattern[i + 1] == u'-')
                && isPlaceholder(pattern[i + 2])) {
                section.scientific = true;
                section.exponentAlwaysSigned = pattern[i + 1] == u'+';
                section.items.push_back({Item::Kind::ExponentMark, c.unicode(), {}});
                part = Part::Exponent;
                ++i;
            } else {
                addLiteral(section, c);
            }
            break;
        default:
            addLiteral(section, c);
        }
    }
    finishSection(section);
    m_sections.push_back(std::move(section));
}

void NumberPattern::addLiteral(Section &section, QChar character)
{
    if (section.items.empty() || section.items.back().kind != Item::Kind::Literal)
        section.items.push_back({Item::Kind::Literal, 0, {}});
    section.items.back().text += character;
}

void NumberPattern::finishSection(Section &section)
{
    // A comma between integer placeholders groups; after the last one it divides by 1000; in
    // front of every placeholder it is plain text.
    std::vector<Item> items;
    items.reserve(section.items.size());
    const auto integerTotal =
        std::count_if(section.items.begin(), section.items.end(),
                      [](const Item &item) { return item.kind == Item::Kind::IntegerDigit; });
    int integerSeen = 0;
    int leftmostZero = -1;
    for (Item &item : section.items) {
        if (item.kind == Item::Kind::Comma) {
            if (integerSeen == 0) {
                item.kind = Item::Kind::Literal;
                item.text = QStringLiteral(",");
            } else if (integerSeen < integerTotal) {
                section.grouping = true;
                continue;
            } else {
                section.scaleThousands = std::min(section.scaleThousands + 1, ScaleLimit);
                continue;
            }
        }
        if (item.kind == Item::Kind::IntegerDigit) {
            if (item.character == u'0' && leftmostZero < 0)
                leftmostZero = integerSeen;
            ++integerSeen;
        }
        if (item.kind == Item::Kind::FractionDigit) {
            ++section.fractionDigits;
            if (item.character == u'0')
                section.minimumFraction = section.fractionDigits;
        }
        if (item.kind == Item::Kind::ExponentDigit)
            ++section.exponentDigits;
        // Neighbouring literals merge, so that a comma turned into text joins them.
        if (item.kind == Item::Kind::Literal && !items.empty()
            && items.back().kind == Item::Kind::Literal) {
            items.back().text += item.text;
            continue;
        }
        items.push_back(std::move(item));
    }
    section.items = std::move(items);
    section.integerDigits = integerSeen;
    section.leftmostZero = leftmostZero < 0 ? integerSeen : leftmostZero;
}

QString NumberPattern::format(double value) const
{
    QString text;
    appendTo(value, text);
    return text;
}

void NumberPattern::appendTo(double value, QString &out) const
{
    if (std::isnan(value)) {
        out += QStringLiteral("NaN");
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
        return;
    }
    if (m_sections.empty()) {
        appendGeneral(value, out);
        return;
    }
    // The section is chosen on the value before rounding; "zero" means exactly zero.
    std::size_t chosen = 0;
    if (value < 0 && m_sections.size() >= 2)
        chosen = 1;
    else if (value == 0 && m_sections.size() == 3)
        chosen = 2;
    if (m_sections[chosen].isEmpty)
        chosen = 0;
    const Section &section = m_sections[chosen];
    if (section.isEmpty) {
        appendGeneral(value, out);
        return;
    }
    // Only the first section writes a minus sign of its own; the negative section is given the
    // magnitude and shows the sign its own way.
    appendSection(section, std::fabs(value), value < 0 && chosen == 0, out);
}

void NumberPattern::appendSection(const Section &section, double magnitude, bool signIfNonZero,
                                  QString &out)
{
    Decimal decimal = Decimal::of(magnitude);
    if (!decimal.isZero()) {
        if (section.percent)
            decimal.exponent += 2;
        decimal.exponent -= 3 * section.scaleThousands;
    }
    int exponentValue = 0;
    if (section.scientific) {
        if (!decimal.isZero()) {
            exponentValue = decimal.exponent - section.integerDigits;
            decimal.exponent = section.integerDigits;
            decimal.roundAt(section.integerDigits + section.fractionDigits);
            // A carry that adds an integer digit raises the exponent instead.
            exponentValue += decimal.exponent - section.integerDigits;
            decimal.exponent = section.integerDigits;
        }
    } else {
        decimal.roundAt(decimal.exponent + section.fractionDigits);
    }
    if (signIfNonZero && !decimal.isZero())
        out += u'-';

    QString fraction(section.fractionDigits, u'0');
    int fractionShown = section.minimumFraction;
    for (int i = 0; i < section.fractionDigits; ++i) {
        const char digit = decimal.digitAt(decimal.exponent + i);
        fraction[i] = QLatin1Char(digit);
        if (digit != '0')
            fractionShown = std::max(fractionShown, i + 1);
    }

    PlaceholderFill integer(decimal.integerDigits(), section.integerDigits, section.leftmostZero,
                            section.grouping);
    const QString exponentText = QString::number(std::abs(exponentValue));
    PlaceholderFill exponent(exponentText, section.exponentDigits, 0, false);
    int integerIndex = 0;
    int fractionIndex = 0;
    int exponentIndex = 0;
    for (const Item &item : section.items) {
        switch (item.kind) {
        case Item::Kind::Literal:
            out += item.text;
            break;
        case Item::Kind::IntegerDigit:
            integer.writePlaceholder(integerIndex++, out);
            break;
        case Item::Kind::Point:
            // Without integer placeholders the integer digits stand in front of the point.
            if (section.integerDigits == 0)
                integer.writeAll(out);
            out += u'.';
            break;
        case Item::Kind::FractionDigit:
            if (fractionIndex < fractionShown)
                out += fraction[fractionIndex];
            ++fractionIndex;
            break;
        case Item::Kind::ExponentMark:
            out += QChar(item.character);
            if (exponentValue < 0)
                out += u'-';
            else if (section.exponentAlwaysSigned)
                out += u'+';
            break;
        case Item::Kind::ExponentDigit:
            exponent.writePlaceholder(exponentIndex++, out);
            break;
        case Item::Kind::Comma:
            break; // resolved when the section was read
        }
    }
}

void NumberPattern::appendGeneral(double value, QString &out)
{
    if (value == 0) {
        out += u'0';
        return;
    }
    if (value < 0)
        out += u'-';
    const Decimal decimal = Decimal::of(std::fabs(value));
    const auto digit = [&](int i) { return QLatin1Char(decimal.digits[std::size_t(i)]); };
    const int fractionLength = decimal.count - decimal.exponent;
    if ((decimal.exponent <= SignificantDigits || decimal.exactWhole)
        && fractionLength <= SignificantDigits) {
        if (decimal.exponent <= 0) {
            out += u"0.";
            out += QString(-decimal.exponent, u'0');
            for (int i = 0; i < decimal.count; ++i)
                out += digit(i);
            return;
        }
        for (int i = 0; i < std::min(decimal.exponent, decimal.count); ++i)
            out += digit(i);
        if (decimal.exponent > decimal.count)
            out += QString(decimal.exponent - decimal.count, u'0');
        if (fractionLength > 0) {
            out += u'.';
            for (int i = decimal.exponent; i < decimal.count; ++i)
                out += digit(i);
        }
        return;
    }
    out += digit(0);
    if (decimal.count > 1) {
        out += u'.';
        for (int i = 1; i < decimal.count; ++i)
            out += digit(i);
    }
    const int exponent = decimal.exponent - 1;
    out += exponent < 0 ? u"E-" : u"E+";
    out += QStringLiteral("%1").arg(std::abs(exponent), 2, 10, QLatin1Char('0'));
}
