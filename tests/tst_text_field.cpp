/*
 * Drives a TextField in a shown window with simulated keys, mouse and drag events, input method
 * events and accessibility calls, then compares its text, caret, selection and drawing with what
 * is expected. A fresh window and field are built before each test function and each of its data
 * rows and destroyed afterwards, so no field state passes from one to the next. Tests with many
 * cases read them from a table whose columns are fetched by name and type. Where a test needs to
 * know which part of a long text is in view, it repaints first, because the field scrolls as it
 * draws.
 */
#include "window/text_field.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A step of a user's: a key sequence pressed, or text typed.
struct Step
{
    QKeySequence keys;
    // run looks at this first: when it is not empty, keys is ignored, so a step does one or the
    // other. An empty string means that the step is a key press.
    QString typed;
};
Step press(QKeySequence::StandardKey key)
{
    // value(0) takes the platform's first binding for the key, or an empty sequence where the
    // platform has none. run then presses nothing, and a row that expects a change fails in its
    // comparison.
    return {QKeySequence::keyBindings(key).value(0), {}};
}
Step press(QKeyCombination key)
{
    // A plain Qt::Key converts to QKeyCombination but not to StandardKey, which is how
    // press(Qt::Key_Home) and press(QKS::Undo) each find their own overload.
    return {QKeySequence(key), {}};
}
Step type(const QString &text)
{
    return {{}, text};
}
using Steps = std::vector<Step>;

// Plays the steps in order. Typed text is sent as one key click for each character, so a row that
// types "cde" makes three edits, and what a single undo takes back is up to the field.
void run(QWidget *widget, const Steps &steps)
{
    for (const Step &step : steps) {
        if (step.typed.isEmpty())
            QTest::keySequence(widget, step.keys);
        else
            QTest::keyClicks(widget, step.typed);
    }
}

// A megabyte of web addresses, as a long paste holds them.
QString longText()
{
    // The piece is 41 characters long: 1,000,000 / 41 gives 24,390, and one more makes 24,391
    // copies or 1,000,031 characters, which left() cuts to exactly 1,000,000. Tests rely on that
    // exact length for their caret positions.
    const QString piece = QStringLiteral("http://www.example.com/photos/img{*}.jpg ");
    return piece.repeated(int(1'000'000 / piece.size() + 1)).left(1'000'000);
}

} // namespace

// Lets a data table hold a column of Steps. The macro specialises a template of the global
// namespace, so it has to stand outside the unnamed one.
Q_DECLARE_METATYPE(Steps)

class TestTextField : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void editsWithTheKeys_data();
    void editsWithTheKeys();
    void usesTheClipboard_data();
    void usesTheClipboard();
    void tellsOfChanges();
    void showsTheCaretInALongText_data();
    void showsTheCaretInALongText();
    void fillsTheRoomAfterDeletingAtTheEnd();
    void drawsAsALineEdit_data();
    void drawsAsALineEdit();
    void selectsWithTheMouse();
    void takesDroppedText();
    void takesTheInputMethodsText_data();
    void takesTheInputMethodsText();
    void answersTheInputMethodNearTheCaret();
    void offersTheEditsInItsMenu();
    void selectsAllWhenTabbedTo();
    void readsToAScreenReader();

private:
    // Owns the field and whatever else a test makes with this window as its parent; resetting it
    // deletes them too.
    std::unique_ptr<QWidget> m_window;
    // Not owned: the window deletes it as its child, so the pointer is good only between init and
    // cleanup.
    TextField *m_field = nullptr;
};

void TestTextField::initTestCase()
{
    // The default locale belongs to the process, so setting it once before the first test is
    // enough.
    QLocale::setDefault(QLocale::c());
}

// QTest calls this before each data row as well as each plain test function, and leaves the test
// out when a check in here fails.
void TestTextField::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(320, 60);
    m_field = new TextField({}, m_window.get());
    // The field is 300 wide and 24 high, which is why the tests use 12 as the y of their points:
    // it is the middle of the line.
    m_field->setGeometry(10, 10, 300, 24);
    m_window->show();
    // Events and drawing depend on a window that is really on the screen, so nothing is sent to
    // the field before it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->activateWindow();
    // A widget has the keyboard focus only while its window is active, hence the activation first.
    m_field->setFocus();
}

