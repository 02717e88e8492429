#include "core/expansion_model.h"

#include <QTest>

using Phase = ExpansionModel::Phase;

namespace {

QStringList entries(const EntryList &list)
{
    QStringList texts;
    for (qsizetype i = 0; i < list.count(); ++i)
        texts.append(list.at(i).toString());
    return texts;
}

ChangeRuleTexts rule(const QString &from, const QString &to, const QString &pattern = {},
                     const QString &prefix = {}, const QString &suffix = {})
{
    return ChangeRuleTexts{to, pattern, from, prefix, suffix};
}

ExpansionLimits plentyOfMemory()
{
    return ExpansionLimits{MaximumEntries, std::nullopt};
}

} // namespace

Q_DECLARE_METATYPE(ChangeRuleTexts)

class TestExpansionModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void startsEmptyAndReady();
    void addTemplateKeepsTextsAsTheyAre();
    void applyRule_data();
    void applyRule();
    void rulesChainOverSeveralTokens();
    void templatesAddedWhileResultsPendingStayAhead();
    void continueWithNoResults();
    void walksListsBeyond32767Entries();
    void refusedRuleChangesNothing_data();
    void refusedRuleChangesNothing();
    void expansionInStepsMatchesOneGo();
    void droppedExpansionChangesNothing();
    void stepsFromTo_data();
    void stepsFromTo();
};

void TestExpansionModel::startsEmptyAndReady()
{
    const ExpansionModel model;
    QVERIFY(model.buffer().isEmpty());
    QVERIFY(model.results().isEmpty());
    QCOMPARE(model.phase(), Phase::RuleReady);
}

void TestExpansionModel::addTemplateKeepsTextsAsTheyAre()
{
    ExpansionModel model;
    model.AddTemplate(u"");
    model.AddTemplate(u"  a{*} ");
    model.AddTemplate(u"  a{*} ");
    QCOMPARE(entries(model.buffer()), QStringList({"", "  a{*} ", "  a{*} "}));
    QCOMPARE(model.phase(), Phase::RuleReady);
}

