/*
 * Drives the main window with keys that the external xdotool program sends through the X server,
 * so they reach Qt as a user's would instead of being posted inside the process. The class is
 * skipped unless Qt runs on the xcb platform. Each test gets a new window that has been given the
 * X input focus, and a catcher that collects the window's message boxes. A key arrives some time
 * after xdotool has returned, so its outcome is awaited with a QTRY macro before plain comparisons
 * read the rest.
 */
#include "message_catcher.h"

#include "window/entry_list_view.h"
#include "window/main_window.h"
#include "window/text_field.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// The keyboard on a real X server (the xcb platform on Xvfb, keys typed with xdotool): where
// the focus goes after Apply and Continue, and the menus' mnemonics.
class TestKeysRealWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void focusGoesToTheButtonThePhaseEnabled_data();
    void focusGoesToTheButtonThePhaseEnabled();
    void refusalFocusesTheFieldAtFault();
    void menuMnemonicsChooseTheirItems_data();
    void menuMnemonicsChooseTheirItems();

private:
    // Finds a child by object name and type at any depth. A wrong name, or a right name with
    // another type, ends the whole run through qFatal, so callers use the pointer without a check.
    template<typename Control>
    Control *control(const char *name) const
    {
        auto *found = m_window->findChild<Control *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    void typeInto(const char *field, const QString &text) const;
    void focus(QWidget *widget) const;
    QTemporaryDir m_home;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<MessageCatcher> m_messages;
};

namespace {

// Blocks until xdotool has ended. QProcess::execute gives a negative number if the program could
// not start or crashed, so true means a normal exit with code 0. It does not mean that the window
// has handled the key yet.
bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(u"xdotool"_s, arguments) == 0;
}

// Takes xdotool's key names, alone or combined, such as "space" or "shift+F10". Modifiers still
// held down are released for the press, so they cannot change its meaning.
bool key(const QString &keys)
{
    return xdotool({u"key"_s, u"--clearmodifiers"_s, keys});
}

QStringList listTexts(const EntryListView *view)
{
    QStringList texts;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        texts.append(view->model()->index(row, 0).data().toString());
    return texts;
}

} // namespace

void TestKeysRealWindow::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    // A skip in initTestCase skips the test functions too, so none of them sends keys without an X
    // server.
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("needs an X server: the test runs with one under tests/with_xvfb.sh");
    QVERIFY2(!QStandardPaths::findExecutable(u"xdotool"_s).isEmpty(), "xdotool is not installed");
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
}

void TestKeysRealWindow::init()
{
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The X server gives the window the keyboard.
    QVERIFY(xdotool({u"windowfocus"_s, u"--sync"_s, QString::number(m_window->winId())}));
    // Qt learns of the new focus from an X event, so the comparison has to let events in until it
    // holds.
    QTRY_COMPARE(QGuiApplication::focusWindow(), m_window->windowHandle());
    m_messages = std::make_unique<MessageCatcher>();
}

void TestKeysRealWindow::cleanup()
{
    m_messages.reset();
    m_window.reset();
}

void TestKeysRealWindow::typeInto(const char *field, const QString &text) const
{
    // Sets the text in one go without sending keys, so the focus stays where it was.
    auto *typed = control<TextField>(field);
    typed->setText(text);
}

void TestKeysRealWindow::focus(QWidget *widget) const
{
    widget->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), widget);
}

void TestKeysRealWindow::focusGoesToTheButtonThePhaseEnabled_data()
{
    QTest::addColumn<QString>("to"); // of the rule
    QTest::addColumn<bool>("progress"); // whether the progress dialog shows at once
    QTest::addColumn<bool>("cancelled"); // by Escape, while it shows

    QTest::newRow("Apply and Continue") << "3" << false << false;
    QTest::newRow("Apply with its progress shown") << "3" << true << false;
    QTest::newRow("Apply cancelled") << "10000000" << true << true;
}

void TestKeysRealWindow::focusGoesToTheButtonThePhaseEnabled()
{
    QFETCH(QString, to);
    QFETCH(bool, progress);
    QFETCH(bool, cancelled);

    auto *apply = control<QPushButton>("cmdRule");
    auto *next = control<QPushButton>("cmdContinue");
    typeInto("txtSource", u"t{*}"_s);
    // A stored-text pattern makes the rule long enough to be cancelled.
    typeInto("txtFormat", cancelled ? u"0\"{\""_s : u"0"_s);
    typeInto("txtMax", to);
    QTest::mouseClick(control<QPushButton>("cmdAdd"), Qt::LeftButton);
    if (progress)
        m_window->setProgressDelay(std::chrono::milliseconds(0));
    // The timer keeps firing while the rule works, because the work lets events through. Once a
    // visible progress dialog is found, it stops itself before sending Escape, so the key goes out
    // once. That it is no longer active then tells the test that the dialog was seen.
    QTimer escape;
    if (cancelled) {
        escape.setInterval(20);
        connect(&escape, &QTimer::timeout, this, [&escape] {
            for (QWidget *shown : QApplication::topLevelWidgets()) {
                if (qobject_cast<QProgressDialog *>(shown) && shown->isVisible()) {
                    escape.stop();
                    key(u"Escape"_s);
                }
            }
        });
        escape.start();
    }

    focus(apply);
    QVERIFY(key(u"space"_s));
    if (cancelled) {
        // Nothing was made, and the focus is back on Apply.
        QTRY_VERIFY(!escape.isActive());
        QTRY_VERIFY(apply->isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), apply);
        QCOMPARE(m_window->expansionModel().phase(), ExpansionModel::Phase::RuleReady);
        return;
    }
    QTRY_COMPARE(m_window->expansionModel().phase(), ExpansionModel::Phase::ResultsPending);
    QTRY_COMPARE(QApplication::focusWidget(), next);
    QCOMPARE(listTexts(control<EntryListView>("lstLastLay")), QStringList({"t0", "t1", "t2"}));

    // Space again moves the results on, and once more applies the rule again: Exit is never
    // reached.
    QVERIFY(key(u"space"_s));
    QTRY_COMPARE(m_window->expansionModel().phase(), ExpansionModel::Phase::RuleReady);
    QTRY_COMPARE(QApplication::focusWidget(), apply);
    QCOMPARE(listTexts(control<EntryListView>("lstBuff")), QStringList({"t0", "t1", "t2"}));
    QVERIFY(key(u"space"_s));
    QTRY_COMPARE(QApplication::focusWidget(), next);
    // The buffer now holds t0, t1 and t2, none with a token, so each passes through unchanged and
    // the second Apply gives three results again, not nine.
    QCOMPARE(m_window->expansionModel().results().count(), 3);
    QVERIFY(m_window->isVisible());
    QVERIFY(m_messages->messages().empty());
}

