// What a key typed into the rule's To field costs in the real window (offscreen), from one fresh
// process, now that Apply's tool tip and accessible description say what the rule would make:
//   rule_forecast entries|parts
// "entries": one template, and To typed up to 2147483647, the most entries a list holds.
// "parts": a buffer of 1,000,000 parts (templates that alternate between a{*}b{*} and plain,
// through Apply and Continue), and To typed up to 2000: 2,000,500,000 entries. Each key is timed
// from the key event until the field has repainted, the tool tip included. Prints "key_ms MEDIAN
// SLOWEST" over the keys.
#include "window/main_window.h"
#include "window/text_field.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

int fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

void typeKey(QWidget *field, QChar character)
{
    const auto key = Qt::Key(Qt::Key_0 + (character.unicode() - u'0'));
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(character));
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(character));
    QApplication::sendEvent(field, &release);
    field->repaint();
}

// Presses a button and waits until the work it starts has ended.
void pressAndWait(MainWindow &window, QPushButton *button)
{
    const auto phase = window.expansionModel().phase();
    button->click();
    while (window.expansionModel().phase() == phase)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return fail("usage: rule_forecast entries|parts");
    const std::string_view kind = argv[1];
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale::c());
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));

    MainWindow window;
    window.show();
    QCoreApplication::processEvents();
    auto *to = window.findChild<TextField *>(QStringLiteral("txtMax"));
    auto *from = window.findChild<TextField *>(QStringLiteral("txtMin"));
    auto *rule = window.findChild<QPushButton *>(QStringLiteral("cmdRule"));
    auto *add = window.findChild<QPushButton *>(QStringLiteral("cmdAdd"));
    auto *continueButton = window.findChild<QPushButton *>(QStringLiteral("cmdContinue"));
    auto *templateField = window.findChild<TextField *>(QStringLiteral("txtSource"));
    if (!to || !from || !rule || !add || !continueButton || !templateField)
        return fail("a control is missing");
    QString typed;
    if (kind == "parts") {
        constexpr int Templates = 1'000'000;
        window.setProgressDelay(std::chrono::milliseconds(60'000));
        QGuiApplication::clipboard()->setText(
            QStringLiteral("a{*}b{*}\nplain\n").repeated(Templates / 2));
        // Paste Templates, the first of the buffer's actions.
        window.findChild<QWidget *>(QStringLiteral("lstBuff"))->actions().value(0)->trigger();
        from->setText(QStringLiteral("0"));
        to->setText(QStringLiteral("2"));
        pressAndWait(window, rule);
        pressAndWait(window, continueButton);
        if (window.expansionModel().buffer().parts().size() != std::size_t(Templates))
            return fail("the buffer is not of 1,000,000 parts");
        typed = QStringLiteral("2000");
    } else {
        templateField->setText(QStringLiteral("{*}"));
        add->click();
        typed = QStringLiteral("2147483647");
    }
    from->setText(QStringLiteral("0"));
    to->setText(QString());
    to->setFocus();
    QCoreApplication::processEvents();

    std::vector<double> taken;
    for (const QChar character : typed) {
        QElapsedTimer clock;
        clock.start();
        typeKey(to, character);
        taken.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    if (to->text() != typed)
        return fail("the keys did not all reach the field");
    if (!rule->accessibleDescription().startsWith(u"Makes "))
        return fail(qPrintable(QStringLiteral("Apply says ") + rule->accessibleDescription()));
    std::sort(taken.begin(), taken.end());
    std::printf("key_ms %.3f %.3f\n", taken[taken.size() / 2], taken.back());
    std::fprintf(stderr, "%s\n", qPrintable(rule->accessibleDescription()));
    return 0;
}