void TestTextField::cleanup()
{
    m_window.reset();
    // The clipboard outlives the window, so text left there by one test would otherwise be what
    // the next one finds.
    QGuiApplication::clipboard()->clear();
}

void TestTextField::editsWithTheKeys_data()
{
    QTest::addColumn<QString>("text");
    // Carets count UTF-16 code units, as QString does: "a" followed by U+1F600 is three units
    // long, so its end is 3 and not 2.
    QTest::addColumn<int>("caret");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedCaret");
    // An empty string means that nothing may be left selected after the steps.
    QTest::addColumn<QString>("expectedSelection");

    using QKS = QKeySequence;
    const auto shift = [](Qt::Key key) { return press(Qt::ShiftModifier | key); };
    const auto control = [](Qt::Key key) { return press(Qt::ControlModifier | key); };
    // clang-format off
    QTest::newRow("typed at the caret")            << "ac"       << 1 << Steps{type("b")}                              << "abc"          << 2 << "";
    QTest::newRow("Home, then typed")              << "bc"       << 2 << Steps{press(Qt::Key_Home), type("a")}         << "abc"          << 1 << "";
    QTest::newRow("End, then typed")               << "ab"       << 0 << Steps{press(Qt::Key_End), type("c")}          << "abc"          << 3 << "";
    QTest::newRow("Shift+Home selects")            << "abc"      << 3 << Steps{shift(Qt::Key_Home)}                    << "abc"          << 0 << "abc";
    // The caret is the end that moves: from 4 it goes to 3 and then to 2, while the other end
    // stays at 4, which selects "cd".
    QTest::newRow("Shift+Left twice")              << "abcd"     << 4 << Steps{shift(Qt::Key_Left), shift(Qt::Key_Left)} << "abcd"       << 2 << "cd";
    QTest::newRow("Ctrl+A, then typed")            << "abc"      << 1 << Steps{press(QKS::SelectAll), type("x")}       << "x"            << 1 << "";
    QTest::newRow("Backspace")                     << "abc"      << 3 << Steps{press(Qt::Key_Backspace)}               << "ab"           << 2 << "";
    QTest::newRow("Backspace at the start")        << "abc"      << 0 << Steps{press(Qt::Key_Backspace)}               << "abc"          << 0 << "";
    QTest::newRow("Backspace, a surrogate pair")   << u"a\U0001F600"_s << 3 << Steps{press(Qt::Key_Backspace)}        << "a"            << 1 << "";
    // Backspace takes the mark alone and leaves the letter, whereas Delete, two rows below, takes
    // the letter together with its mark. The two keys must not share one rule for what a character
    // is.
    QTest::newRow("Backspace, a combining mark")   << u"e\u0301"_s << 2 << Steps{press(Qt::Key_Backspace)}            << "e"            << 1 << "";
    QTest::newRow("Delete")                        << "abc"      << 0 << Steps{press(Qt::Key_Delete)}                  << "bc"           << 0 << "";
    QTest::newRow("Delete, a letter and its mark") << u"e\u0301b"_s << 0 << Steps{press(Qt::Key_Delete)}              << "b"            << 0 << "";
    QTest::newRow("Delete of a selection")         << "abcd"     << 4 << Steps{shift(Qt::Key_Left), press(Qt::Key_Delete)} << "abc"      << 3 << "";
    // The pair counts as one stop for the caret but as two units: Right moves from 0 to 2, and the
    // typed letter brings the caret to 3. A caret stopping at 1 would split the pair.
    QTest::newRow("Right over a surrogate pair")   << u"\U0001F600b"_s << 0 << Steps{press(Qt::Key_Right), type("x")} << u"\U0001F600xb"_s << 3 << "";
    QTest::newRow("Right over a combining mark")   << u"e\u0301b"_s << 0 << Steps{press(Qt::Key_Right), type("x")}    << u"e\u0301xb"_s << 3 << "";
    // The word "two" starts at 4, so the letter goes in there and the caret ends at 5.
    QTest::newRow("Ctrl+Left to the word's start") << "one two"  << 7 << Steps{control(Qt::Key_Left), type("x")}       << "one xtwo"     << 5 << "";
    QTest::newRow("Ctrl+Right to the next word")   << "one two"  << 0 << Steps{control(Qt::Key_Right), type("x")}      << "one xtwo"     << 5 << "";
    QTest::newRow("Ctrl+Shift+Left selects a word") << "one two" << 7 << Steps{press(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Left)} << "one two" << 4 << "two";
    QTest::newRow("Ctrl+Backspace takes the word") << "one two"  << 7 << Steps{press(QKS::DeleteStartOfWord)}          << "one "         << 4 << "";
    QTest::newRow("Ctrl+Delete takes the word")    << "one two"  << 0 << Steps{press(QKS::DeleteEndOfWord)}            << "two"          << 0 << "";
    // Three letters typed in a row form one undo step, so a single undo goes from "abcde" back to
    // "ab".
    QTest::newRow("typing is undone at once")      << "ab"       << 2 << Steps{type("cde"), press(QKS::Undo)}          << "ab"           << 2 << "";
    QTest::newRow("undo, then redo")               << "ab"       << 2 << Steps{type("cd"), press(QKS::Undo), press(QKS::Redo)} << "abcd" << 4 << "";
    // Deleting "cd" leaves "ab" with the caret at 2. Undo has to restore the selection along with
    // the text, with the caret at the end it had before.
    QTest::newRow("undo brings a selection back")  << "abcd"     << 4 << Steps{shift(Qt::Key_Left), shift(Qt::Key_Left), press(Qt::Key_Delete), press(QKS::Undo)} << "abcd" << 2 << "cd";
    // Moving the caret ends the run of typing, so "b" and "c" are separate steps. One undo takes
    // out only the "c" typed at the start, which leaves "ab" with the caret at 0.
    QTest::newRow("undo steps back one edit each") << "a"        << 1 << Steps{type("b"), press(Qt::Key_Home), type("c"), press(QKS::Undo)} << "ab" << 0 << "";
    QTest::newRow("nothing to undo")               << "ab"       << 1 << Steps{press(QKS::Undo)}                       << "ab"           << 1 << "";
    // The field must leave its text and caret alone on these keys; nothing here checks who
    // receives them instead.
    QTest::newRow("Enter is the window's")         << "ab"       << 1 << Steps{press(Qt::Key_Return), press(Qt::Key_Enter)} << "ab"     << 1 << "";
    QTest::newRow("Escape is the window's")        << "ab"       << 1 << Steps{press(Qt::Key_Escape)}                  << "ab"           << 1 << "";
    QTest::newRow("End in a megabyte")             << longText() << 0 << Steps{press(Qt::Key_End), type("!")}          << longText() + "!" << 1'000'001 << "";
    // clang-format on
}

