// The text field against Qt's line edit: one table of what a user does, applied to a QLineEdit, to
// a TextField of the same size and font and to a bare LineControl, compared after every step.
#include "window/line_control.h"
#include "window/single_line_validator.h"
#include "window/text_field.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QDir>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QStyleHints>
#include <QTest>

#include <limits>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// One thing a user does.
struct Step
{
    // The order matters: apply() measures a mouse position for each kind from Click on, so a new
    // kind that points at a place in the text belongs after Click, and one that doesn't belongs
    // before it.
    enum class Kind {
        Key, // a key pressed and released, with the text X gives it
        // preedit text and a commit, replacing [first, first + second) around the caret
        InputMethod,
        InputMethodSelection, // the input method selects second characters from first
        Clipboard, // text put on the clipboard by another program
        Primary, // text selected in another program: the X primary selection
        Click,
        ShiftClick,
        DoubleClick,
        TripleClick,
        MiddleClick,
        Drag, // from first to second
        Drop, // text dropped at first
        ShortcutOverride, // whether the field claims a key from the window's shortcuts
    };
    Kind kind;
    // Left at its default this is Qt::Key_unknown, which sendKeys() takes as a sign to type the
    // step's text character by character instead of pressing one key.
    QKeyCombination key = {};
    // What it holds depends on the kind: typed text, the preedit text, the clipboard's or primary
    // selection's content, or the text dropped.
    QString text = {};
    QString commit = {};
    // A text position for the mouse kinds, Drop and InputMethodSelection, but for InputMethod an
    // offset from the caret, which may be negative.
    int first = 0;
    int second = 0;
};
using Steps = std::vector<Step>;

// What a field shows after a step.
struct Snapshot
{
    // Passed through shortened(), so above DrawnWhole characters this is a summary with a hash and
    // not the text itself.
    QString text;
    // The true length, which can't be read from the shortened text. Only runInWindow() fills it;
    // the comparison reads it from the line edit's snapshot.
    qsizetype length = 0;
    int cursor = 0;
    // -1 stands for no selection, as QLineEdit::selectionStart() has it.
    int selectionStart = -1;
    QString selected;
    bool undo = false;
    bool redo = false;
    QStringList sent; // the signals, in order
    QString primary;
    // Set by ShortcutOverride steps alone; it stays false after the others, for the line edit and
    // the field alike.
    bool claimed = false;
    // Stays null for a text longer than CaretCompared and for the bare control, and a null box in
    // the line edit's snapshot turns off the whole drawing comparison.
    QRect caret;
    // Stays null above LaidOutWhole characters. Two null images compare equal, so the pixel check
    // then passes without a special case.
    QImage pixels;
};

// Where a field differs from a line edit on purpose.
enum class Difference {
    None,
    // The field stays one line: line breaks put in are dropped, where a line edit keeps them
    // (and shows them as spaces).
    DropsLineBreaks,
    // The field claims every key it handles from the window's shortcuts, also the word
    // deletions, which a line edit leaves to the window though it handles them.
    ClaimsItsKeys,
    // A line edit that redoes the removal of a selection of one character with the caret at its
    // start is left with a stray selection of the text's first character (its selectionStart()
    // says -1); the field is left with none.
    NoStraySelection,
};

// A text this long and shorter is shown whole in messages.
constexpr qsizetype DrawnWhole = 200;
// A text this long and shorter is compared pixel by pixel: the field lays it out whole, as a line
// edit does. A longer one it shapes in a stretch, whose glyphs may sit a fraction of a pixel
// from where a line edit puts them (it would have to lay out all the text before to know); its
// caret box, compared up to the second length, may be a pixel beside the line edit's.
constexpr qsizetype LaidOutWhole = 1024;
constexpr qsizetype CaretCompared = 10'000;

// The text the keys of text give, one event per character as X sends them: a character outside
// the basic plane comes as its surrogate pair in one event.
std::vector<QString> characters(const QString &text)
{
    std::vector<QString> result;
    for (qsizetype at = 0; at < text.size(); ++at) {
        // The loop adds one more after each character, so a pair moves at by two in all: "a"
        // followed by U+1F600 is three code units and gives two strings. A high surrogate that
        // ends the text goes alone.
        const qsizetype length = text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        result.push_back(text.mid(at, length));
        at += length - 1;
    }
    return result;
}

// Qt's key codes for letters are the upper-case code points, so "a" gives 0x41, which is
// Qt::Key_A, and the pair for U+1F600 gives 0x1F600. The string must not be empty.
int keyOf(const QString &character)
{
    const char32_t code = character.size() == 2
                              ? QChar::surrogateToUcs4(character.at(0), character.at(1))
                              : character.at(0).unicode();
    return int(QChar::toUpper(code));
}

