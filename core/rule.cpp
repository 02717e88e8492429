#include "rule.h"

#include "number_run.h"
#include "numeric_text.h"
#include "text_view.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Where a walk of additions of 1.0 ended: the value, after so many additions.
struct WalkEnd
{
    double value = 0;
    qint64 additions = 0;
};

// A walk: from a value, at most so many additions, stopping early at stop where given.
struct Walk
{
    double from = 0;
    qint64 most = 0;
    std::optional<double> stop;
};

// Adds 1.0 to the value up to most times, each sum rounded as the expansion rounds it; stops
// early on reaching stop or where adding 1.0 changes nothing more. Adding 1.0 can only round
// where the sum leaves the binade (the range between two powers of two) of its upward side;
// elsewhere it is exact, so the walk jumps over such stretches at once.
WalkEnd walk(const Walk &steps)
{
    double value = steps.from;
    const qint64 most = steps.most;
    const std::optional<double> &stop = steps.stop;
    qint64 done = 0;
    while (done < most) {
        if (stop && value >= *stop)
            break;
        const qint64 left = most - done;
        // Whole values stay exact up to 2^53, so the sum is the walk's end at once.
        if (!stop && value == std::floor(value) && std::fabs(value) <= ExactWholeLimit) {
            const double sum = value + double(left);
            if (std::fabs(sum) <= ExactWholeLimit)
                return {sum, most};
            if (value >= 0) // where adding 1.0 changes nothing more
                return {ExactWholeLimit, done + qint64(ExactWholeLimit - value)};
        }
        const double next = value + 1.0;
        if (next == value)
            break;
        int exponent = 0;
        std::frexp(value, &exponent);
        // Below zero every sum is exact up to zero; above it, up to the next power of two.
        double boundary = value < 0 ? 0.0 : value > 0 ? std::ldexp(1.0, exponent) : 1.0;
        if (stop)
            boundary = std::min(boundary, *stop);
        // One less than the whole steps before the boundary, so that rounding of the
        // difference can never carry the jump past it.
        const double jump = std::floor(boundary - value) - 1;
        if (jump >= 1 && std::fabs(value) < ExactWholeLimit / 2) {
            const qint64 now = std::min(qint64(jump), left);
            value += double(now);
            done += now;
            continue;
        }
        value = next;
        ++done;
    }
    return {value, done};
}

// The fixed texts of an entry around its numbers: literal, number, literal, ..., literal. A
// number holds no token character; one that may be empty lets its neighbours meet.
struct Shape
{
    std::vector<QString> literals;
    std::vector<bool> mayBeEmpty; // of the number behind each literal but the last

    struct Place
    {
        TokenPlace found = TokenPlace::Nowhere;
        std::size_t literal = 0;
    };
    // Where the first token is, for every value of the numbers.
    Place firstToken() const
    {
        for (std::size_t i = 0; i < literals.size(); ++i) {
            if (splitAtToken(literals[i]))
                return {TokenPlace::Everywhere, i};
            if (i + 1 == literals.size() || !mayBeEmpty[i])
                continue;
            // An empty number between token characters could join them into a token; an empty
            // literal may have another number beyond it.
            if (emptyNumberMayJoin(literals[i], literals[i + 1], true))
                return {TokenPlace::Varies};
        }
        return {TokenPlace::Nowhere};
    }

    // Replaces the first token by the rule's prefix, number and suffix.
    TokenPlace expand(const RuleLevel &level)
    {
        const Place place = firstToken();
        if (place.found != TokenPlace::Everywhere)
            return place.found;
        if (level.numbersHoldTokenCharacters)
            return TokenPlace::Varies;
        const std::size_t literal = place.literal;
        QString tail;
        level.cutAroundNumber(literals[literal], tail);
        literals.insert(literals.begin() + qsizetype(literal) + 1, std::move(tail));
        mayBeEmpty.insert(mayBeEmpty.begin() + qsizetype(literal), level.numberMayBeEmpty);
        return TokenPlace::Everywhere;
    }
};

} // namespace

std::optional<TokenSplit> splitAtToken(QStringView text)
{
    const qsizetype at = tokenIndex(text);
    if (at < 0)
        return std::nullopt;
    return TokenSplit{text.first(at), text.sliced(at + WildcardToken.size())};
}

bool emptyNumberMayJoin(QStringView left, QStringView right, bool openEnds)
{
    const bool leftJoins = left.isEmpty() ? openEnds : isTokenCharacter(left.back());
    const bool rightJoins = right.isEmpty() ? openEnds : isTokenCharacter(right.front());
    return leftJoins && rightJoins;
}

