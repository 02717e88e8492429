#include "message_catcher.h"

#include "window/entry_list_view.h"
#include "window/main_window.h"
#include "window/text_field.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

// Drops onto the buffer from another program on a real X server (the xcb platform on Xvfb),
// through the X drag and drop protocol: tests/drag_source is dragged from with real mouse
// input (xdotool), as a user drags text, links and files from another program. Run bare and
// on a desktop with a window manager and a screen reader's accessibility bus
// (PIMBRAKE_ACCESSIBILITY says which: "on" or "off").
class TestDropsRealWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dropFromAnotherProgram_data();
    void dropFromAnotherProgram();
};

namespace {

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(u"xdotool"_s, arguments) == 0;
}

// The lines of the drag source's output so far.
QStringList linesOf(QProcess &process, QString &output)
{
    output += QString::fromUtf8(process.readAllStandardOutput());
    return output.split(u'\n', Qt::SkipEmptyParts);
}

QStringList bufferTexts(const MainWindow &window)
{
    const QAbstractItemModel *model = window.findChild<EntryListView *>(u"lstBuff"_s)->model();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, 0).data().toString());
    return texts;
}

} // namespace

void TestDropsRealWindow::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("needs an X server: the test runs with one under tests/with_xvfb.sh");
    QVERIFY2(!QStandardPaths::findExecutable(u"xdotool"_s).isEmpty(), "xdotool is not installed");
    // The screen reader's bus, where the session has one, is what the window reports to.
    const QByteArray accessibility = qgetenv("PIMBRAKE_ACCESSIBILITY");
    if (!accessibility.isEmpty()) {
        QWidget probe;
        probe.show();
        QVERIFY(QTest::qWaitForWindowExposed(&probe));
        QTRY_COMPARE(QAccessible::isActive(), accessibility == "on");
    }
}

void TestDropsRealWindow::dropFromAnotherProgram_data()
{
    QTest::addColumn<QStringList>("arguments"); // of the drag source; %1 is the test's folder
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QString>("said"); // the box shown, %1 the test's folder
    QTest::addColumn<QString>("told"); // what the drag source was told once the drop was had
    QTest::addColumn<qint64>("held"); // the buffer's entries before the drop, made by a rule

    const QString nothing = u"The drop brought no text: the program it came from handed none "
                            "over. Drag it again, or copy it there and use Paste Templates.\n"
                            "Nothing was changed."_s;
    // clang-format off
    QTest::newRow("text") << QStringList{"--text", "t1\nt2\n"} << QStringList{"t1", "t2"} << QString() << "finished 1 XdndActionCopy" << qint64(0);
    QTest::newRow("links") << QStringList{"--url", "http://example.com/a.jpg", "--url", "https://example.org/x?y=1"} << QStringList{"http://example.com/a.jpg", "https://example.org/x?y=1"} << QString() << "finished 1 XdndActionCopy" << qint64(0);
    // A link's list encodes what a person types into a link; what is encoded to keep its meaning (and a space) stays so.
    QTest::newRow("links holding the token") << QStringList{"--url", "http://example.com/img{*}.jpg", "--url", u"https://example.org/\u00e9 b/{*}?q=a%2Fb&r=%25#{*}"_s} << QStringList{"http://example.com/img{*}.jpg", u"https://example.org/\u00e9%20b/{*}?q=a%2Fb&r=%25#{*}"_s} << QString() << "finished 1 XdndActionCopy" << qint64(0);
    QTest::newRow("text files") << QStringList{"--url", "file://%1/one.txt", "--url", "file://%1/two.txt"} << QStringList{"f1", "f2{*}", "g1"} << QString() << "finished 1 XdndActionCopy" << qint64(0);
    QTest::newRow("a folder") << QStringList{"--url", "file://%1/folder"} << QStringList() << u"%1/folder is a folder: drop the text files it holds instead.\nNothing was changed."_s << "finished 0 None" << qint64(0);
    QTest::newRow("text let go of too early") << QStringList{"--forget", "--text", "t1\nt2\n"} << QStringList() << nothing << "finished 0 None" << qint64(0);
    // Refused by the list, not by the drop: the source hears that nothing was taken.
    QTest::newRow("text a full buffer cannot take") << QStringList{"--text", "t1\nt2\n"} << QStringList() << u"The buffer would then hold 2147483649 templates, more than the 2147483647 a list can hold.\nNothing was changed."_s << "finished 0 None" << qint64(2147483647);
    // clang-format on
}