Step key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}, const QString &text = {})
{
    return {Step::Kind::Key, QKeyCombination(modifiers, key), text};
}
Step standard(QKeySequence::StandardKey standardKey)
{
    // Takes the platform's first binding, so both fields get the same key press. Where the
    // platform has none, the step carries no key and no text, and sendKeys() sends nothing.
    return {Step::Kind::Key, QKeySequence::keyBindings(standardKey).value(0)[0]};
}
Step shift(Qt::Key pressed)
{
    return key(pressed, Qt::ShiftModifier);
}
Step control(Qt::Key pressed, Qt::KeyboardModifiers more = {})
{
    return key(pressed, Qt::ControlModifier | more);
}
Step typed(const QString &text)
{
    return {Step::Kind::Key, {}, text};
}
// The replaced range counts from the caret: with the caret at 3 in "abcd", a commit of "X" with
// from -2 and length 2 takes out "bc" and leaves "aXd". With neither preedit nor commit the event
// just ends a composition.
Step compose(const QString &preedit, const QString &commit = {}, int from = 0, int length = 0)
{
    return {Step::Kind::InputMethod, {}, preedit, commit, from, length};
}
// The caret goes to start + length, so a negative length selects backwards: 9 and -3 select from 6
// to 9 with the caret at 6.
Step imSelect(int start, int length)
{
    return {Step::Kind::InputMethodSelection, {}, {}, {}, start, length};
}
// Changes only the clipboard, not the field; it shows its effect when a later step pastes.
Step clipboard(const QString &text)
{
    return {Step::Kind::Clipboard, {}, text};
}
Step primary(const QString &text)
{
    return {Step::Kind::Primary, {}, text};
}
// Both places are text positions, not pixels; apply() turns them into x coordinates. Only Drag
// makes use of the second.
Step mouse(Step::Kind kind, int position, int to = 0)
{
    return {kind, {}, {}, {}, position, to};
}
Step drop(int position, const QString &text)
{
    return {Step::Kind::Drop, {}, text, {}, position};
}
// Only asks whether the key would be claimed. No key press follows, so a row of these leaves the
// text as it was.
Step claims(QKeyCombination combination, const QString &text = {})
{
    return {Step::Kind::ShortcutOverride, combination, text};
}

// Lists the kinds that work without a widget, so a drop counts as the mouse too, since it needs a
// place on screen. A kind added to Step counts as the mouse until it is listed here, and its rows
// then skip the bare control.
bool usesTheMouse(const Steps &steps)
{
    return std::any_of(steps.begin(), steps.end(), [](const Step &step) {
        return step.kind != Step::Kind::Key && step.kind != Step::Kind::InputMethod
               && step.kind != Step::Kind::InputMethodSelection
               && step.kind != Step::Kind::Clipboard && step.kind != Step::Kind::Primary
               && step.kind != Step::Kind::ShortcutOverride;
    });
}

// A megabyte of web addresses, as a long paste holds them.
QString longText()
{
    const QString piece = QStringLiteral("http://www.example.com/photos/img{*}.jpg ");
    // One repetition more than the division gives, so that left() has at least a million
    // characters to cut from, whatever the length of the piece.
    return piece.repeated(int(1'000'000 / piece.size() + 1)).left(1'000'000);
}

QString shortened(const QString &text)
{
    if (text.size() <= DrawnWhole)
        return text;
    // The hash keeps two long texts of equal length apart, so comparing summaries still finds a
    // change of one character without storing a megabyte in each snapshot and signal entry. A text
    // of 200 characters is kept whole, one of 201 is summarised.
    return QStringLiteral("<%1 characters, hash %2>").arg(text.size()).arg(qHash(text));
}

// The signals a field sends, in order.
template<class Field>
void logSignals(Field *field, QStringList *log, QObject *context)
{
    // The connections hang on context, so they end when it is destroyed; the log has to live at
    // least that long. QLineEdit, TextField and LineControl all have signals of these names, which
    // is what lets one template serve them.
    QObject::connect(field, &Field::textChanged, context, [log](const QString &text) {
        log->append(u"textChanged "_s + shortened(text));
    });
    QObject::connect(field, &Field::textEdited, context, [log](const QString &text) {
        log->append(u"textEdited "_s + shortened(text));
    });
    QObject::connect(field, &Field::cursorPositionChanged, context, [log](int from, int to) {
        log->append(u"cursorPositionChanged %1 %2"_s.arg(from).arg(to));
    });
    QObject::connect(field, &Field::selectionChanged, context,
                     [log] { log->append(u"selectionChanged"_s); });
}

// With a control given, the events go straight to its handler and receiver is not used, so it may
// be null. Otherwise they go through QApplication::sendEvent() as for any widget.
void sendKeys(QObject *receiver, const Step &step, LineControl *control = nullptr)
{
    const auto send = [&](int pressed, Qt::KeyboardModifiers modifiers, const QString &text) {
        QKeyEvent press(QEvent::KeyPress, pressed, modifiers, text);
        if (control)
            control->processKeyEvent(&press);
        else
            QApplication::sendEvent(receiver, &press);
        // The control takes key presses only, so the release is for widgets.
        QKeyEvent release(QEvent::KeyRelease, pressed, modifiers, text);
        if (!control)
            QApplication::sendEvent(receiver, &release);
    };
    // Typed steps have the unknown key and fall through to the loop below. So does a step with key
    // 0, which gives its text there and keeps its modifiers.
    if (step.key.key() != Qt::Key_unknown && step.key.key() != Qt::Key(0)) {
        QString text = step.text;
        const Qt::Key pressed = step.key.key();
        // A printable key without text gets its own character, as a keyboard would send it:
        // Qt::Key_A gives "A", with or without Shift. With Ctrl held the text stays empty unless
        // the step names one.
        if (text.isEmpty() && pressed >= Qt::Key_Space && pressed <= Qt::Key_AsciiTilde
            && !(step.key.keyboardModifiers() & Qt::ControlModifier))
            text = QChar(pressed);
        send(pressed, step.key.keyboardModifiers(), text);
        return;
    }
    // One press and release per character, so "abc" makes three edits with their own signals, not
    // one insertion of three characters.
    for (const QString &character : characters(step.text))
        send(keyOf(character), step.key.keyboardModifiers(), character);
}

// For the control the answer comes from a static function of LineControl, so it depends on the key
// event alone and not on the control's text or selection.
bool claimsKey(QObject *receiver, const Step &step, LineControl *control = nullptr)
{
    QKeyEvent event(QEvent::ShortcutOverride, step.key.key(), step.key.keyboardModifiers(),
                    step.text);
    if (control)
        return LineControl::fieldKey(&event).has_value();
    // Qt creates events accepted. Without this a key the field leaves alone would be read as
    // claimed.
    event.ignore();
    QApplication::sendEvent(receiver, &event);
    return event.isAccepted();
}