void TestTextField::editsWithTheKeys()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(Steps, steps);
    QFETCH(QString, expected);
    QFETCH(int, expectedCaret);
    QFETCH(QString, expectedSelection);

    m_field->setText(text);
    // This has to follow setText, which moves the caret to the end of the new text.
    m_field->setCursorPosition(caret);
    run(m_field, steps);
    QCOMPARE(m_field->text(), expected);
    QCOMPARE(m_field->cursorPosition(), expectedCaret);
    QCOMPARE(m_field->selectedText(), expectedSelection);
}

void TestTextField::usesTheClipboard_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectionStart");
    // Zero selects nothing and only puts the caret at selectionStart.
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<QString>("clipboard");
    // A QKeySequence::StandardKey held as a plain int, so that the column needs no type of its
    // own; the test casts it back.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("expectedClipboard");

    using QKS = QKeySequence;
    // clang-format off
    QTest::newRow("copy")                         << "abcd" << 1 << 2 << "x"          << int(QKS::Copy)  << "abcd" << "bc";
    // The "x" put on the clipboard beforehand must survive: with nothing selected, copying may not
    // replace it with an empty text.
    QTest::newRow("copy of nothing keeps it")     << "abcd" << 1 << 0 << "x"          << int(QKS::Copy)  << "abcd" << "x";
    QTest::newRow("cut")                          << "abcd" << 1 << 2 << "x"          << int(QKS::Cut)   << "ad"   << "bc";
    QTest::newRow("paste at the caret")           << "abcd" << 2 << 0 << "xy"         << int(QKS::Paste) << "abxycd" << "xy";
    QTest::newRow("paste over a selection")       << "abcd" << 1 << 2 << "xy"         << int(QKS::Paste) << "axyd" << "xy";
    // The carriage return, the line feeds and U+2028 are taken out, not turned into spaces, so
    // "xyz" goes in between "a" and "b". The clipboard itself keeps its breaks.
    QTest::newRow("paste drops line breaks")      << "ab"   << 1 << 0 << "x\r\ny\u2028z\n" << int(QKS::Paste) << "axyzb" << "x\r\ny\u2028z\n";
    // Once its break is dropped nothing is left to insert, and the text stays as it was.
    QTest::newRow("paste of nothing but a break") << "ab"   << 1 << 0 << "\n"         << int(QKS::Paste) << "ab"   << "\n";
    // clang-format on
}

