#include "number_pattern.h"

#include "numeric_text.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// Digits of one part of a number's text, kept on the stack for every usual number: a number is
// written without an allocation of its own.
using DigitText = QVarLengthArray<QChar, 32>;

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
    DigitText integerDigits() const
    {
        DigitText text;
        if (count == 0 || exponent <= 0)
            return text;
        const int fromDigits = std::min(exponent, count);
        text.reserve(exponent);
        for (int i = 0; i < fromDigits; ++i)
            text.append(QLatin1Char(digits[std::size_t(i)]));
        text.insert(text.end(), exponent - fromDigits, u'0');
        return text;
    }
};

// Puts digits into placeholders that are filled from the right: the first placeholder also
// takes the digits the others have no room for, and from the leftmost "0" on every placeholder
// shows a digit. Used for the integer part and for the exponent.
class PlaceholderFill
{
public:
    PlaceholderFill(DigitText digits, int placeholders, int leftmostZero, bool grouping)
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

    // Where each digit written from now on goes in out.
    void recordPlaces(std::vector<qsizetype> *places) { m_places = places; }

    // Writes all digits at once, where the pattern has no placeholder for them.
    void writeAll(QString &out)
    {
        for (QChar digit : std::as_const(m_digits))
            writeDigit(digit, out);
    }

private:
    void writeDigit(QChar digit, QString &out)
    {
        if (m_places)
            m_places->push_back(out.size());
        out += digit;
        ++m_written;
        const int remaining = m_shown - m_written;
        if (m_grouping && remaining > 0 && remaining % 3 == 0)
            out += u',';
    }

    DigitText m_digits;
    int m_placeholders;
    int m_leftmostZero;
    bool m_grouping;
    int m_shown = 0;
    int m_written = 0;
    std::vector<qsizetype> *m_places = nullptr;
};

bool isPlaceholder(QChar c)
{
    return c == u'0' || c == u'#';
}

} // namespace

// Reads a pattern one section at a time. A section ends at a ";" outside quotes; its items
// are the literal texts and the placeholders, and what its commas, "%" and exponent mark mean
// is gathered into its settings as they come.
class NumberPattern::SectionReader
{
public:
    explicit SectionReader(QStringView pattern) : m_pattern(pattern) { }

    // Reads the next section; endedAtSeparator() then tells whether another follows.
    Section next();
    bool endedAtSeparator() const { return m_endedAtSeparator; }

private:
    enum class Part { Integer, Fraction, Exponent };

    void readCharacter(QChar c);
    void readPlaceholder(QChar c);
    void readComma();
    void readExponentMarkOrLiteral(QChar c);
    void addLiteral(QChar c);
    void addItem(Item::Kind kind, char16_t character = 0)
    {
        m_section.items.push_back({kind, character, {}});
    }
    void finishSection();

    QStringView m_pattern;
    qsizetype m_position = 0;
    bool m_inQuote = false;
    bool m_endedAtSeparator = false;
    Section m_section;
    Part m_part = Part::Integer;
    int m_leftmostZero = -1;
    std::vector<int> m_commasAfter; // integer placeholders in front of each comma among them
};

NumberPattern::Section NumberPattern::SectionReader::next()
{
    m_section = Section();
    m_part = Part::Integer;
    m_leftmostZero = -1;
    m_commasAfter.clear();
    m_endedAtSeparator = false;
    while (m_position < m_pattern.size()) {
        const QChar c = m_pattern[m_position++];
        if (m_inQuote) {
            m_section.isEmpty = false;
            if (c == u'"')
                m_inQuote = false;
            else
                addLiteral(c);
            continue;
        }
        if (c == u';') {
            m_endedAtSeparator = true;
            break;
        }
        m_section.isEmpty = false;
        readCharacter(c);
    }
    finishSection();
    return std::move(m_section);
}

void NumberPattern::SectionReader::readCharacter(QChar c)
{
    switch (c.unicode()) {
    case u'"':
        m_inQuote = true;
        break;
    case u'\\':
        if (m_position < m_pattern.size())
            addLiteral(m_pattern[m_position++]);
        break;
    case u'0':
    case u'#':
        readPlaceholder(c);
        break;
    case u'.':
        if (m_part == Part::Integer) {
            addItem(Item::Kind::Point);
            m_part = Part::Fraction;
        } else {
            addLiteral(c);
        }
        break;
    case u',':
        readComma();
        break;
    case u'%':
        m_section.percent = true;
        addLiteral(c);
        break;
    case u'E':
    case u'e':
        readExponentMarkOrLiteral(c);
        break;
    default:
        addLiteral(c);
    }
}

void NumberPattern::SectionReader::readPlaceholder(QChar c)
{
    switch (m_part) {
    case Part::Integer:
        if (c == u'0' && m_leftmostZero < 0)
            m_leftmostZero = m_section.integerDigits;
        addItem(Item::Kind::IntegerDigit, c.unicode());
        ++m_section.integerDigits;
        break;
    case Part::Fraction:
        addItem(Item::Kind::FractionDigit, c.unicode());
        ++m_section.fractionDigits;
        if (c == u'0')
            m_section.minimumFraction = m_section.fractionDigits;
        break;
    case Part::Exponent:
        addItem(Item::Kind::ExponentDigit, c.unicode());
        ++m_section.exponentDigits;
        break;
    }
}

