// Speed and peak memory of writing the results list to a file.
#include "export/results_export.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

// Builds a list of equally long entries, then times ExportResults writing it to one temporary
// file, which stays in place between passes and is removed at the end. The length is 29 characters
// of address, 7 digits and 4 of ".jpg"; it holds up to 10,000,000 entries, whose last number is
// 9999999.
PartList entriesOf40Characters(qsizetype count)
{
    EntryList list;
    for (qsizetype i = 0; i < count; ++i)
        list.append(
            QStringLiteral("http://www.example.com/photo/%1.jpg").arg(i, 7, 10, QLatin1Char('0')));
    return PartList(std::move(list));
}

double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes. It is the peak of the whole process and never falls, so
    // a small run after a larger one would show the larger one's peak.
    return double(usage.ru_maxrss) / 1024.0;
}

void exportResults(benchmark::State &state)
{
    const PartList results = entriesOf40Characters(state.range(0));
    const QString path = QDir::temp().filePath(QStringLiteral("pimbrake-bench-export.txt"));
    const double listMegabytes = double(results.allocatedBytes()) / (1 << 20);
    for (auto _ : state) {
        const ExportOutcome outcome = ExportResults(results, path);
        if (!outcome.saved)
            state.SkipWithError(qPrintable(outcome.error));
    }
    const qint64 fileBytes = QFileInfo(path).size();
    state.SetBytesProcessed(state.iterations() * fileBytes);
    state.counters["file_MB"] = double(fileBytes) / (1 << 20);
    state.counters["list_MB"] = listMegabytes;
    state.counters["peak_RSS_MB"] = peakResidentMegabytes();
    QFile::remove(path);
}
BENCHMARK(exportResults)->Arg(1000000)->Arg(10000000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