void TestExpansionModel::applyRule_data()
{
    QTest::addColumn<QStringList>("templates");
    QTest::addColumn<ChangeRuleTexts>("texts");
    QTest::addColumn<QStringList>("results");

    QTest::newRow("window defaults") << QStringList{"img{*}.jpg"} << rule("0", "100", "00") << [] {
        QStringList texts;
        for (int i = 0; i < 100; ++i)
            texts.append(QStringLiteral("img%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        return texts;
    }();
    QTest::newRow("first token only") << QStringList{"ab{*}cd{*}ef"} << rule("8", "11", "00")
                                      << QStringList{"ab08cd{*}ef", "ab09cd{*}ef", "ab10cd{*}ef"};
    QTest::newRow("prefix and suffix")
        << QStringList{"{*}"} << rule("0", "2", "", "p", "s") << QStringList{"p0s", "p1s"};
    QTest::newRow("negative start")
        << QStringList{"v{*}"} << rule("-2", "2") << QStringList{"v-2", "v-1", "v0", "v1"};
    QTest::newRow("wider than the pattern")
        << QStringList{"{*}"} << rule("99", "101", "00") << QStringList{"99", "100"};
    QTest::newRow("plain template keeps its place")
        << QStringList{"a{*}", "plain", "b{*}"} << rule("1", "3")
        << QStringList{"a1", "a2", "plain", "b1", "b2"};
    QTest::newRow("From equals To")
        << QStringList{"a{*}", "plain", "b{*}"} << rule("5", "5") << QStringList{"plain"};
    QTest::newRow("prefix brings a token")
        << QStringList{"x{*}y"} << rule("0", "1", "", "{*}") << QStringList{"x{*}0y"};
    QTest::newRow("hand-typed picture")
        << QStringList{"{*}"} << rule("0", "2", "img#.0") << QStringList{"img.0", "img1.0"};
    QTest::newRow("fractional steps")
        << QStringList{"{*}"} << rule("0.5", "2.5") << QStringList{"0.5", "1.5"};
    QTest::newRow("empty buffer") << QStringList() << rule("x", "10") << QStringList();
    QTest::newRow("nothing but an empty variant")
        << QStringList{"{*}"} << rule("0", "1", "#") << QStringList{""};
    QTest::newRow("empty template") << QStringList{""} << rule("0", "3") << QStringList{""};
    QTest::newRow("Latin-1 template and prefix")
        << QStringList{u"caf\u00e9{*}"_qs} << rule("0", "2", "", u"\u00b7"_qs)
        << QStringList{u"caf\u00e9\u00b70"_qs, u"caf\u00e9\u00b71"_qs};
    QTest::newRow("wider prefix") << QStringList{"a{*}", "plain"}
                                  << rule("0", "2", "", u"\u20ac"_qs)
                                  << QStringList{u"a\u20ac0"_qs, u"a\u20ac1"_qs, "plain"};
    QTest::newRow("wider template") << QStringList{"plain", u"\u4e00{*}"_qs} << rule("0", "2", "0")
                                    << QStringList{"plain", u"\u4e000"_qs, u"\u4e001"_qs};
    QTest::newRow("wider picture") << QStringList{"{*}"} << rule("1", "3", u"0\u2009"_qs)
                                   << QStringList{u"1\u2009"_qs, u"2\u2009"_qs};
    QTest::newRow("every template anew")
        << QStringList{"a{*}", "b{*}"} << rule("7", "9") << QStringList{"a7", "a8", "b7", "b8"};
}

void TestExpansionModel::applyRule()
{
    QFETCH(QStringList, templates);
    QFETCH(ChangeRuleTexts, texts);
    QFETCH(QStringList, results);

    ExpansionModel model;
    for (const QString &text : templates)
        model.AddTemplate(text);
    QCOMPARE(model.ApplyRule(texts, QLocale::c(), plentyOfMemory()), std::nullopt);
    QCOMPARE(entries(model.results()), results);
    QVERIFY(model.buffer().isEmpty());
    QCOMPARE(model.phase(), Phase::ResultsPending);
}

void TestExpansionModel::rulesChainOverSeveralTokens()
{
    ExpansionModel model;
    model.AddTemplate(u"ab{*}cd{*}ef");
    QVERIFY(!model.ApplyRule(rule("8", "11", "00")));
    model.ContinueWithResults();
    QCOMPARE(model.phase(), Phase::RuleReady);
    QVERIFY(model.results().isEmpty());
    QVERIFY(!model.ApplyRule(rule("1", "3", "", "x")));
    QCOMPARE(entries(model.results()), QStringList({"ab08cdx1ef", "ab08cdx2ef", "ab09cdx1ef",
                                                    "ab09cdx2ef", "ab10cdx1ef", "ab10cdx2ef"}));
}

void TestExpansionModel::templatesAddedWhileResultsPendingStayAhead()
{
    ExpansionModel model;
    model.AddTemplate(u"r{*}");
    QVERIFY(!model.ApplyRule(rule("0", "2")));
    model.AddTemplate(u"late");
    QCOMPARE(entries(model.buffer()), QStringList{"late"});
    model.ContinueWithResults();
    QCOMPARE(entries(model.buffer()), QStringList({"late", "r0", "r1"}));
}

void TestExpansionModel::continueWithNoResults()
{
    ExpansionModel model;
    QVERIFY(!model.ApplyRule(rule("0", "100")));
    QCOMPARE(model.phase(), Phase::ResultsPending);
    model.AddTemplate(u"kept");
    model.ContinueWithResults();
    QCOMPARE(entries(model.buffer()), QStringList{"kept"});
    QCOMPARE(model.phase(), Phase::RuleReady);
}

void TestExpansionModel::walksListsBeyond32767Entries()
{
    ExpansionModel model;
    model.AddTemplate(u"a{*}b{*}");
    QVERIFY(!model.ApplyRule(rule("0", "200")));
    model.ContinueWithResults();
    QVERIFY(!model.ApplyRule(rule("0", "200")));
    QCOMPARE(model.results().count(), 40000);
    QCOMPARE(model.results().at(32767).toString(), "a163b167");
    QCOMPARE(model.results().at(39999).toString(), "a199b199");
    model.ContinueWithResults();
    QCOMPARE(model.buffer().count(), 40000);
}

void TestExpansionModel::refusedRuleChangesNothing_data()
{
    QTest::addColumn<ChangeRuleTexts>("texts");
    QTest::addColumn<ExpansionLimits>("limits");
    QTest::addColumn<RuleProblem>("problem");

    const ExpansionLimits plenty = plentyOfMemory();
    QTest::newRow("To unreadable") << rule("0", "ten") << plenty << RuleProblem::ToNotANumber;
    QTest::newRow("To empty") << rule("x", "") << plenty << RuleProblem::ToNotANumber;
    QTest::newRow("From unreadable") << rule("", "10") << plenty << RuleProblem::FromNotANumber;
    QTest::newRow("From above To") << rule("5", "2") << plenty << RuleProblem::FromAboveTo;
    QTest::newRow("To missed by whole steps")
        << rule("0", "2.5") << plenty << RuleProblem::StepsMissTo;
    QTest::newRow("beyond exact steps")
        << rule("9007199254740994", "9007199254740996") << plenty << RuleProblem::StepsNotExact;
    QTest::newRow("more than a list holds")
        << rule("0", "20000001") << plenty << RuleProblem::TooManyEntries;
    QTest::newRow("more than the machine has")
        << rule("0", "1000") << ExpansionLimits{MaximumEntries, 1000}
        << RuleProblem::NotEnoughMemory;
}

void TestExpansionModel::refusedRuleChangesNothing()
{
    QFETCH(ChangeRuleTexts, texts);
    QFETCH(ExpansionLimits, limits);
    QFETCH(RuleProblem, problem);

    // Five templates with the token, so that 20,000,001 steps make 100,000,005 entries.
    ExpansionModel model;
    model.AddTemplate(u"a{*}{*}");
    model.AddTemplate(u"b{*}{*}");
    QVERIFY(!model.ApplyRule(rule("0", "2"), QLocale::c(), plentyOfMemory()));
    model.ContinueWithResults();
    model.AddTemplate(u"c{*}");
    const EntryList buffer = model.buffer();

    const std::optional<RuleError> error = model.ApplyRule(texts, QLocale::c(), limits);
    QVERIFY(error);
    QCOMPARE(error->problem, problem);
    QVERIFY(model.buffer() == buffer);
    QVERIFY(model.results().isEmpty());
    QCOMPARE(model.phase(), Phase::RuleReady);
}

void TestExpansionModel::expansionInStepsMatchesOneGo()
{
    ExpansionModel whole;
    ExpansionModel stepwise;
    for (ExpansionModel *model : {&whole, &stepwise}) {
        model->AddTemplate(u"a{*}");
        model->AddTemplate(u"plain");
        model->AddTemplate(u"b{*}c");
    }
    const ChangeRuleTexts texts = rule("-3", "40", "000", "<", ">");
    QVERIFY(!whole.ApplyRule(texts, QLocale::c(), plentyOfMemory()));

    auto prepared = stepwise.PrepareRule(texts, QLocale::c(), plentyOfMemory());
    auto &expansion = std::get<RuleExpansion>(prepared);
    QCOMPARE(expansion.totalEntries(), 87);
    while (!expansion.isFinished())
        expansion.produce(7);
    QCOMPARE(expansion.doneEntries(), 87);
    stepwise.CompleteRule(std::move(expansion));
    QVERIFY(stepwise.results() == whole.results());
    QCOMPARE(entries(stepwise.results()).mid(42, 3), QStringList({"a<039>", "plain", "b<-003>c"}));
}

void TestExpansionModel::droppedExpansionChangesNothing()
{
    ExpansionModel model;
    model.AddTemplate(u"a{*}");
    {
        auto prepared = model.PrepareRule(rule("0", "1000"), QLocale::c(), plentyOfMemory());
        std::get<RuleExpansion>(prepared).produce(500);
    }
    QCOMPARE(entries(model.buffer()), QStringList{"a{*}"});
    QVERIFY(model.results().isEmpty());
    QCOMPARE(model.phase(), Phase::RuleReady);
}

void TestExpansionModel::stepsFromTo_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<qint64>("steps"); // -1: refused
    QTest::addColumn<RuleProblem>("problem");

    const auto none = RuleProblem::TooManyEntries; // unused when steps >= 0
    QTest::newRow("defaults") << 0.0 << 100.0 << qint64(100) << none;
    QTest::newRow("equal") << 3.0 << 3.0 << qint64(0) << none;
    QTest::newRow("equal beyond 2^53") << 1e300 << 1e300 << qint64(0) << none;
    QTest::newRow("across zero") << -2.0 << 2.0 << qint64(4) << none;
    QTest::newRow("up to 2^53") << 9007199254740990.0 << 9007199254740992.0 << qint64(2) << none;
    QTest::newRow("halves") << 0.5 << 10.5 << qint64(10) << none;
    QTest::newRow("reversed") << 2.0 << 1.0 << qint64(-1) << RuleProblem::FromAboveTo;
    QTest::newRow("fraction misses") << 0.0 << 0.5 << qint64(-1) << RuleProblem::StepsMissTo;
    QTest::newRow("beyond 2^53") << 1e16 << 1e16 + 2 << qint64(-1) << RuleProblem::StepsNotExact;
    QTest::newRow("too many") << 0.0 << 1e9 << qint64(-1) << RuleProblem::TooManyEntries;
}

void TestExpansionModel::stepsFromTo()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(qint64, steps);
    QFETCH(RuleProblem, problem);

    const auto outcome = StepsFromTo(from, to, MaximumEntries);
    if (steps >= 0) {
        QCOMPARE(std::get<qint64>(outcome), steps);
    } else {
        QCOMPARE(std::get<RuleProblem>(outcome), problem);
    }
}

QTEST_APPLESS_MAIN(TestExpansionModel)
#include "tst_expansion_model.moc"
