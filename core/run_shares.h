#pragma once

#include "part_list.h"

#include <cstddef>

// A stretch of a part's entries cut into shares for threads (FanOut): the entries shared out,
// and as many shares as pay, their sizes differing by at most one, in order.
struct RunShares
{
    EntryRange run;
    std::size_t shares = 1;

    EntryRange share(std::size_t index) const
    {
        const qint64 from = run.count * qint64(index) / qint64(shares);
        return {run.first + from, run.count * qint64(index + 1) / qint64(shares) - from};
    }
};

// The one cut of work among threads: the entries of wanted, of part, in shares of at least
// smallestShare entries, no more than the usable cores (and MostThreads) take. Where
// countedInPlace, the run ends with the last rule's run, or sooner where its numbers stop being
// counted in place (at a change of their count of digits under most patterns,
// NumberRun::inPlaceStretch): a share's length is then known exactly, and no thread lays a
// number out afresh. The run may then be empty.
RunShares shareRun(const ListPart &part, EntryRange wanted, qint64 smallestShare,
                   bool countedInPlace);
