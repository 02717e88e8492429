// What a list view costs over a long list: the time from the end of an expansion to the view
// showing the list's last row, and the memory the view adds.
#include "window/entry_list_model.h"
#include "window/entry_list_view.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

namespace {

long residentKilobytes()
{
    FILE *status = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    long resident = 0;
    if (status) {
        if (std::fscanf(status, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(status);
    }
    return resident * 4;
}

void scrollToTheLastRow(benchmark::State &state)
{
    const qint64 entries = state.range(0);
    ExpansionModel model;
    model.AddTemplate(u"http://www.example.com/photos/img{*}.jpg", ExpansionLimits());
    model.ApplyRule({.From = QStringLiteral("0"),
                     .To = QString::number(entries),
                     .Pattern = QStringLiteral("0000000")},
                    QLocale::c(), ExpansionLimits());
    const long before = residentKilobytes();
    for (auto _ : state) {
        // A view made afresh over the finished list, shown, and scrolled to its end.
        EntryListModel items(model, ExpansionModel::List::Results);
        EntryListView view;
        view.resize(640, 180);
        view.setModel(&items);
        view.show();
        QCoreApplication::processEvents();
        view.scrollToBottom();
        view.repaint();
        const QRect last = view.visualRect(items.index(int(entries - 1), 0));
        if (!view.viewport()->rect().contains(last)
            || view.indexAt(last.center()).row() != entries - 1)
            state.SkipWithError("the last row is not shown");
        state.counters["view_added_MB"] = double(residentKilobytes() - before) / 1024;
    }
}
BENCHMARK(scrollToTheLastRow)->Arg(10'000'000)->Arg(100'000'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
