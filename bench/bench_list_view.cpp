// What a list view costs over a long list: the time from the end of an expansion to the view
// showing the list's last row, and the memory the view adds; what a key press costs in a long
// list and in a field holding a long text; what drawing rows of very long entries costs.
#include "window/entry_list_model.h"
#include "window/entry_list_view.h"
#include "window/single_line_validator.h"
#include "window/text_field.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolTip>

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
    model.AddTemplate(u"http://www.example.com/photos/img{*}.jpg", ExpansionLimits::unchecked());
    model.ApplyRule({.From = QStringLiteral("0"),
                     .To = QString::number(entries),
                     .Pattern = QStringLiteral("0000000")},
                    QLocale::c(), ExpansionLimits::unchecked());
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

void pressKey(QWidget *widget, Qt::Key key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

// A letter typed into a list of state.range(0) results that no row starts with: the search for
// it, and the repaint it causes.
void typeInALongList(benchmark::State &state)
{
    const qint64 entries = state.range(0);
    ExpansionModel model;
    model.AddTemplate(u"http://www.example.com/photos/img{*}.jpg", ExpansionLimits::unchecked());
    model.ApplyRule({.From = QStringLiteral("0"),
                     .To = QString::number(entries - 1),
                     .Pattern = QStringLiteral("0000000")},
                    QLocale::c(), ExpansionLimits::unchecked());
    EntryListModel items(model, ExpansionModel::List::Results);
    EntryListView view;
    view.resize(640, 180);
    view.setModel(&items);
    view.show();
    view.setFocus();
    view.setCurrentIndex(items.index(0, 0));
    QCoreApplication::processEvents();
    for (auto _ : state) {
        pressKey(&view, Qt::Key_X, QStringLiteral("x"));
        view.repaint();
    }
}
BENCHMARK(typeInALongList)->Arg(30'000'000)->Unit(benchmark::kMillisecond);

// A letter typed at the end of Qt's line edit that holds state.range(0) characters, and the
// repaint it causes; with the project's validator (state.range(1) = 1) or none, to tell the
// validator's cost from the line edit's own; with a font that skips text shaping where it can
// (state.range(2) = 1), since a line edit lays out and shapes its whole text on every change.
// The window's fields are TextFields, below.
void typeInALongField(benchmark::State &state)
{
    const QString start = QStringLiteral("http://www.example.com/photos/");
    QLineEdit field;
    field.setMaxLength(std::numeric_limits<int>::max());
    if (state.range(1))
        field.setValidator(new SingleLineValidator(&field));
    if (state.range(2)) {
        QFont font = field.font();
        font.setStyleStrategy(QFont::PreferNoShaping);
        field.setFont(font);
    }
    field.setText(start.repeated(int(state.range(0) / start.size() + 1)).left(state.range(0)));
    field.resize(400, field.sizeHint().height());
    field.show();
    field.setFocus();
    field.end(false);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        pressKey(&field, Qt::Key_A, QStringLiteral("a"));
        field.repaint();
    }
}
BENCHMARK(typeInALongField)
    ->ArgsProduct({{1'000, 1'000'000}, {0, 1}, {0}})
    ->Args({1'000'000, 1, 1})
    ->Unit(benchmark::kMillisecond);

// The same letter typed into the window's own field, which lays out only what it shows, at the
// start (state.range(1) = 0) or at the end of its text.
void typeInALongTextField(benchmark::State &state)
{
    const QString start = QStringLiteral("http://www.example.com/photos/");
    TextField field(start.repeated(int(state.range(0) / start.size() + 1)).left(state.range(0)));
    field.resize(400, field.sizeHint().height());
    field.show();
    field.setFocus();
    if (state.range(1) == 0)
        field.home(false);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        pressKey(&field, Qt::Key_A, QStringLiteral("a"));
        field.repaint();
    }
}
BENCHMARK(typeInALongTextField)
    ->ArgsProduct({{1'000, 1'000'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The validator alone over a text of state.range(0) characters without a line break, on the
// copy the field hands it.
void validateALongText(benchmark::State &state)
{
    const QString text(state.range(0), QLatin1Char('a'));
    const SingleLineValidator validator;
    for (auto _ : state) {
        QString copy = text;
        int position = int(copy.size());
        benchmark::DoNotOptimize(validator.validate(copy, position));
    }
}
BENCHMARK(validateALongText)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// Lists whose entries are each state.range(1) characters long, state.range(0) of them.
std::unique_ptr<ExpansionModel> longEntries(const benchmark::State &state)
{
    auto model = std::make_unique<ExpansionModel>();
    const QString start = QStringLiteral("http://www.example.com/photos/");
    const QString text =
        start.repeated(int(state.range(1) / start.size() + 1)).left(state.range(1));
    for (qint64 i = 0; i < state.range(0); ++i)
        model->AddTemplate(QString::number(i) + text, ExpansionLimits::unchecked());
    return model;
}

// A list view of the window's size over such a list, shown.
struct LongRowsView
{
    explicit LongRowsView(const benchmark::State &state)
        : model(longEntries(state)), items(*model, ExpansionModel::List::Buffer)
    {
        view.resize(640, 180);
        view.setModel(&items);
        view.show();
    }

    std::unique_ptr<ExpansionModel> model;
    EntryListModel items;
    EntryListView view;
};

// What the window does after Apply: the view starts afresh over the new list and draws it.
void drawLongRows(benchmark::State &state)
{
    LongRowsView shown(state);
    EntryListView &view = shown.view;
    QCoreApplication::processEvents();
    for (auto _ : state) {
        view.reset();
        view.repaint();
    }
}
BENCHMARK(drawLongRows)
    ->Args({40, 1'000'000})
    ->Args({1'000, 200'000})
    ->Unit(benchmark::kMillisecond);

// A key press that moves the current row down in such a list, and the repaint it causes.
void moveInLongRows(benchmark::State &state)
{
    LongRowsView shown(state);
    EntryListView &view = shown.view;
    view.setFocus();
    view.setCurrentIndex(shown.items.index(0, 0));
    QCoreApplication::processEvents();
    bool down = true;
    for (auto _ : state) {
        // Down and up in turn, so that every press moves and scrolls the same.
        pressKey(&view, down ? Qt::Key_PageDown : Qt::Key_PageUp, QString());
        down = !down;
        view.repaint();
    }
}
BENCHMARK(moveInLongRows)
    ->Args({40, 1'000'000})
    ->Args({1'000, 200'000})
    ->Unit(benchmark::kMillisecond);

// The tool tip of such a row; of the first and the second in turn, since a tip that shows the
// same text again is only moved.
void showToolTipOfALongRow(benchmark::State &state)
{
    LongRowsView shown(state);
    EntryListView &view = shown.view;
    QCoreApplication::processEvents();
    int row = 0;
    for (auto _ : state) {
        const QPoint point(10, view.rowHeight() * row + view.rowHeight() / 2);
        QHelpEvent help(QEvent::ToolTip, point, view.viewport()->mapToGlobal(point));
        QApplication::sendEvent(view.viewport(), &help);
        row = 1 - row;
    }
    QToolTip::hideText();
}
BENCHMARK(showToolTipOfALongRow)->Args({40, 1'000'000})->Unit(benchmark::kMillisecond);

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