void TestTextField::usesTheClipboard()
{
    QFETCH(QString, text);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionLength);
    QFETCH(QString, clipboard);
    QFETCH(int, key);
    QFETCH(QString, expected);
    QFETCH(QString, expectedClipboard);

    QGuiApplication::clipboard()->setText(clipboard);
    m_field->setText(text);
    m_field->setSelection(selectionStart, selectionLength);
    QTest::keySequence(m_field, QKeySequence::keyBindings(QKeySequence::StandardKey(key)).value(0));
    QCOMPARE(m_field->text(), expected);
    QCOMPARE(QGuiApplication::clipboard()->text(), expectedClipboard);
}

void TestTextField::tellsOfChanges()
{
    QSignalSpy changed(m_field, &TextField::textChanged);
    QSignalSpy edited(m_field, &TextField::textEdited);
    // The program's own setText, given line breaks, keeps one line and is no edit of the user's.
    m_field->setText(QStringLiteral("a\r\nb"));
    QCOMPARE(m_field->text(), "ab");
    QCOMPARE(changed.count(), 1);
    // takeFirst also empties the spy, so that the next count starts from zero.
    QCOMPARE(changed.takeFirst().at(0).toString(), "ab");
    QCOMPARE(edited.count(), 0);
    m_field->setCursorPosition(1);
    m_field->setText(QStringLiteral("ab"));
    QCOMPARE(changed.count(), 0); // the same text is no change
    QCOMPARE(m_field->cursorPosition(), 2); // but the caret goes to the end all the same
    QVERIFY(!m_field->isUndoAvailable()); // setText cannot be undone

    QTest::keyClicks(m_field, "c");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.takeFirst().at(0).toString(), "abc");
    QCOMPARE(edited.count(), 1);
    // Undo is announced through textChanged like any other change; whether textEdited tells of it
    // too is not checked here.
    QTest::keySequence(m_field, QKeySequence::keyBindings(QKeySequence::Undo).value(0));
    QCOMPARE(changed.takeFirst().at(0).toString(), "ab");
    // Keys that change no text tell nothing.
    QTest::keyClick(m_field, Qt::Key_Home);
    // The caret is at 0 after Home, so there is nothing before it to delete.
    QTest::keyClick(m_field, Qt::Key_Backspace);
    QCOMPARE(changed.count(), 0);
}

void TestTextField::showsTheCaretInALongText_data()
{
    QTest::addColumn<int>("caret");
    QTest::newRow("start") << 0;
    QTest::newRow("middle") << 500'000;
    QTest::newRow("end") << 1'000'000;
}

// The field shows only a stretch of a long text, and that stretch holds the caret: a click at
// either edge of the field lands on either side of it, and a letter typed goes there.
void TestTextField::showsTheCaretInALongText()
{
    QFETCH(int, caret);

    const QString text = longText();
    m_field->setText(text);
    m_field->setCursorPosition(caret);
    // The caret was moved half a megabyte or more in two of the rows, and the view follows it only
    // when the field is drawn. Without this, positionAt would answer for the stretch shown before.
    m_field->repaint();
    // The leftmost and rightmost pixels of the field, x 0 and 299, give the bounds of the text in
    // view.
    const int left = m_field->positionAt(QPoint(0, 12));
    const int right = m_field->positionAt(QPoint(m_field->width() - 1, 12));
    QVERIFY2(left <= caret && caret <= right,
             qPrintable(QStringLiteral("%1 .. %2").arg(left).arg(right)));
    // The bounds are loose because fonts differ in width: more than 20 and fewer than 200
    // characters must fit in 300 pixels. The upper one would fail if positions ran on into text
    // that is out of view.
    QVERIFY(right - left > 20); // the field is full of text
    QVERIFY(right - left < 200);

    QTest::mouseClick(m_field, Qt::LeftButton, {}, QPoint(m_field->width() / 2, 12));
    const int clicked = m_field->cursorPosition();
    QVERIFY(left < clicked && clicked < right);
    QTest::keyClicks(m_field, "!");
    // The letter must go in at the clicked position of the whole text, not at an offset within the
    // stretch that is shown.
    QCOMPARE(m_field->text(), text.left(clicked) + "!" + text.mid(clicked));
}