RuleLevel::RuleLevel(QString prefix, QString suffix, Numbers run, QString patternText,
                     qint64 stepCount)
    : Prefix(std::move(prefix)),
      Suffix(std::move(suffix)),
      From(run.from),
      Step(run.step),
      Pattern(std::move(patternText)),
      numberPattern(Pattern),
      steps(stepCount)
{
    // A pattern writes its own characters and ASCII only.
    latin1 = fitsLatin1(Prefix) && fitsLatin1(Suffix) && fitsLatin1(Pattern);
    ascii = isAscii(Prefix) && isAscii(Suffix) && isAscii(Pattern);
    numbersHoldTokenCharacters = holdsTokenCharacter(Pattern);
    // Runs of zeros and the general form always write a digit; other patterns may write nothing.
    numberMayBeEmpty = !numberPattern.zeroRunWidth().has_value();
    const NumberRun::Length numbers = NumberRun::measure(numberPattern, runStart(0), steps);
    numberCharacters = {numbers.characters, numbers.exact};
    // The run's values go from From's sign to its last value's, through every sign between.
    if (steps > 0) {
        using Sign = NumberPattern::Sign;
        const int fromSign = int(NumberPattern::signOf(From));
        const int lastSign = int(NumberPattern::signOf(valueAfter(steps - 1)));
        const int first = std::min(fromSign, lastSign);
        const int last = std::max(fromSign, lastSign);
        shortestNumber = numberPattern.shortestLength(Sign(first));
        for (int sign = first + 1; sign <= last; ++sign)
            shortestNumber = std::min(shortestNumber, numberPattern.shortestLength(Sign(sign)));
    }
}

double RuleLevel::valueAfter(qint64 additions) const
{
    if (Step != 1)
        return steppedValue(From, Step, additions);
    return walk({.from = From, .most = additions, .stop = std::nullopt}).value;
}

void RuleLevel::cutAroundNumber(QString &text, QString &tail) const
{
    const std::optional<TokenSplit> split = splitAtToken(text);
    Q_ASSERT(split);
    tail.truncate(0); // keeps its memory, where clear() would free it
    tail.append(Suffix).append(split->tail);
    text.truncate(split->head.size());
    text.append(Prefix);
}

void RuleLevel::rewrite(QString &text, qint64 additions, QString &scratch) const
{
    cutAroundNumber(text, scratch);
    numberPattern.appendTo(valueAfter(additions), text);
    text.append(scratch);
}

std::variant<qint64, RuleProblem> stepsFromTo(RuleLevel::Numbers run, double to, qint64 limit)
{
    const double from = run.from;
    const double step = run.step;
    if (step == 0)
        return RuleProblem::StepIsZero;
    if (from == to || (from < to) != (step > 0))
        return qint64(0); // to lies behind from: no number comes before it
    if (step == 1)
        return stepsFromTo(from, to, limit);
    const double span = std::fabs(to - from);
    const double size = std::fabs(step);
    // Past 2^53 the multiples of the step are not all exact.
    if (span > ExactWholeLimit)
        return RuleProblem::StepsNotExact;
    const bool whole = from == std::floor(from) && to == std::floor(to) && step == std::floor(step);
    if (whole) {
        // Past 2^53 the values are not all exact.
        if (std::fabs(from) > ExactWholeLimit || std::fabs(to) > ExactWholeLimit)
            return RuleProblem::StepsNotExact;
        if (size >= span)
            return qint64(1);
        const auto steps = (qint64(span) + qint64(size) - 1) / qint64(size);
        return steps > limit ? std::variant<qint64, RuleProblem>(RuleProblem::TooManyEntries)
                             : std::variant<qint64, RuleProblem>(steps);
    }
    // Where a step is not more than twice the spacing of doubles near the largest value, two
    // values after it could round to one.
    const double largest = std::max(std::fabs(from), std::fabs(to));
    if (size <= 2 * (std::nextafter(largest, HUGE_VAL) - largest))
        return RuleProblem::StepsNotExact;
    const double estimate = std::ceil(span / size);
    if (estimate > double(limit) + 1)
        return RuleProblem::TooManyEntries;
    // The count the values themselves give: the first index whose value is not before to.
    const auto before = [&](qint64 additions) {
        const double value = steppedValue(from, step, additions);
        return step > 0 ? value < to : value > to;
    };
    auto steps = std::max<qint64>(1, qint64(estimate));
    while (steps > 1 && !before(steps - 1))
        --steps;
    while (before(steps))
        ++steps;
    if (steps > limit)
        return RuleProblem::TooManyEntries;
    return steps;
}

std::variant<qint64, RuleProblem> stepsFromTo(double from, double to, qint64 limit)
{
    if (from > to)
        return RuleProblem::FromAboveTo;
    if (from == to)
        return qint64(0);
    if (from == std::floor(from) && to == std::floor(to)) {
        if (std::fabs(from) > ExactWholeLimit || std::fabs(to) > ExactWholeLimit)
            return RuleProblem::StepsNotExact;
        const double steps = to - from;
        if (steps > double(limit))
            return RuleProblem::TooManyEntries;
        return qint64(steps);
    }
    if (to - from > double(limit) + 1)
        return RuleProblem::TooManyEntries;
    // Fractional values: walked as the expansion walks them, with its rounding, one step past
    // the limit at most.
    const WalkEnd end = walk({.from = from, .most = limit + 1, .stop = to});
    if (end.additions <= limit && end.value == to)
        return end.additions;
    if (end.additions <= limit && end.value > to)
        return RuleProblem::StepsMissTo;
    if (end.additions > limit)
        return RuleProblem::TooManyEntries;
    return RuleProblem::StepsNotExact; // adding 1.0 changes nothing before To
}

