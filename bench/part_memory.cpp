// The peak memory of a list of many small parts, without the window:
//   part_memory [TEMPLATES] [undo]
// adds TEMPLATES (400,000 by default) templates that alternate between a{*} and plain, then
// applies the rule 0..2, continues with the results and applies it again, printing the peak
// resident memory in MB after each step; with "undo", keeping the steps to undo each command,
// as the window does.
#include "core/expansion_model.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <sys/resource.h>

namespace {

void printPeak(const char *step)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-10s %6.1f MB\n", step, double(usage.ru_maxrss) / 1024);
}

} // namespace

int main(int argc, char *argv[])
{
    const long templates = argc > 1 ? std::atol(argv[1]) : 400000;
    const ExpansionLimits limits = ExpansionLimits::unchecked();
    const ChangeRuleTexts rule{.From = QStringLiteral("0"), .To = QStringLiteral("2")};
    ExpansionModel model;
    model.setKeepsUndoSteps(argc > 2 && std::string_view(argv[2]) == "undo");
    printPeak("empty");
    for (long i = 0; i < templates; ++i)
        model.AddTemplate(i % 2 == 0 ? u"a{*}" : u"plain", limits);
    printPeak("added");
    if (model.ApplyRule(rule, QLocale::c(), limits))
        return 1;
    printPeak("applied");
    if (model.ContinueWithResults(limits))
        return 1;
    printPeak("continued");
    if (model.ApplyRule(rule, QLocale::c(), limits))
        return 1;
    printPeak("applied");
    std::printf("parts     %zu\n", model.results().parts().size());
    return 0;
}