void TestTextField::fillsTheRoomAfterDeletingAtTheEnd()
{
    const QString text = longText();
    m_field->setText(text);
    m_field->end(false);
    // A negative length selects backwards from the start given: from 1,000,000 down to 999,970,
    // the last 30 characters.
    m_field->setSelection(int(text.size()), -30);
    QTest::keyClick(m_field, Qt::Key_Delete);
    m_field->repaint(); // the field scrolls when it is drawn, as a line edit does
    QCOMPARE(m_field->text().size(), text.size() - 30);
    // The end of the text is at the right edge, and text hidden before fills the field again.
    const int length = int(m_field->text().size());
    // Four pixels in from the right edge is still at or behind the last character, so the answer
    // is the length of the text, 999,970.
    QCOMPARE(m_field->positionAt(QPoint(m_field->width() - 4, 12)), length);
    // More than 20 characters must lie to the left of the end. If the view had stayed where it
    // was, the deleted stretch would leave a gap at the right.
    QVERIFY(m_field->positionAt(QPoint(0, 12)) < length - 20);
}

void TestTextField::drawsAsALineEdit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::newRow("short") << "http://photos{*}.example.com/" << 3;
    // Two hundred characters do not fit in the width, so this row also compares how the text is
    // cut off at the right.
    QTest::newRow("longer than the field, at its start") << longText().left(200) << 0;
    QTest::newRow("empty") << "" << 0;
}

// Without the focus (no caret blinks) the field draws what a line edit of the same size and
// font draws: the frame, and the text in the same place.
void TestTextField::drawsAsALineEdit()
{
    QFETCH(QString, text);
    QFETCH(int, caret);

    auto *lineEdit = new QLineEdit(text, m_window.get());
    // Images of different sizes never compare equal, so both widgets must have the same geometry.
    // The line edit is never shown: grab draws a hidden widget too.
    lineEdit->setGeometry(m_field->geometry());
    // A line edit made with a text has its caret at the end, which for the long row would scroll
    // the start out of view.
    lineEdit->setCursorPosition(caret);
    m_field->setText(text);
    m_field->setCursorPosition(caret);
    m_field->clearFocus();
    QCOMPARE(m_field->grab().toImage(), lineEdit->grab().toImage());
}