void TestKeysRealWindow::refusalFocusesTheFieldAtFault()
{
    typeInto("txtSource", u"t{*}"_s);
    typeInto("txtMin", u"ten"_s);
    QTest::mouseClick(control<QPushButton>("cmdAdd"), Qt::LeftButton);
    focus(control<QPushButton>("cmdRule"));
    QVERIFY(key(u"space"_s));
    QTRY_COMPARE(m_messages->messages().size(), 1u);
    // Once the box is answered and the window has the keyboard again (a window manager gives
    // it back; here there is none), what is typed replaces the field's text.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // Answering the box leaves no window with the X input focus, so without this call the next key
    // would not reach the field.
    QVERIFY(xdotool({u"windowfocus"_s, u"--sync"_s, QString::number(m_window->winId())}));
    auto *from = control<TextField>("txtMin");
    QTRY_COMPARE(QApplication::focusWidget(), from);
    QVERIFY(key(u"5"_s));
    QTRY_COMPARE(from->text(), u"5"_s);
}

void TestKeysRealWindow::menuMnemonicsChooseTheirItems_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("mnemonic");
    QTest::addColumn<QString>("done"); // what the item did

    QTest::newRow("Copy") << "lstLastLay"
                          << "c"
                          << "copied r1";
    QTest::newRow("Copy All") << "lstLastLay"
                              << "a"
                              << "copied r0\nr1\nr2\n";
    QTest::newRow("Export to…") << "lstLastLay"
                                << "e"
                                << "save dialog";
    QTest::newRow("Paste Templates") << "lstBuff"
                                     << "p"
                                     << "buffer pasted";
    QTest::newRow("Undo") << "lstBuff"
                          << "u"
                          << "results gone";
}

void TestKeysRealWindow::menuMnemonicsChooseTheirItems()
{
    QFETCH(QString, list);
    QFETCH(QString, mnemonic);
    QFETCH(QString, done);

    typeInto("txtSource", u"r{*}"_s);
    typeInto("txtFormat", u"0"_s);
    typeInto("txtMax", u"3"_s);
    QTest::mouseClick(control<QPushButton>("cmdAdd"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>("cmdRule"), Qt::LeftButton);
    QTRY_COMPARE(m_window->expansionModel().results().count(), 3);
    QGuiApplication::clipboard()->setText(u"pasted\n"_s);

    // The save dialog runs its own loop: it is answered from within.
    bool dialogShown = false;
    QTimer answer;
    answer.setInterval(20);
    // Export to… blocks inside the dialog's loop, where timers still fire. The timer must
    // therefore run before the menu is opened; rejecting the dialog lets the test go on.
    connect(&answer, &QTimer::timeout, this, [this, &dialogShown] {
        auto *dialog = m_window->findChild<QFileDialog *>();
        if (dialog && dialog->isVisible()) {
            dialogShown = true;
            dialog->reject();
        }
    });
    answer.start();

    auto *view = control<EntryListView>(list.toLatin1().constData());
    focus(view);
    // Copy takes the current row. To is 3, so the results are r0, r1 and r2, and row 1 gives the
    // "r1" that the table expects.
    view->setCurrentIndex(view->model()->index(1, 0));
    QVERIFY(key(u"shift+F10"_s));
    QTRY_VERIFY(view->contextMenu()->isVisible());
    QVERIFY(key(mnemonic));
    QTRY_VERIFY(!view->contextMenu()->isVisible());

    if (done.startsWith(u"copied "_s)) {
        // The prefix "copied " has seven characters; what follows it is the clipboard text
        // expected.
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), done.mid(7));
    } else if (done == u"save dialog"_s) {
        QTRY_VERIFY(dialogShown);
    } else if (done == u"buffer pasted"_s) {
        // Apply has emptied the buffer, so the pasted line stands there alone; its line end makes
        // no second, empty template.
        QTRY_COMPARE(listTexts(view), QStringList{"pasted"});
    } else {
        // Undoing Apply removes the three results and puts the template back into the buffer.
        QTRY_COMPARE(m_window->expansionModel().results().count(), 0);
        QCOMPARE(listTexts(view), QStringList{"r{*}"});
    }
}

QTEST_MAIN(TestKeysRealWindow)
#include "tst_keys_real_window.moc"