void NumberPattern::SectionReader::readComma()
{
    // In front of every placeholder a comma is plain text; what it means among and after them
    // is known once the section's placeholders are counted.
    if (m_part != Part::Integer || m_section.integerDigits == 0)
        addLiteral(u',');
    else
        m_commasAfter.push_back(m_section.integerDigits);
}

void NumberPattern::SectionReader::readExponentMarkOrLiteral(QChar c)
{
    const qsizetype next = m_position;
    if (m_part != Part::Exponent && next + 1 < m_pattern.size()
        && (m_pattern[next] == u'+' || m_pattern[next] == u'-')
        && isPlaceholder(m_pattern[next + 1])) {
        m_section.scientific = true;
        m_section.exponentAlwaysSigned = m_pattern[next] == u'+';
        addItem(Item::Kind::ExponentMark, c.unicode());
        m_part = Part::Exponent;
        ++m_position; // the sign
    } else {
        addLiteral(c);
    }
}

void NumberPattern::SectionReader::addLiteral(QChar c)
{
    std::vector<Item> &items = m_section.items;
    if (items.empty() || items.back().kind != Item::Kind::Literal)
        addItem(Item::Kind::Literal);
    items.back().text += c;
}

void NumberPattern::SectionReader::finishSection()
{
    // A comma between integer placeholders groups; after the last one it divides by 1000.
    for (const int placeholdersBefore : m_commasAfter) {
        if (placeholdersBefore < m_section.integerDigits)
            m_section.grouping = true;
        else
            m_section.scaleThousands = std::min(m_section.scaleThousands + 1, ScaleLimit);
    }
    m_section.leftmostZero = m_leftmostZero < 0 ? m_section.integerDigits : m_leftmostZero;
}

NumberPattern::NumberPattern(QStringView pattern)
{
    if (std::all_of(pattern.begin(), pattern.end(), [](QChar c) { return c == u'0'; }))
        m_zeroRunWidth = pattern.size();
    if (pattern.isEmpty())
        return;
    // Sections after the third are ignored.
    SectionReader reader(pattern);
    do
        m_sections.push_back(reader.next());
    while (reader.endedAtSeparator() && m_sections.size() < 3);
}

// Writes one value through one section: the value is scaled and rounded as the section asks,
// then each item writes its part.
class NumberPattern::SectionWriter
{
public:
    SectionWriter(const Section &section, double magnitude);

    void write(bool signIfNonZero, QString &out);
    // Where each integer digit goes, from the next write on.
    void recordIntegerPlaces(std::vector<qsizetype> *places) { m_integer->recordPlaces(places); }

private:
    void roundForSection();
    void fillFraction();
    void writeItem(const Item &item, QString &out);

    const Section &m_section;
    Decimal m_decimal;
    int m_exponent = 0; // of the scientific form
    DigitText m_fraction; // the fraction placeholders' digits
    int m_fractionShown = 0;
    std::optional<PlaceholderFill> m_integer;
    std::optional<PlaceholderFill> m_exponentDigits;
    int m_integerIndex = 0;
    int m_fractionIndex = 0;
    int m_exponentIndex = 0;
};

NumberPattern::SectionWriter::SectionWriter(const Section &section, double magnitude)
    : m_section(section), m_decimal(Decimal::of(magnitude))
{
    roundForSection();
    fillFraction();
    m_integer.emplace(m_decimal.integerDigits(), section.integerDigits, section.leftmostZero,
                      section.grouping);
    char exponent[16];
    const auto end = std::to_chars(exponent, exponent + sizeof exponent, std::abs(m_exponent)).ptr;
    DigitText exponentText;
    for (const char *digit = exponent; digit < end; ++digit)
        exponentText.append(QLatin1Char(*digit));
    m_exponentDigits.emplace(std::move(exponentText), section.exponentDigits, 0, false);
}

void NumberPattern::SectionWriter::roundForSection()
{
    Decimal &decimal = m_decimal;
    if (!decimal.isZero()) {
        if (m_section.percent)
            decimal.exponent += 2;
        decimal.exponent -= 3 * m_section.scaleThousands;
    }
    if (!m_section.scientific) {
        decimal.roundAt(decimal.exponent + m_section.fractionDigits);
        return;
    }
    if (decimal.isZero())
        return;
    const int integerDigits = m_section.integerDigits;
    m_exponent = decimal.exponent - integerDigits;
    decimal.exponent = integerDigits;
    decimal.roundAt(integerDigits + m_section.fractionDigits);
    // A carry that adds an integer digit raises the exponent instead.
    m_exponent += decimal.exponent - integerDigits;
    decimal.exponent = integerDigits;
}