RuleTotal operator+(const RuleTotal &a, const RuleTotal &b)
{
    RuleTotal sum{0, a.exact && b.exact, a.overflow || b.overflow};
    if (sum.overflow || __builtin_add_overflow(a.value, b.value, &sum.value)) {
        sum.value = std::numeric_limits<qint64>::max();
        sum.overflow = true;
    }
    return sum;
}

RuleTotal operator*(const RuleTotal &a, qint64 factor)
{
    RuleTotal product{0, a.exact, a.overflow};
    if (product.overflow || __builtin_mul_overflow(a.value, factor, &product.value)) {
        product.value = std::numeric_limits<qint64>::max();
        product.overflow = true;
    }
    return product;
}

RuleTotal RuleLevel::entriesOf(qint64 steps, qint64 withToken, qint64 withoutToken)
{
    return RuleTotal{withToken} * steps + RuleTotal{withoutToken};
}

RuleYield RuleLevel::yieldOf(const TokenCensus &census, qint64 count) const
{
    const qint64 withToken = census.withToken;
    // Each template with the token gives its text and what the rule adds once for every number,
    // and the run of numbers once.
    return {entriesOf(steps, withToken, count - withToken),
            RuleTotal{census.charactersWithout}
                + (RuleTotal{census.charactersWithToken} + RuleTotal{withToken} * charactersAdded())
                      * steps
                + numberCharacters * withToken};
}

std::shared_ptr<const RuleChain> RuleChain::extended(const RuleChain *earlier,
                                                     std::shared_ptr<const RuleLevel> level)
{
    auto chain = std::make_shared<RuleChain>();
    if (earlier)
        *chain = *earlier;
    chain->perTemplate *= level->steps;
    chain->latin1 = chain->latin1 && level->latin1;
    chain->ascii = chain->ascii && level->ascii;
    chain->levels.push_back(std::move(level));
    return chain;
}

RuleYield RuleChain::yieldOf(qint64 templates, qint64 characters) const
{
    qint64 affixes = 0;
    for (const auto &each : levels)
        affixes += each->charactersAdded();
    // Each template's entries: its text and every rule's affixes, and each rule's run of numbers
    // once for every combination of the other rules' numbers.
    const RuleTotal entries = RuleTotal{templates} * perTemplate;
    RuleTotal total = (RuleTotal{characters} + RuleTotal{templates} * affixes) * perTemplate;
    for (const auto &each : levels)
        total = total + each->numberCharacters * templates * (perTemplate / each->steps);
    return {entries, total};
}

qint64 RuleChain::shortestEntry(qint64 templateCharacters) const
{
    qint64 shortest = templateCharacters;
    for (const auto &each : levels)
        shortest = each->shortestEntry(shortest);
    return shortest;
}

TokenPlace tokenAfterRules(QAnyStringView templateText,
                           const std::vector<std::shared_ptr<const RuleLevel>> &earlier,
                           const RuleLevel &level)
{
    Shape shape;
    shape.literals.push_back(templateText.toString());
    for (const auto &each : earlier) {
        if (shape.expand(*each) != TokenPlace::Everywhere)
            return TokenPlace::Varies;
    }
    if (shape.expand(level) != TokenPlace::Everywhere)
        return TokenPlace::Varies;
    return shape.firstToken().found;
}

RuleError rangeRefused(RuleProblem problem, const RefusedRange &range)
{
    const auto [from, to, step, withToken, withoutToken, limit] = range;
    const bool fromTooLarge = std::fabs(from) > ExactWholeLimit;
    const bool toTooLarge = std::fabs(to) > ExactWholeLimit;
    // Past 2^53 no step can be counted exactly: that is what is wrong, whether or not the walk
    // gave up on "too many" before it got there.
    if (problem == RuleProblem::StepsNotExact
        || (problem == RuleProblem::TooManyEntries && (fromTooLarge || toTooLarge))) {
        // Between them, a step other than 1 may be too small to tell its values apart, or
        // reach multiples past 2^53.
        const RuleField field = fromTooLarge && toTooLarge ? RuleField::FromAndTo
                                : fromTooLarge             ? RuleField::From
                                : toTooLarge || step == 1  ? RuleField::To
                                                           : RuleField::Step;
        return RuleError{.problem = RuleProblem::StepsNotExact, .field = field};
    }
    if (problem != RuleProblem::TooManyEntries)
        return RuleError{.problem = problem};
    // Past the limit the walk was not finished: the span is what a range of whole numbers
    // makes, and what one of fractions makes where it reaches To.
    const auto steps = step == 1 ? qint64(std::round(to - from))
                                 : qint64(std::ceil(std::fabs((to - from) / step)));
    const RuleTotal entries = RuleLevel::entriesOf(steps, withToken, withoutToken);
    if (entries.overflow)
        return RuleError{.problem = problem, .limit = limit, .steps = steps};
    return RuleError{.problem = problem, .entries = entries.value, .limit = limit};
}