void TestDropsRealWindow::dropFromAnotherProgram()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, added);
    QFETCH(QString, said);
    QFETCH(QString, told);
    QFETCH(qint64, held);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile one(folder.filePath(u"one.txt"_s));
    QVERIFY(one.open(QIODevice::WriteOnly));
    one.write("f1\nf2{*}\n");
    one.close();
    QFile two(folder.filePath(u"two.txt"_s));
    QVERIFY(two.open(QIODevice::WriteOnly));
    two.write("g1");
    two.close();
    QVERIFY(QDir(folder.path()).mkdir(u"folder"_s));
    for (QString &argument : arguments) {
        if (argument.contains(u"%1"_s))
            argument = argument.arg(folder.path());
    }

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (held > 0) {
        window.findChild<TextField *>(u"txtSource"_s)->setText(u"a{*}"_s);
        QTest::mouseClick(window.findChild<QPushButton *>(u"cmdAdd"_s), Qt::LeftButton);
        window.findChild<TextField *>(u"txtMin"_s)->setText(u"0"_s);
        window.findChild<TextField *>(u"txtMax"_s)->setText(QString::number(held));
        QTest::mouseClick(window.findChild<QPushButton *>(u"cmdRule"_s), Qt::LeftButton);
        QTest::mouseClick(window.findChild<QPushButton *>(u"cmdContinue"_s), Qt::LeftButton);
        QCOMPARE(window.expansionModel().buffer().count(), held);
    }
    MessageCatcher messages;

    QProcess source;
    source.setProgram(QCoreApplication::applicationDirPath() + u"/drag_source"_s);
    source.setArguments(arguments);
    source.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    source.start();
    QVERIFY(source.waitForStarted());
    const auto stopSource = qScopeGuard([&source] {
        source.kill();
        source.waitForFinished();
    });
    QProcess search;
    search.start(u"xdotool"_s,
                 {u"search"_s, u"--sync"_s, u"--onlyvisible"_s, u"--name"_s, u"^drag source$"_s});
    QTRY_VERIFY_WITH_TIMEOUT(search.state() == QProcess::NotRunning, 20000);
    const QString sourceWindow =
        QString::fromUtf8(search.readAllStandardOutput()).section(u'\n', 0, 0);
    QVERIFY(!sourceWindow.isEmpty());

    // Pressed and moved in the source, the drag starts there.
    QString output;
    QVERIFY(xdotool({u"mousemove"_s, u"--window"_s, sourceWindow, u"100"_s, u"100"_s}));
    QTest::qWait(100);
    QVERIFY(xdotool({u"mousedown"_s, u"1"_s}));
    QTest::qWait(100);
    for (int step = 1; step <= 4 && !linesOf(source, output).contains(u"dragging"_s); ++step) {
        QVERIFY(xdotool({u"mousemove"_s, u"--window"_s, sourceWindow,
                         QString::number(100 - 10 * step), u"100"_s}));
        QTest::qWait(100);
    }
    QTRY_VERIFY(linesOf(source, output).contains(u"dragging"_s));

    // Over the buffer, it is let go of once the buffer has heard of it.
    auto *buffer = window.findChild<EntryListView *>(u"lstBuff"_s);
    const QPoint over = buffer->viewport()->mapTo(&window, buffer->viewport()->rect().center());
    bool heard = false;
    struct DragWatch : QObject
    {
        bool *heard;
        explicit DragWatch(bool *heardOf) : heard(heardOf) { }
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::DragMove)
                *heard = true;
            return false;
        }
    } watch(&heard);
    buffer->viewport()->installEventFilter(&watch);
    QVERIFY(xdotool({u"mousemove"_s, u"--window"_s, QString::number(window.winId()),
                     QString::number(over.x()), QString::number(over.y())}));
    QTest::qWait(100);
    QVERIFY(xdotool({u"mousemove"_s, u"--window"_s, QString::number(window.winId()),
                     QString::number(over.x() + 5), QString::number(over.y() + 5)}));
    QTRY_VERIFY(heard);
    QVERIFY(xdotool({u"mouseup"_s, u"1"_s}));

    QTRY_COMPARE(linesOf(source, output).filter(u"finished "_s), QStringList{told});
    if (said.isEmpty()) {
        QTRY_COMPARE(bufferTexts(window), added);
        QTest::qWait(50);
        QCOMPARE(messages.messages().size(), 0u);
    } else {
        QTRY_COMPARE(messages.messages().size(), 1u);
        QCOMPARE(messages.messages().front().text, said.arg(folder.path()));
        if (held > 0)
            QCOMPARE(window.expansionModel().buffer().count(), held);
        else
            QCOMPARE(bufferTexts(window), added);
    }
}

QTEST_MAIN(TestDropsRealWindow)
#include "tst_drops_real_window.moc"