void NumberPattern::SectionWriter::fillFraction()
{
    m_fraction.resize(m_section.fractionDigits);
    m_fractionShown = m_section.minimumFraction;
    for (int i = 0; i < m_section.fractionDigits; ++i) {
        const char digit = m_decimal.digitAt(m_decimal.exponent + i);
        m_fraction[i] = QLatin1Char(digit);
        if (digit != '0')
            m_fractionShown = std::max(m_fractionShown, i + 1);
    }
}

void NumberPattern::SectionWriter::write(bool signIfNonZero, QString &out)
{
    if (signIfNonZero && !m_decimal.isZero())
        out += u'-';
    for (const Item &item : m_section.items)
        writeItem(item, out);
}

void NumberPattern::SectionWriter::writeItem(const Item &item, QString &out)
{
    switch (item.kind) {
    case Item::Kind::Literal:
        out += item.text;
        break;
    case Item::Kind::IntegerDigit:
        m_integer->writePlaceholder(m_integerIndex++, out);
        break;
    case Item::Kind::Point:
        // Without integer placeholders the integer digits stand in front of the point.
        if (m_section.integerDigits == 0)
            m_integer->writeAll(out);
        out += u'.';
        break;
    case Item::Kind::FractionDigit:
        if (m_fractionIndex < m_fractionShown)
            out += m_fraction[m_fractionIndex];
        ++m_fractionIndex;
        break;
    case Item::Kind::ExponentMark:
        out += QChar(item.character);
        if (m_exponent < 0)
            out += u'-';
        else if (m_section.exponentAlwaysSigned)
            out += u'+';
        break;
    case Item::Kind::ExponentDigit:
        m_exponentDigits->writePlaceholder(m_exponentIndex++, out);
        break;
    }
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
    const Sign sign = signOf(value);
    const Section *section = sectionFor(sign);
    if (!section) {
        appendGeneral(value, out);
        return;
    }
    // Only the first section writes a minus sign of its own; the negative section is given the
    // magnitude and shows the sign its own way.
    SectionWriter(*section, std::fabs(value))
        .write(sign == Sign::Negative && section == &m_sections[0], out);
}

bool NumberPattern::isCountable(double value) const
{
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1 && magnitude < ExactWholeLimit && value == std::floor(value)))
        return false;
    const Section *section = sectionFor(signOf(value));
    return !section || section->writesIntegerAsIs();
}

bool NumberPattern::appendCountable(double value, QString &out, std::vector<qsizetype> &digitPlaces,
                                    qsizetype &units) const
{
    if (!isCountable(value))
        return false;
    const double magnitude = std::fabs(value);
    const Sign sign = signOf(value);
    const Section *section = sectionFor(sign);
    digitPlaces.clear();
    if (!section) {
        // The general form: the sign, and every digit.
        if (sign == Sign::Negative)
            out += u'-';
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, qint64(magnitude));
        for (const char *digit = digits; digit < written.ptr; ++digit) {
            digitPlaces.push_back(out.size());
            out += QLatin1Char(*digit);
        }
        units = qsizetype(digitPlaces.size()) - 1;
        return true;
    }
    SectionWriter writer(*section, magnitude);
    writer.recordIntegerPlaces(&digitPlaces);
    writer.write(sign == Sign::Negative && section == &m_sections[0], out);
    units = qsizetype(digitPlaces.size()) - 1 - (section->percent ? 2 : 0);
    return true;
}

const NumberPattern::Section *NumberPattern::sectionFor(Sign sign) const
{
    // The section is chosen on the value before rounding; "zero" means exactly zero. An empty
    // section, or none, gives the general form.
    std::size_t chosen = 0;
    if (sign == Sign::Negative && m_sections.size() >= 2)
        chosen = 1;
    else if (sign == Sign::Zero && m_sections.size() == 3)
        chosen = 2;
    if (chosen > 0 && m_sections[chosen].isEmpty)
        chosen = 0;
    if (m_sections.empty() || m_sections[chosen].isEmpty)
        return nullptr;
    return &m_sections[chosen];
}

bool NumberPattern::lengthFollowsDigitCount(Sign sign, int decimals) const
{
    // The general form writes such values with all their digits. A section does so too where
    // nothing rounds: its value is not scaled and the fraction has room for every decimal;
    // then every placeholder, group and literal follows from the count of integer digits.
    // (Whole values have no decimals, so "%" only moves their digits.)
    const Section *section = sectionFor(sign);
    if (!section)
        return true;
    return section->writesIntegerAsIs()
           && (decimals == 0 || (!section->percent && decimals <= section->fractionDigits));
}

qsizetype NumberPattern::shortestLength(Sign sign) const
{
    const Section *section = sectionFor(sign);
    if (!section)
        return 1; // the general form writes a digit at least
    // The literals and the point are always written, and so are the integer placeholders from
    // the leftmost "0" on, the fraction's required digits and the exponent's.
    qsizetype length = section->integerDigits - section->leftmostZero + section->minimumFraction
                       + section->exponentDigits;
    for (const Item &item : section->items) {
        if (item.kind == Item::Kind::Literal)
            length += item.text.size();
        else if (item.kind == Item::Kind::Point || item.kind == Item::Kind::ExponentMark)
            ++length;
    }
    return length;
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
