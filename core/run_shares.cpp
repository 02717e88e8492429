#include "run_shares.h"

#include "number_run.h"
#include "usable_cores.h"

#include <algorithm>

RunShares shareRun(const ListPart &part, EntryRange wanted, qint64 smallestShare,
                   bool countedInPlace)
{
    RunShares cut{wanted};
    if (countedInPlace) {
        Q_ASSERT(!part.isStored());
        const RuleLevel &last = *part.levels().back();
        const qint64 digit = wanted.first % last.steps;
        cut.run.count = NumberRun::inPlaceStretch(last.numberPattern, last.runStart(digit),
                                                  std::min(wanted.count, last.steps - digit));
    }
    const qint64 mostShares = std::min<qint64>(usableCores(), MostThreads);
    cut.shares = std::size_t(std::clamp<qint64>(cut.run.count / smallestShare, 1, mostShares));
    return cut;
}
