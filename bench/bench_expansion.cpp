// Speed of the expansion and of moving results back into the buffer.
#include "core/expansion_model.h"

#include <benchmark/benchmark.h>

#include <optional>

namespace {

// With seven digits in place of {*} an entry is 44 characters long: 33 before the number and 4
// after it.
const QString Template = QStringLiteral("http://www.example.com/photos/img{*}.jpg");

ExpansionLimits noMemoryCheck()
{
    return ExpansionLimits::unchecked();
}

// entries is what one iteration makes, as the caller works it out; the bytes are divided by the
// count the list itself gives, so a wrong entries skews only the rate.
void reportPerEntry(benchmark::State &state, const PartList &results, qint64 entries)
{
    state.SetItemsProcessed(state.iterations() * entries);
    state.counters["bytes_per_entry"] = double(results.allocatedBytes()) / double(results.count());
}

// The results held as the rule (range(1) 0) or as stored text (1).
void emplaceModel(std::optional<ExpansionModel> &model, const benchmark::State &state)
{
    // Destroys the model of the iteration before, with all its results. The callers do this while
    // the timer is paused, so that freeing is not measured.
    model.emplace();
    model->setResultStorage(state.range(1) == 0 ? ExpansionModel::ResultStorage::Expansions
                                                : ExpansionModel::ResultStorage::Text);
}

// One rule over one template: From 0, To state.range(0), seven-digit pattern.
void applyRule(benchmark::State &state)
{
    const QString to = QString::number(state.range(0));
    // Declared outside the loop so that the last iteration's results are still there for
    // reportPerEntry().
    std::optional<ExpansionModel> model;
    for (auto _ : state) {
        state.PauseTiming();
        emplaceModel(model, state);
        model->AddTemplate(Template, noMemoryCheck());
        state.ResumeTiming();
        model->ApplyRule(
            {.From = QStringLiteral("0"), .To = to, .Pattern = QStringLiteral("0000000")},
            QLocale::c(), noMemoryCheck());
    }
    reportPerEntry(state, model->results(), state.range(0));
}
// Only 10,000,000 runs in both storages, which makes that pair the direct comparison. As text,
// 1,000,000,000 entries would need over 44 GB even at one byte a character.
BENCHMARK(applyRule)
    ->Args({1'000'000, 1})
    ->Args({10'000'000, 1})
    ->Args({10'000'000, 0})
    ->Args({100'000'000, 0})
    ->Args({1'000'000'000, 0})
    ->Unit(benchmark::kMillisecond);

// Two rules chained: 10 variants of the host, then 1,000,000 of the file name.
void applyRuleChain(benchmark::State &state)
{
    std::optional<ExpansionModel> model;
    for (auto _ : state) {
        state.PauseTiming();
        emplaceModel(model, state);
        model->AddTemplate(QStringLiteral("http://www{*}.example.com/photos/img{*}.jpg"),
                           noMemoryCheck());
        state.ResumeTiming();
        model->ApplyRule({.From = QStringLiteral("0"), .To = QStringLiteral("10")}, QLocale::c(),
                         noMemoryCheck());
        // The first rule's results still hold the second {*}; they have to be back in the buffer
        // before the next rule can fill it. This move is timed too.
        model->ContinueWithResults(noMemoryCheck());
        model->ApplyRule({.From = QStringLiteral("0"),
                          .To = QStringLiteral("1000000"),
                          .Pattern = QStringLiteral("0000000")},
                         QLocale::c(), noMemoryCheck());
    }
    // 10 times 1,000,000; has to be changed along with the To values above.
    reportPerEntry(state, model->results(), 10'000'000);
}
// The first argument is unused here and only fills the place before range(1), which emplaceModel()
// reads.
BENCHMARK(applyRuleChain)->Args({0, 1})->Args({0, 0})->Iterations(5)->Unit(benchmark::kMillisecond);

// Moving 10,000,000 results into the buffer, empty or holding one template.
void continueWithResults(benchmark::State &state)
{
    std::optional<ExpansionModel> model;
    for (auto _ : state) {
        state.PauseTiming();
        emplaceModel(model, state);
        model->AddTemplate(Template, noMemoryCheck());
        model->ApplyRule({.From = QStringLiteral("0"),
                          .To = QStringLiteral("10000000"),
                          .Pattern = QStringLiteral("0000000")},
                         QLocale::c(), noMemoryCheck());
        // Added after the rule has run; any earlier, this template would be expanded with the
        // other.
        if (state.range(0) != 0)
            model->AddTemplate(Template, noMemoryCheck());
        state.ResumeTiming();
        model->ContinueWithResults(noMemoryCheck());
    }
    // Set directly, as reportPerEntry() would read the results that the loop has just moved away.
    state.SetItemsProcessed(state.iterations() * 10'000'000);
}
// The iterations are fixed because the library otherwise chooses them by timed work alone, and
// each one here also needs an untimed expansion of 10,000,000 entries.
BENCHMARK(continueWithResults)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// Making the lines of a rule's 20,000,000 results, as the export writes them: range(0) 0 by
// writeLines() into a block of 1 MB, 1 in the reader's own blocks, where only the digits that
// change are rewritten.
void makeLines(benchmark::State &state)
{
    ExpansionModel model;
    model.AddTemplate(Template, noMemoryCheck());
    model.ApplyRule({.From = QStringLiteral("0"),
                     .To = QStringLiteral("20000000"),
                     .Pattern = QStringLiteral("0000000")},
                    QLocale::c(), noMemoryCheck());
    // One template under one rule; the reference points into the model, which must stay unchanged
    // while the loop reads it.
    const ListPart &part = model.results().parts().front();
    // Room for about 22,795 lines of 46 bytes (44 characters and the line end).
    QByteArray room(qsizetype(1) << 20, '\0');
    qint64 bytes = 0;
    for (auto _ : state) {
        for (PartReader reader(part, 0); !reader.atEnd();) {
            if (state.range(0) == 1) {
                const PartReader::LineBlock block = reader.lineBlock(part.count(), "\r\n");
                // A block without entries falls through to writeLines(), which then moves the
                // reader on; the loop header has no step of its own.
                if (block.entries > 0) {
                    benchmark::DoNotOptimize(block.bytes.data());
                    bytes += block.bytes.size();
                    continue;
                }
            }
            const PartReader::Lines lines =
                reader.writeLines(room.data(), {room.size(), part.count()}, "\r\n");
            benchmark::DoNotOptimize(room.data());
            bytes += lines.bytes;
        }
        benchmark::ClobberMemory();
    }
    // bytes has already been summed over all iterations, while part.count() is for one and needs
    // multiplying.
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations() * part.count());
}
BENCHMARK(makeLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
