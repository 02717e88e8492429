// The program's own apply and export, without the window:
//   bench_scenario TO OUTPUT
// expands http://www.example.com/photos/img{*}.jpg from 0 to TO with the pattern 0000000 and
// writes the results to OUTPUT.
#include "core/expansion_model.h"
#include "export/results_export.h"

#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TO OUTPUT\n", argv[0]);
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    ExpansionModel model;
    model.AddTemplate(u"http://www.example.com/photos/img{*}.jpg");
    const ChangeRuleTexts rule{.From = QStringLiteral("0"),
                               .To = QString::fromLocal8Bit(argv[1]),
                               .Pattern = QStringLiteral("0000000")};
    if (const std::optional<RuleError> error = model.ApplyRule(rule, QLocale::c())) {
        std::fprintf(stderr, "rule refused (%d)\n", int(error->problem));
        return 1;
    }
    const qint64 applied = clock.elapsed();
    const ExportOutcome outcome = ExportResults(model.results(), QString::fromLocal8Bit(argv[2]));
    if (!outcome.saved) {
        std::fprintf(stderr, "not saved: %s\n", qPrintable(outcome.error));
        return 1;
    }
    std::fprintf(stderr, "apply %lld ms, export %lld ms\n", applied, clock.elapsed() - applied);
    return 0;
}