void sendInputMethod(QObject *receiver, const Step &step, LineControl *control = nullptr)
{
    QList<QInputMethodEvent::Attribute> attributes;
    // Puts the caret at the end of the preedit text; the length 1 makes it visible.
    if (!step.text.isEmpty())
        attributes.append({QInputMethodEvent::Cursor, int(step.text.size()), 1});
    if (step.kind == Step::Kind::InputMethodSelection)
        attributes.append({QInputMethodEvent::Selection, step.first, step.second});
    QInputMethodEvent event(step.text, attributes);
    // Set only for composing steps: a selection step sends an event with no text at all, which
    // carries just its selection attribute.
    if (step.kind == Step::Kind::InputMethod)
        event.setCommitString(step.commit, step.first, step.second);
    if (control)
        control->processInputMethodEvent(&event);
    else
        QApplication::sendEvent(receiver, &event);
}

void setClipboard(const Step &step)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Where the platform has no primary selection, a Primary step does nothing. primaryText() then
    // gives an empty string for every field, so the comparison still holds.
    if (step.kind == Step::Kind::Clipboard)
        clipboard->setText(step.text);
    else if (clipboard->supportsSelection())
        clipboard->setText(step.text, QClipboard::Selection);
}

QString primaryText()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard->supportsSelection() ? clipboard->text(QClipboard::Selection) : QString();
}

// Where the mouse goes to point between two characters: where a line edit of the same size
// holding the same text draws the caret there.
class Ruler
{
public:
    // A line edit of its own, never shown, so that measuring neither moves the caret nor sends
    // signals in the field under test. The size has to match the field's, because it decides how
    // far a long text scrolls.
    explicit Ruler(QSize size) { m_lineEdit.resize(size); }

    int xOf(const QString &text, int position)
    {
        m_lineEdit.setText(text);
        m_lineEdit.setCursorPosition(position);
        m_lineEdit.grab(); // the line edit scrolls as it draws
        return m_lineEdit.inputMethodQuery(Qt::ImCursorRectangle).toRect().left() + 5;
    }

private:
    // Keeps the default limit of 32767 characters, so it can measure positions in texts up to that
    // length only.
    QLineEdit m_lineEdit;
};

} // namespace

// Lets the test table carry these types in its columns and QFETCH take them out. The macro
// specialises a template of Qt's, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(Difference)

class TestFieldAgainstLineEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls this after each row; behavesAsALineEdit() also calls it between its runs.
    void cleanup();
    void behavesAsALineEdit_data();
    void behavesAsALineEdit();

private:
    // Returns one snapshot per step, or none if the window was not exposed or did not become
    // active.
    template<class Field>
    std::vector<Snapshot> runInWindow(const QString &text, int caret, const Steps &steps);
    std::vector<Snapshot> runOnControl(const QString &text, int caret, const Steps &steps);
    // Carries out one step on a widget. The index picks the step's entry in m_mouseX, and of the
    // snapshot only claimed is written here.
    template<class Field>
    void apply(Field *field, const Step &step, size_t index, Snapshot &snapshot);

    // The mouse's x for each step, measured on the line edit, used again on the field.
    std::vector<std::pair<int, int>> m_mouseX;
    // Made in the line edit's run, once the field's real size is known, and used only while
    // measuring.
    std::unique_ptr<Ruler> m_ruler;
};

void TestFieldAgainstLineEdit::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    // No blinking: the caret is drawn whenever it is shown.
    QApplication::setCursorFlashTime(0);
}

void TestFieldAgainstLineEdit::cleanup()
{
    // What the line edit cut, copied or selected would otherwise still be there when the next
    // field starts, and would show in its pastes and in its recorded primary selection.
    QGuiApplication::clipboard()->clear();
    if (QGuiApplication::clipboard()->supportsSelection())
        QGuiApplication::clipboard()->clear(QClipboard::Selection);
}

// The same code drives both widgets. The only difference is that the line edit's run measures the
// mouse positions and the field's run uses them again, so both are pressed at the same pixel even
// if they draw the text differently.
template<class Field>
void TestFieldAgainstLineEdit::apply(Field *field, const Step &step, size_t index,
                                     Snapshot &snapshot)
{
    constexpr bool measuring = std::is_same_v<Field, QLineEdit>;
    const auto xOf = [&](int position) { return m_ruler->xOf(field->text(), position); };
    // Only the line edit's run makes entries. The field's run indexes the vector as it finds it,
    // so it must come second and with the same steps.
    if (measuring && m_mouseX.size() <= index)
        m_mouseX.resize(index + 1);
    auto &[x, toX] = m_mouseX[index];
    // Measured just before the step, on the text the earlier steps have left, not on the text the
    // row began with.
    if (measuring && step.kind >= Step::Kind::Click) {
        x = xOf(step.first);
        toX = xOf(step.second);
    }
    const int y = field->height() / 2;
    switch (step.kind) {
    case Step::Kind::Key:
        sendKeys(field, step);
        break;
    case Step::Kind::InputMethod:
    case Step::Kind::InputMethodSelection:
        sendInputMethod(field, step);
        break;
    case Step::Kind::Clipboard:
    case Step::Kind::Primary:
        setClipboard(step);
        break;
    case Step::Kind::Click:
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(x, y));
        break;
    case Step::Kind::ShiftClick:
        QTest::mouseClick(field, Qt::LeftButton, Qt::ShiftModifier, QPoint(x, y));
        break;
    case Step::Kind::DoubleClick:
        QTest::mouseDClick(field, Qt::LeftButton, {}, QPoint(x, y));
        break;
    case Step::Kind::TripleClick:
        // A triple click is a double click followed at once by another press at the same place,
        // which is how a line edit recognises it.
        QTest::mouseDClick(field, Qt::LeftButton, {}, QPoint(x, y));
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(x, y));
        break;
    case Step::Kind::MiddleClick:
        QTest::mouseClick(field, Qt::MiddleButton, {}, QPoint(x, y));
        break;
    case Step::Kind::Drag: {
        QTest::mousePress(field, Qt::LeftButton, {}, QPoint(x, y));
        // Built by hand to say that the left button is held during the move: no button changes,
        // hence NoButton, but the left one is among those down. Without that the move would be no
        // drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(toX, y), field->mapToGlobal(QPointF(toX, y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &move);
        QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(toX, y));
        break;
    }
    case Step::Kind::Drop: {
        // The three events hold only a pointer to this object, so it has to outlive them. They
        // come in the order of a real drag: enter, move, drop.
        QMimeData dragged;
        dragged.setText(step.text);
        const QPoint point(x, y);
        QDragEnterEvent enter(point, Qt::CopyAction, &dragged, Qt::LeftButton, {});
        QApplication::sendEvent(field, &enter);
        QDragMoveEvent move(point, Qt::CopyAction, &dragged, Qt::LeftButton, {});
        QApplication::sendEvent(field, &move);
        QDropEvent dropped(point, Qt::CopyAction, &dragged, Qt::LeftButton, {});
        QApplication::sendEvent(field, &dropped);
        break;
    }
    case Step::Kind::ShortcutOverride:
        snapshot.claimed = claimsKey(field, step);
        break;
    }
}

