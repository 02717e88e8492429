#include "rule.h"

#include "number_run.h"
#include "numeric_text.h"
#include "text_view.h"

#include <algorithm>
#include <cmath>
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

} // namespace

bool isTokenCharacter(QChar c)
{
    return WildcardToken.contains(c);
}

bool holdsTokenCharacter(QStringView text)
{
    return std::any_of(text.begin(), text.end(), isTokenCharacter);
}

bool emptyNumberMayJoin(QStringView left, QStringView right, bool openEnds)
{
    const bool leftJoins = left.isEmpty() ? openEnds : isTokenCharacter(left.back());
    const bool rightJoins = right.isEmpty() ? openEnds : isTokenCharacter(right.front());
    return leftJoins && rightJoins;
}

RuleLevel::RuleLevel(QString prefix, QString suffix, double from, QString patternText,
                     qint64 stepCount)
    : Prefix(std::move(prefix)),
      Suffix(std::move(suffix)),
      From(from),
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
    numberCharacters = NumberRun::totalLength(numberPattern, From, steps);
}

double RuleLevel::valueAfter(qint64 additions) const
{
    return walk({.from = From, .most = additions, .stop = std::nullopt}).value;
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
