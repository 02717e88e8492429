// The program's own apply and export, without the window:
//   scenario TO OUTPUT [PATTERN]
// expands http://www.example.com/photos/img{*}.jpg from 0 to TO with the pattern (0000000 by
// default), writes the results to OUTPUT as the window's Export does, and prints the seconds
// until the point where the window would show "saved in". Where OUTPUT was there before, they
// include freeing the file it replaced, which the export does before it reports.
#include "core/expansion_model.h"
#include "export/results_export.h"

#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s TO OUTPUT [PATTERN]\n", argv[0]);
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    ExpansionModel model;
    model.AddTemplate(u"http://www.example.com/photos/img{*}.jpg", ExpansionLimits::unchecked());
    const ChangeRuleTexts rule{.From = QStringLiteral("0"),
                               .To = QString::fromLocal8Bit(argv[1]),
                               .Pattern = argc == 4 ? QString::fromLocal8Bit(argv[3])
                                                    : QStringLiteral("0000000")};
    if (const std::optional<RuleError> error =
            model.ApplyRule(rule, QLocale::c(), ExpansionLimits::unchecked())) {
        std::fprintf(stderr, "rule refused (%d)\n", int(error->problem));
        return 1;
    }
    const qint64 applied = clock.elapsed();
    const ExportOutcome exported = ExportResults(model.results(), QString::fromLocal8Bit(argv[2]));
    if (!exported.saved) {
        std::fprintf(stderr, "not saved: %s\n", qPrintable(exported.error));
        return 1;
    }
    const qint64 saved = clock.elapsed();
    std::printf("%.3f\n", double(saved) / 1000);
    std::fprintf(stderr, "apply %lld ms, export %lld ms\n", applied, saved - applied);
    return 0;
}