template<class Field>
std::vector<Snapshot> TestFieldAgainstLineEdit::runInWindow(const QString &text, int caret,
                                                            const Steps &steps)
{
    QWidget window;
    window.resize(320, 44);
    auto *field = new Field(QString(), &window);
    field->setGeometry(10, 10, 300, 24);
    // This has to come before setText(), or the line edit would cut the rows of a megabyte to
    // 32767 characters. The compile-time test means that TextField needs no setMaxLength().
    if constexpr (std::is_same_v<Field, QLineEdit>)
        field->setMaxLength(std::numeric_limits<int>::max()); // a line edit keeps 32767 at most
    field->setText(text);
    field->setCursorPosition(caret);
    window.show();
    // An empty result makes the count of snapshots differ from the count of steps, so the test
    // fails there instead of comparing nothing.
    if (!QTest::qWaitForWindowExposed(&window))
        return {};
    // Only an active window gives its child the keyboard focus, and the caret is drawn only in a
    // field that has it.
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return {};
    field->setFocus();
    // Delivers what showing and focusing have left in the queue, before the signals are logged and
    // the first step is taken.
    QApplication::processEvents();
    if (std::is_same_v<Field, QLineEdit>)
        m_ruler = std::make_unique<Ruler>(field->size());

    std::vector<Snapshot> snapshots;
    QStringList log;
    // Declared after the log and the window, so it is destroyed first and the connections end with
    // it. The field's own destruction can then write nothing to a log that is gone.
    QObject context;
    // Connected only after the text and caret are set, so the first snapshot holds the signals of
    // the first step and not those of the preparation.
    logSignals(field, &log, &context);
    for (size_t index = 0; index < steps.size(); ++index) {
        Snapshot snapshot;
        apply(field, steps[index], index, snapshot);
        snapshot.text = shortened(field->text());
        snapshot.length = field->text().size();
        snapshot.cursor = field->cursorPosition();
        snapshot.selectionStart = field->selectionStart();
        snapshot.selected = shortened(field->selectedText());
        snapshot.undo = field->isUndoAvailable();
        snapshot.redo = field->isRedoAvailable();
        // Takes the log and leaves it empty, so each snapshot has the signals of its own step
        // only.
        snapshot.sent = std::exchange(log, {});
        snapshot.primary = shortened(primaryText());
        if (field->text().size() <= CaretCompared) {
            // Drawn before the caret box is asked for, because a line edit scrolls as it draws;
            // the other way round the box could be from before the scrolling. It is needed for the
            // caret even when the pixels are not kept.
            const QImage pixels = field->grab().toImage();
            if (field->text().size() <= LaidOutWhole)
                snapshot.pixels = pixels;
            snapshot.caret = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        }
        snapshots.push_back(std::move(snapshot));
    }
    return snapshots;
}

// Gives the same steps to a LineControl without any widget. Length, caret box and pixels keep
// their defaults, as there is nothing drawn to take them from.
std::vector<Snapshot> TestFieldAgainstLineEdit::runOnControl(const QString &text, int caret,
                                                             const Steps &steps)
{
    LineControl control;
    control.setText(text);
    control.moveCursor(caret, false);
    std::vector<Snapshot> snapshots;
    QStringList log;
    QObject context;
    logSignals(&control, &log, &context);
    for (const Step &step : steps) {
        Snapshot snapshot;
        switch (step.kind) {
        case Step::Kind::Key:
            sendKeys(nullptr, step, &control);
            break;
        case Step::Kind::InputMethod:
        case Step::Kind::InputMethodSelection:
            sendInputMethod(nullptr, step, &control);
            break;
        case Step::Kind::ShortcutOverride:
            snapshot.claimed = claimsKey(nullptr, step, &control);
            break;
        // Only Clipboard and Primary steps get here, because the caller leaves out rows that use
        // the mouse. Another kind would be taken for a Primary step.
        default:
            setClipboard(step);
            break;
        }
        snapshot.text = shortened(control.text());
        snapshot.cursor = int(control.cursor());
        // Turns the control's separate question into the line edit's convention of -1 for no
        // selection, so the snapshots can be compared directly.
        snapshot.selectionStart = control.hasSelectedText() ? int(control.selectionStart()) : -1;
        snapshot.selected = shortened(control.selectedText());
        snapshot.undo = control.isUndoAvailable();
        snapshot.redo = control.isRedoAvailable();
        snapshot.sent = std::exchange(log, {});
        snapshot.primary = shortened(primaryText());
        snapshots.push_back(std::move(snapshot));
    }
    return snapshots;
}