void TestTextField::selectsWithTheMouse()
{
    m_field->setText(QStringLiteral("one two three"));
    // The left edge of a character is the boundary before it, so a click at xOf(4) puts the caret
    // just before the "t" of "two".
    const auto xOf = [this](int position) { return m_field->characterRect(position).left(); };
    // Dragged from before "two" to behind it.
    QTest::mousePress(m_field, Qt::LeftButton, {}, QPoint(xOf(4), 12));
    // Built by hand to carry the state of a drag: a move is caused by no button, hence NoButton,
    // while the left one is listed as held down.
    QMouseEvent move(QEvent::MouseMove, QPointF(xOf(7), 12),
                     m_field->mapToGlobal(QPointF(xOf(7), 12)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(m_field, &move);
    QTest::mouseRelease(m_field, Qt::LeftButton, {}, QPoint(xOf(7), 12));
    QCOMPARE(m_field->selectedText(), "two");
    // Shift and a click extend it.
    QTest::mouseClick(m_field, Qt::LeftButton, Qt::ShiftModifier, QPoint(xOf(10), 12));
    // The selection keeps the end where the drag began: from 4 to 10 is "two th".
    QCOMPARE(m_field->selectedText(), "two th");
    // A double click selects a word.
    QTest::mouseDClick(m_field, Qt::LeftButton, {}, QPoint(xOf(1), 12));
    QCOMPARE(m_field->selectedText(), "one");
}

void TestTextField::takesDroppedText()
{
    m_field->setText(QStringLiteral("one two"));
    const QPoint point(m_field->characterRect(4).left(), 12);
    QMimeData dragged;
    // Without its line break this is "new " with the space kept: four characters dropped at 4,
    // which puts the caret at 8.
    dragged.setText(QStringLiteral("new\r\n "));
    QDragEnterEvent enter(point, Qt::CopyAction, &dragged, Qt::LeftButton, {});
    QApplication::sendEvent(m_field, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(point, Qt::CopyAction, &dragged, Qt::LeftButton, {});
    QApplication::sendEvent(m_field, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(m_field->text(), "one new two");
    QCOMPARE(m_field->cursorPosition(), 8); // behind what was dropped, as in a line edit
    // The whole drop is one step, taken back by one undo.
    QTest::keySequence(m_field, QKeySequence::keyBindings(QKeySequence::Undo).value(0));
    QCOMPARE(m_field->text(), "one two");

    QMimeData picture;
    // This holds a picture and no text, so the field has nothing it could take and must refuse
    // already on entering.
    picture.setImageData(QImage(2, 2, QImage::Format_RGB32));
    QDragEnterEvent refused(point, Qt::CopyAction, &picture, Qt::LeftButton, {});
    QApplication::sendEvent(m_field, &refused);
    QVERIFY(!refused.isAccepted());
}

void TestTextField::takesTheInputMethodsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("preedit");
    QTest::addColumn<QString>("commit");
    // Counted from the caret, as an input method event gives it, so it is negative for text before
    // the caret.
    QTest::addColumn<int>("replaceFrom");
    QTest::addColumn<int>("replaceLength");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedCaret");

    // clang-format off
    QTest::newRow("composing is no text yet") << "ab" << 1 << 0 << "k"  << ""     << 0  << 0 << "ab"     << 1;
    QTest::newRow("committed")                << "ab" << 1 << 0 << ""   << "かな" << 0  << 0 << "aかなb" << 3;
    // The selection from 1 to 3 is "bc"; the committed text replaces it, and the caret lands
    // behind the "x" at 2.
    QTest::newRow("committed over a selection") << "abcd" << 1 << 2 << "" << "x"  << 0  << 0 << "axd"    << 2;
    // From caret 3, -2 points to position 1, and a length of 2 covers "bc". The "X" takes their
    // place and the caret follows it to 2.
    QTest::newRow("replacing before the caret") << "abcd" << 3 << 0 << "" << "X"  << -2 << 2 << "aXd"    << 2;
    QTest::newRow("committed line break dropped") << "ab" << 1 << 0 << "" << "x\ny" << 0 << 0 << "axyb"  << 3;
    // clang-format on
}

void TestTextField::takesTheInputMethodsText()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(int, selected);
    QFETCH(QString, preedit);
    QFETCH(QString, commit);
    QFETCH(int, replaceFrom);
    QFETCH(int, replaceLength);
    QFETCH(QString, expected);
    QFETCH(int, expectedCaret);

    m_field->setText(text);
    m_field->setSelection(caret, selected);
    // Taken before the event, so that the drawing with composed text has something to differ from.
    const QImage before = m_field->grab().toImage();
    QInputMethodEvent event(preedit, {});
    event.setCommitString(commit, replaceFrom, replaceLength);
    QApplication::sendEvent(m_field, &event);
    QCOMPARE(m_field->text(), expected);
    QCOMPARE(m_field->cursorPosition(), expectedCaret);
    if (commit.isEmpty()) // the composed text is shown, though not part of the text
        QVERIFY(m_field->grab().toImage() != before);
}

void TestTextField::answersTheInputMethodNearTheCaret()
{
    const QString text = longText();
    m_field->setText(text);
    m_field->setCursorPosition(500'000);
    m_field->repaint();
    const QString around = m_field->inputMethodQuery(Qt::ImSurroundingText).toString();
    const int caret = m_field->inputMethodQuery(Qt::ImCursorPosition).toInt();
    QVERIFY(around.size() < 10'000);
    // The caret is an index into the stretch returned, not into the whole text: the stretch starts
    // at 500,000 less that index, and both halves are compared with the text around the caret.
    QCOMPARE(around.left(caret), text.mid(500'000 - caret, caret));
    QCOMPARE(around.mid(caret), text.mid(500'000, around.size() - caret));
    // This query, unlike the one for the cursor position, answers in terms of the whole text.
    QCOMPARE(m_field->inputMethodQuery(Qt::ImAbsolutePosition).toInt(), 500'000);
    const QRect caretBox = m_field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QVERIFY(m_field->rect().contains(caretBox.center()));
}

void TestTextField::offersTheEditsInItsMenu()
{
    m_field->setText(QStringLiteral("abcd"));
    m_field->setSelection(1, 2);
    // Set before the menu is made, since the list below expects Paste to be enabled.
    QGuiApplication::clipboard()->setText(QStringLiteral("x"));
    // The caller owns the menu, and its actions go with it.
    std::unique_ptr<QMenu> menu(m_field->createStandardContextMenu());
    QStringList enabled;
    QAction *cut = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->isEnabled() && !action->isSeparator())
            enabled << action->text();
        if (action->text() == "Cu&t")
            cut = action;
    }
    // The ampersands mark the shortcut letters and are part of the text. setText leaves nothing to
    // undo, so no action for undo or redo may be enabled here.
    QCOMPARE(enabled, (QStringList{"Cu&t", "&Copy", "&Paste", "Delete", "Select All"}));
    QVERIFY(cut);
    // Triggering runs the action without the menu ever being opened.
    cut->trigger();
    QCOMPARE(m_field->text(), "ad");
    QCOMPARE(QGuiApplication::clipboard()->text(), "bc");
}

void TestTextField::selectsAllWhenTabbedTo()
{
    auto *before = new QLineEdit(m_window.get());
    before->setGeometry(10, 34, 100, 24);
    before->show();
    QWidget::setTabOrder(before, m_field);
    m_field->setText(QStringLiteral("abc"));
    // A bare caret inside the text, so that a selection found later can only come from tabbing in.
    m_field->setCursorPosition(1);
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    QVERIFY(m_field->hasFocus());
    QCOMPARE(m_field->selectedText(), "abc");
    // Leaving it ends the selection.
    QTest::keyClick(m_field, Qt::Key_Tab);
    QVERIFY(!m_field->hasSelectedText());
}

void TestTextField::readsToAScreenReader()
{
    m_field->setAccessibleName(QStringLiteral("Template"));
    m_field->setText(QStringLiteral("one two"));
    m_field->setSelection(4, 3);
    // Qt keeps the interface and owns it, so it is not deleted here.
    QAccessibleInterface *field = QAccessible::queryAccessibleInterface(m_field);
    QVERIFY(field);
    QCOMPARE(field->role(), QAccessible::EditableText);
    QCOMPARE(field->text(QAccessible::Name), "Template");
    QCOMPARE(field->text(QAccessible::Value), "one two");
    QVERIFY(field->state().editable);
    QAccessibleTextInterface *text = field->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 7);
    // The end offset is not included: 1 to 3 covers the characters at 1 and 2.
    QCOMPARE(text->text(1, 3), "ne");
    // The selection started at 4 with a length of 3, and the caret is at its far end.
    QCOMPARE(text->cursorPosition(), 7);
    QCOMPARE(text->selectionCount(), 1);
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    QCOMPARE(std::pair(start, end), std::pair(4, 7));
    QVERIFY(text->characterRect(0).isValid());
    // A round trip: the middle of the box of character 1 must lead back to character 1.
    QCOMPARE(text->offsetAtPoint(text->characterRect(1).center()), 1);
    // A screen reader's edits are edits of the user's, kept to one line.
    QAccessibleEditableTextInterface *editable = field->editableTextInterface();
    QVERIFY(editable);
    // The offsets 0 to 3 cover "one"; "a\nb" loses its break, and "ab" takes its place.
    editable->replaceText(0, 3, QStringLiteral("a\nb"));
    QCOMPARE(m_field->text(), "ab two");
    // Characters 2 to 5 are " two", the rest of the text after "ab".
    editable->deleteText(2, 6);
    QCOMPARE(m_field->text(), "ab");
    field->setText(QAccessible::Value, QStringLiteral("set"));
    QCOMPARE(m_field->text(), "set");
}

// Makes a QApplication, which widgets need. The generated code included after it refers to the
// class above, so it can only come last.
QTEST_MAIN(TestTextField)
#include "tst_text_field.moc"