void TestFieldAgainstLineEdit::behavesAsALineEdit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<Difference>("difference");

    using QKS = QKeySequence;
    using K = Step::Kind;
    const Step left = key(Qt::Key_Left);
    const Step right = key(Qt::Key_Right);
    const Step home = key(Qt::Key_Home);
    const Step end = key(Qt::Key_End);
    const Step backspace = key(Qt::Key_Backspace);
    const Step del = key(Qt::Key_Delete);
    const Step undo = standard(QKS::Undo);
    const Step redo = standard(QKS::Redo);
    const Difference same = Difference::None;
    const QString hebrew = u"שלום עולם"_s;
    const QString arabic = u"مرحبا بالعالم"_s;
    const QString mixed = u"img_שלום_{*}.jpg"_s;
    const QString megabyte = longText();
    // 23 characters 150 times make 3450: more than LaidOutWhole, so the pixels are not compared,
    // but less than CaretCompared, so the caret box is, within one pixel.
    const QString words = u"alpha beta gamma delta "_s.repeated(150);
    // 17 characters 200 times make 3400, in the same range as words but read from right to left.
    const QString hebrewWords = u"שלום עולם ומלואו "_s.repeated(200);
    const QString mixedWords = (mixed + u" "_s).repeated(200);
    const QString arabicWords = (arabic + u" "_s).repeated(300);
    // 3400 characters 300 times make 1,020,000, cut to a million. That is above CaretCompared, so
    // text, caret, selection, undo, redo and signals are compared, but nothing drawn.
    const QString hebrewMegabyte = hebrewWords.repeated(300).left(1'000'000);
    // Shared by the three rows that put the caret at the start, in the middle and at the end of a
    // megabyte. At the end the moves to the right have nowhere to go, unless an earlier step moved
    // the caret back.
    const Steps inALongText = {typed(u"x"_s),
                               right,
                               shift(Qt::Key_Right),
                               backspace,
                               undo,
                               control(Qt::Key_Right),
                               shift(Qt::Key_Left),
                               shift(Qt::Key_Left),
                               typed(u"yz"_s),
                               undo,
                               redo};
    // clang-format off
    QTest::newRow("ASCII typed, moved and replaced") << "" << 0 << Steps{typed(u"hello world"_s), left, left, left, shift(Qt::Key_Left), shift(Qt::Key_Left), typed(u"X"_s), home, end, shift(Qt::Key_Home)} << same;
    QTest::newRow("ASCII word steps") << "one two  three.four" << 0 << Steps{control(Qt::Key_Right), control(Qt::Key_Right), control(Qt::Key_Right), control(Qt::Key_Right), control(Qt::Key_Left, Qt::ShiftModifier), control(Qt::Key_Left, Qt::ShiftModifier), control(Qt::Key_Left), control(Qt::Key_Delete)} << same;
    QTest::newRow("arrows from a selection") << "abcdef" << 3 << Steps{shift(Qt::Key_Right), shift(Qt::Key_Right), left, shift(Qt::Key_Left), right, shift(Qt::Key_End), left} << same;
    // The two Shift+Left select the last "ma". The line edit extends that selection back to the
    // start of the word before it deletes, so all of "gamma" goes and not just the selected part.
    QTest::newRow("Ctrl+Backspace with a selection") << "alpha beta gamma" << 16 << Steps{end, shift(Qt::Key_Left), shift(Qt::Key_Left), control(Qt::Key_Backspace), undo} << same;
    QTest::newRow("Ctrl+Backspace at the start") << "abc" << 0 << Steps{control(Qt::Key_Backspace), end, control(Qt::Key_Delete)} << same;
    QTest::newRow("Ctrl+Delete with a selection") << "alpha beta gamma" << 0 << Steps{shift(Qt::Key_Right), shift(Qt::Key_Right), control(Qt::Key_Delete), undo} << same;
    QTest::newRow("undo takes back a run of Backspace") << "one two three" << 13 << Steps{end, backspace, backspace, backspace, undo, redo, undo} << same;
    QTest::newRow("undo takes back a run of typing") << "" << 0 << Steps{typed(u"abc"_s), left, typed(u"d"_s), undo, undo, redo, redo, undo} << same;
    QTest::newRow("undo brings back a replaced selection") << "abcdef" << 6 << Steps{shift(Qt::Key_Left), shift(Qt::Key_Left), shift(Qt::Key_Left), typed(u"xy"_s), undo, redo, undo} << same;
    // Shift+Left selects the "b", typing makes "axc" and undo brings "abc" back. The redo then
    // removes a selection of one character with the caret at its start, which is the case the
    // difference describes.
    QTest::newRow("redo of typing over one character") << "abc" << 2 << Steps{shift(Qt::Key_Left), typed(u"x"_s), undo, redo} << Difference::NoStraySelection;
    QTest::newRow("undo of Delete, then Backspace") << "abcdef" << 3 << Steps{del, del, backspace, undo, undo, redo} << same;
    QTest::newRow("undo of a selection, then Backspace") << "abcdef" << 6 << Steps{shift(Qt::Key_Left), shift(Qt::Key_Left), backspace, backspace, undo, redo} << same;
    // Tries several bindings whatever the platform. Where one is not bound there, the field has to
    // do the same as the line edit does with it.
    QTest::newRow("the redo keys of every desktop") << "ab" << 2 << Steps{typed(u"c"_s), undo, control(Qt::Key_Y), undo, control(Qt::Key_Z, Qt::ShiftModifier), key(Qt::Key_Backspace, Qt::AltModifier), key(Qt::Key_Backspace, Qt::AltModifier | Qt::ShiftModifier)} << same;
    QTest::newRow("Ctrl and Alt with the line's keys") << "one two" << 3 << Steps{control(Qt::Key_Home), control(Qt::Key_End, Qt::ShiftModifier), key(Qt::Key_Right, Qt::AltModifier), key(Qt::Key_Home, Qt::ShiftModifier | Qt::AltModifier), control(Qt::Key_Insert), key(Qt::Key_Delete, Qt::ShiftModifier)} << same;
    QTest::newRow("Ctrl+A, then typed") << "abc" << 1 << Steps{standard(QKS::SelectAll), typed(u"z"_s), undo, undo} << same;
    QTest::newRow("Insert, Alt and function keys edit nothing") << "abc" << 1 << Steps{key(Qt::Key_Insert), key(Qt::Key_Left, Qt::AltModifier), key(Qt::Key_F2), key(Qt::Key_Escape), key(Qt::Key_Return)} << same;
    // The first press has Ctrl and no text, the other two carry text along with Ctrl, so looking
    // only for empty text would not be enough to refuse them.
    QTest::newRow("text with Ctrl held is not typed") << "abc" << 3 << Steps{control(Qt::Key_1, {}), key(Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, u"!"_s), key(Qt::Key_1, Qt::ControlModifier, u"1"_s)} << same;
    QTest::newRow("cut, copy and paste") << "hello world" << 11 << Steps{control(Qt::Key_Left, Qt::ShiftModifier), standard(QKS::Cut), home, standard(QKS::Paste), standard(QKS::Paste), undo, undo, shift(Qt::Key_End), key(Qt::Key_Insert, Qt::ControlModifier), clipboard(u"new"_s), key(Qt::Key_Insert, Qt::ShiftModifier)} << same;
    QTest::newRow("Delete at the end, Backspace at the start") << "ab" << 2 << Steps{del, home, backspace, undo} << same;
    QTest::newRow("Latin-1") << "" << 0 << Steps{typed(u"café naïve"_s), control(Qt::Key_Left), shift(Qt::Key_End), typed(u"ß"_s), backspace, undo} << same;
    QTest::newRow("CJK") << u"漢字かな"_s << 4 << Steps{left, shift(Qt::Key_Left), typed(u"仮名"_s), control(Qt::Key_Left), control(Qt::Key_Right), backspace} << same;
    QTest::newRow("CJK through the input method") << "" << 0 << Steps{compose(u"か"_s), compose(u"かん"_s), compose({}, u"漢"_s), compose(u"じ"_s), compose({}, u"字"_s), undo} << same;
    // The first commit replaces "bc" and gives "aXd" with the caret at 2. The "y" is only composed
    // and then given up, and the last commit replaces the "X", which gives "aZd".
    QTest::newRow("input method replacing before the caret") << "abcd" << 3 << Steps{compose({}, u"X"_s, -2, 2), compose(u"y"_s), compose({}, {}, 0, 0), compose({}, u"Z"_s, -1, 1)} << same;
    QTest::newRow("input method moving the caret and selecting") << "alpha beta" << 10 << Steps{imSelect(2, 0), imSelect(6, 4), imSelect(9, -3), compose(u"x"_s), compose({}, u"y"_s), imSelect(0, 0)} << same;
    QTest::newRow("input method over a selection") << "abcd" << 4 << Steps{shift(Qt::Key_Left), shift(Qt::Key_Left), compose(u"k"_s), compose({}, u"か"_s)} << same;
    QTest::newRow("emoji typed as X sends it") << "" << 0 << Steps{typed(u"\U0001F600{*}\U0001F600"_s)} << same;
    QTest::newRow("Greek, then an emoji") << "" << 0 << Steps{typed(u"αβ{*}\U0001F600"_s)} << same;
    // The text has ten UTF-16 units, with the joined sequence from 1 to 9. A caret that went by
    // code unit would stop at 2 on the second Right, inside a surrogate pair.
    QTest::newRow("an emoji ZWJ sequence") << u"a\U0001F469\u200D\U0001F469\u200D\U0001F467b"_s << 0 << Steps{right, right, left, del, undo, end, left, backspace, backspace} << same;
    QTest::newRow("flags and skin tones") << u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F44D\U0001F3FD"_s << 0 << Steps{right, right, right, shift(Qt::Key_Left), backspace, end, backspace, typed(u"\U0001F44B\U0001F3FF"_s)} << same;
    // Each letter with its mark is one caret stop, so two Rights go from 0 to 2 to 4, and Delete
    // then takes the "o".
    QTest::newRow("combining marks") << u"e\u0301a\u0308o"_s << 0 << Steps{right, right, del, end, backspace, shift(Qt::Key_Home), typed(u"u\u0308"_s)} << same;
    QTest::newRow("a zero-width non-joiner typed") << "" << 0 << Steps{typed(u"a\u200Cb"_s)} << same;
    QTest::newRow("joiner and direction marks typed") << "" << 0 << Steps{typed(u"x\u200Dy\u200E\u200Fz"_s), left, left, backspace} << same;
    // With key 0 the step goes through the typing loop, which makes the key code from the
    // character and keeps Ctrl and Shift on it.
    QTest::newRow("a joiner typed with Ctrl+Shift") << "ab" << 1 << Steps{key(Qt::Key(0), Qt::ControlModifier | Qt::ShiftModifier, u"\u200C"_s)} << same;
    QTest::newRow("Hebrew: the arrows go the way it reads") << hebrew << 9 << Steps{home, right, right, right, end, shift(Qt::Key_Left), shift(Qt::Key_Left), control(Qt::Key_Right), control(Qt::Key_Left)} << same;
    QTest::newRow("Hebrew typed") << "" << 0 << Steps{typed(u"שלום"_s), left, typed(u"א"_s), home, shift(Qt::Key_Left), end} << same;
    QTest::newRow("Arabic") << arabic << 13 << Steps{home, right, right, control(Qt::Key_Left), shift(Qt::Key_End), typed(u"ب"_s)} << same;
    QTest::newRow("mixed directions") << mixed << 0 << Steps{right, right, right, right, right, right, shift(Qt::Key_Right), shift(Qt::Key_Right), end, left, left, left, control(Qt::Key_Left), typed(u"ש"_s)} << same;
    QTest::newRow("Hebrew with digits") << u"מחיר 100 ש״ח"_s << 0 << Steps{end, left, left, left, left, left, typed(u"5"_s), home} << same;
    QTest::newRow("a Hebrew line begun in Latin") << "" << 0 << Steps{typed(u"ab שלום"_s), home, typed(u"ש"_s), home, del, del, del} << same;
    QTest::newRow("clicks place the caret") << "alpha beta gamma" << 0 << Steps{mouse(K::Click, 7), mouse(K::ShiftClick, 13), mouse(K::Click, 2), mouse(K::ShiftClick, 0)} << same;
    QTest::newRow("a double click selects a word") << "alpha beta  gamma" << 0 << Steps{mouse(K::DoubleClick, 2), mouse(K::DoubleClick, 7), mouse(K::DoubleClick, 16)} << same;
    QTest::newRow("a double click on a run of spaces") << "alpha beta  gamma" << 0 << Steps{mouse(K::DoubleClick, 10), mouse(K::DoubleClick, 11)} << same;
    QTest::newRow("a double click on punctuation") << "one...two" << 0 << Steps{mouse(K::DoubleClick, 4)} << same;
    QTest::newRow("a triple click selects all") << "one two" << 0 << Steps{mouse(K::TripleClick, 1)} << same;
    QTest::newRow("a drag selects") << "alpha beta gamma" << 0 << Steps{mouse(K::Drag, 2, 9), mouse(K::Drag, 12, 6)} << same;
    QTest::newRow("Shift+Right goes on from a double click") << "alpha beta" << 0 << Steps{mouse(K::DoubleClick, 1), shift(Qt::Key_Right), shift(Qt::Key_Right)} << same;
    QTest::newRow("a keyboard selection is the primary selection") << "alpha beta" << 10 << Steps{shift(Qt::Key_Left), shift(Qt::Key_Left), standard(QKS::SelectAll), right} << same;
    // Where the platform has a primary selection, the click at 3 is to give "abcXY def", although
    // the caret was at the end. Elsewhere both fields have nothing to paste.
    QTest::newRow("the middle button pastes the primary selection") << "abc def" << 7 << Steps{primary(u"XY"_s), mouse(K::MiddleClick, 3), undo} << same;
    QTest::newRow("the middle button, with line breaks") << "abc def" << 7 << Steps{primary(u"X\nY"_s), mouse(K::MiddleClick, 3)} << Difference::DropsLineBreaks;
    QTest::newRow("a paste with line breaks") << "ab" << 1 << Steps{clipboard(u"x\r\ny\nz"_s), standard(QKS::Paste)} << Difference::DropsLineBreaks;
    QTest::newRow("clicks in Hebrew") << hebrew << 0 << Steps{mouse(K::Click, 2), mouse(K::DoubleClick, 6), mouse(K::ShiftClick, 1)} << same;
    QTest::newRow("clicks in mixed directions") << mixed << 0 << Steps{mouse(K::Click, 6), mouse(K::Click, 12), mouse(K::DoubleClick, 5)} << same;
    // Position 4 is just before "two", so the drop gives "one new two", which undo takes back.
    QTest::newRow("dropped text") << "one two" << 0 << Steps{drop(4, u"new "_s), undo} << same;
    // The expected answers are the line edit's own, so keys such as Escape, F2 and Ctrl+S check
    // that the field claims no more than it does, and the others that it claims no less.
    QTest::newRow("claims the keys it edits with") << "abc" << 1 << Steps{claims(Qt::Key_Left), claims(Qt::Key_Right), claims(Qt::ShiftModifier | Qt::Key_Right), claims(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Left), claims(Qt::ControlModifier | Qt::Key_Right), claims(Qt::Key_Home), claims(Qt::ShiftModifier | Qt::Key_End), claims(Qt::ControlModifier | Qt::Key_A), claims(Qt::ControlModifier | Qt::Key_Z), claims(Qt::ControlModifier | Qt::Key_V), claims(Qt::Key_Backspace), claims(Qt::Key_Delete), claims(Qt::Key_A, u"a"_s), claims(Qt::Key_Escape), claims(Qt::Key_Return), claims(Qt::Key_F2), claims(Qt::ControlModifier | Qt::Key_S)} << same;
    // Rows with this difference expect a claim after every step, so they can hold nothing but
    // claims.
    QTest::newRow("claims the word deletions too") << "abc" << 1 << Steps{claims(Qt::ControlModifier | Qt::Key_Backspace), claims(Qt::ControlModifier | Qt::Key_Delete)} << Difference::ClaimsItsKeys;
    QTest::newRow("a longer text than is laid out at once") << words << 0 << Steps{end, typed(u"xy"_s), home, control(Qt::Key_Right), control(Qt::Key_Right), shift(Qt::Key_End), right, left, backspace} << same;
    QTest::newRow("a longer Hebrew text") << hebrewWords << 0 << Steps{end, typed(u"אב"_s), home, control(Qt::Key_Right), right, right, shift(Qt::Key_End), left, backspace, home, key(Qt::Key_Right), key(Qt::Key_Left)} << same;
    QTest::newRow("a longer Arabic text") << arabicWords << 2000 << Steps{right, right, shift(Qt::Key_Left), typed(u"ك"_s), home, end, control(Qt::Key_Right), left} << same;
    QTest::newRow("a megabyte of Hebrew") << hebrewMegabyte << 500'000 << Steps{right, shift(Qt::Key_Right), typed(u"א"_s), home, right, end, left, backspace, undo} << same;
    QTest::newRow("a longer text of mixed directions") << mixedWords << 100 << Steps{right, right, right, end, left, left, home, typed(u"ש"_s), end, typed(u"a"_s)} << same;
    QTest::newRow("a megabyte, at its start") << megabyte << 0 << inALongText << same;
    QTest::newRow("a megabyte, in its middle") << megabyte << 500'000 << inALongText << same;
    QTest::newRow("a megabyte, at its end") << megabyte << 1'000'000 << inALongText << same;
    // clang-format on
}

void TestFieldAgainstLineEdit::behavesAsALineEdit()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(Steps, steps);
    QFETCH(Difference, difference);

    // Positions left from an earlier row would otherwise stay behind the new ones.
    m_mouseX.clear();
    // The line edit has to run first: it is the reference, and its run creates the ruler and fills
    // m_mouseX, which the field's run reads.
    const std::vector<Snapshot> expected = runInWindow<QLineEdit>(text, caret, steps);
    cleanup();
    const std::vector<Snapshot> field = runInWindow<TextField>(text, caret, steps);
    cleanup();
    std::vector<Snapshot> control;
    // For rows that use the mouse this stays empty, and the comparison at the end then has no
    // steps to go through.
    if (!usesTheMouse(steps))
        control = runOnControl(text, caret, steps);
    // Catches a run that ended without its window. It also makes sure that every index used in the
    // comparison below exists in expected.
    QCOMPARE(expected.size(), steps.size());
    QCOMPARE(field.size(), steps.size());

    // A failed QVERIFY2 returns from this lambda only, so one call stops at its first difference,
    // while the call for the other field still runs.
    const auto compare = [&](const std::vector<Snapshot> &actual, const char *who, bool drawn) {
        for (size_t index = 0; index < actual.size(); ++index) {
            const Snapshot &a = actual[index];
            const Snapshot &e = expected[index];
            const QByteArray where =
                QByteArray(who) + " after step " + QByteArray::number(index + 1);
            // Once line breaks are dropped, positions, signals and drawing may all differ, so only
            // the text is compared. The texts of such rows must stay within DrawnWhole characters,
            // since a summary has no line breaks left to take out.
            if (difference == Difference::DropsLineBreaks) {
                QVERIFY2(a.text == SingleLineValidator::withoutLineBreaks(e.text), where);
                continue;
            }
            // A selected text together with a start of -1 marks the line edit's stray selection.
            // Only those steps are let off, and even then text and caret must agree; the row's
            // other steps get the full comparison.
            if (difference == Difference::NoStraySelection && e.selectionStart == -1
                && !e.selected.isEmpty()) {
                QVERIFY2(a.text == e.text && a.cursor == e.cursor && a.selectionStart == -1
                             && a.selected.isEmpty(),
                         where);
                continue;
            }
            QVERIFY2(a.text == e.text, where + ": " + a.text.toUtf8() + " / " + e.text.toUtf8());
            QVERIFY2(a.cursor == e.cursor, where + ": caret " + QByteArray::number(a.cursor) + " / "
                                               + QByteArray::number(e.cursor));
            QVERIFY2(a.selectionStart == e.selectionStart && a.selected == e.selected,
                     where + ": selection " + QByteArray::number(a.selectionStart) + " "
                         + a.selected.toUtf8() + " / " + QByteArray::number(e.selectionStart) + " "
                         + e.selected.toUtf8());
            QVERIFY2(a.undo == e.undo && a.redo == e.redo, where + ": undo/redo");
            // Compares the signals' order, number and arguments, so one sent twice or in another
            // order is a failure even when the end state is the same.
            QVERIFY2(a.sent == e.sent, where + ": " + a.sent.join(u", ").toUtf8() + " / "
                                           + e.sent.join(u", ").toUtf8());
            QVERIFY2(a.primary == e.primary,
                     where + ": primary " + a.primary.toUtf8() + " / " + e.primary.toUtf8());
            // The line edit's own answer is set aside here, because for these keys it is known to
            // differ.
            const bool claimed = difference == Difference::ClaimsItsKeys || e.claimed;
            QVERIFY2(a.claimed == claimed, where + ": shortcut override");
            // The null box stands for a text too long to be drawn for comparison, and drawn is
            // false for the control, which draws nothing.
            if (drawn && !e.caret.isNull()) {
                const bool inStretch = e.length > LaidOutWhole;
                // Only the horizontal place has any tolerance: none up to 1024 characters, one
                // pixel above. Size and vertical place of the box must agree exactly.
                const int apart = std::abs(a.caret.x() - e.caret.x());
                QVERIFY2(a.caret.size() == e.caret.size() && a.caret.y() == e.caret.y()
                             && apart <= (inStretch ? 1 : 0),
                         where + ": caret box " + QDebug::toString(a.caret).toUtf8() + " / "
                             + QDebug::toString(e.caret).toUtf8());
                // Saved before the check, which leaves the function when it fails. The names hold
                // only the step's number, so a later failure at the same step overwrites the
                // pictures.
                if (a.pixels != e.pixels) {
                    a.pixels.save(QDir::temp().filePath(u"field-%1.png"_s.arg(index + 1)));
                    e.pixels.save(QDir::temp().filePath(u"line-edit-%1.png"_s.arg(index + 1)));
                }
                QVERIFY2(a.pixels == e.pixels, where + ": pixels");
            }
        }
    };
    compare(field, "the field", true);
    compare(control, "the control", false);
}

// The class with Q_OBJECT is declared in a source file, so the code moc generates for it has to be
// included here, after the declaration.
QTEST_MAIN(TestFieldAgainstLineEdit)
#include "tst_field_against_line_edit.moc"
