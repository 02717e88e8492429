// The text field drawn beside Qt's line edit, each in the same state and size: under each style
// and palette the program meets, the frame, its colours, the focus ring, the text, the selection
// and the caret are the same pixels. Run also under the GTK platform theme with its dark theme
// (PIMBRAKE_DARK_PLATFORM=1 says the run must find a dark palette there).

#include "window/text_field.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A dark palette of the kind a user sets on a light desktop, or a dark theme brings.
QPalette darkPalette()
{
    QPalette dark;
    const QColor window(53, 53, 53);
    const QColor base(35, 35, 35);
    const QColor text(230, 230, 230);
    const QColor disabledText(127, 127, 127);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::PlaceholderText, disabledText);
    dark.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    dark.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    dark.setColor(QPalette::Disabled, QPalette::Base, window);
    return dark;
}

enum class State { Empty, Text, Selected, Disabled };

// The two side by side in one window, which has the focus.
struct Pair
{
    QWidget window;
    QLineEdit *lineEdit = new QLineEdit(&window);
    TextField *field = new TextField({}, &window);
};

} // namespace

Q_DECLARE_METATYPE(State)

class FieldLooks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void looksAsLineEdit_data();
    void looksAsLineEdit();
};

void FieldLooks::initTestCase()
{
    // A caret that does not blink is drawn in every picture.
    QApplication::setCursorFlashTime(0);
    if (qEnvironmentVariableIntValue("PIMBRAKE_DARK_PLATFORM") == 1)
        QVERIFY2(QApplication::palette().color(QPalette::Window).lightness() < 100,
                 "the platform theme gave no dark palette");
}

void FieldLooks::looksAsLineEdit_data()
{
    QTest::addColumn<QString>("styleName"); // empty: the platform's
    QTest::addColumn<bool>("dark");
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("focused");

    // clang-format off
    const QList<std::pair<const char *, QString>> styles = {
        {"platform", QString()}, {"Fusion", u"Fusion"_s}, {"Windows", u"Windows"_s}};
    const QList<std::pair<const char *, State>> states = {
        {"empty", State::Empty}, {"text", State::Text}, {"selected", State::Selected},
        {"disabled", State::Disabled}};
    // clang-format on
    for (const auto &[styleTag, styleName] : styles) {
        for (const bool dark : {false, true}) {
            for (const auto &[stateTag, state] : states) {
                for (const bool focused : {false, true}) {
                    if (state == State::Disabled && focused)
                        continue; // a disabled field takes no focus
                    QTest::addRow("%s%s, %s%s", styleTag, dark ? ", dark" : "", stateTag,
                                  focused ? ", focused" : "")
                        << styleName << dark << state << focused;
                }
            }
        }
    }
}

void FieldLooks::looksAsLineEdit()
{
    QFETCH(QString, styleName);
    QFETCH(bool, dark);
    QFETCH(State, state);
    QFETCH(bool, focused);

    Pair pair;
    std::unique_ptr<QStyle> style;
    if (!styleName.isEmpty()) {
        style.reset(QStyleFactory::create(styleName));
        QVERIFY(style);
        pair.lineEdit->setStyle(style.get());
        pair.field->setStyle(style.get());
    }
    if (dark)
        pair.window.setPalette(darkPalette());
    const QSize size(220, pair.lineEdit->sizeHint().height());
    pair.lineEdit->setGeometry(QRect(QPoint(10, 10), size));
    pair.field->setGeometry(QRect(QPoint(10, 20 + size.height()), size));
    pair.window.resize(size.width() + 20, 2 * size.height() + 30);
    for (QWidget *widget :
         {static_cast<QWidget *>(pair.lineEdit), static_cast<QWidget *>(pair.field)}) {
        widget->setEnabled(state != State::Disabled);
    }
    if (state != State::Empty) {
        pair.lineEdit->setText(u"img{*}.jpg"_s);
        pair.field->setText(u"img{*}.jpg"_s);
    }
    pair.window.show();
    pair.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&pair.window));

    // Each is drawn while it has the focus or while neither has it, its caret at the end or
    // its text selected from the start.
    const auto picture = [&](QWidget *widget, auto select) {
        if (focused) {
            widget->setFocus(Qt::OtherFocusReason);
            if (!QTest::qWaitFor([&] { return widget->hasFocus(); }))
                return QImage();
        } else {
            pair.window.setFocus(Qt::OtherFocusReason);
        }
        if (state == State::Selected)
            select();
        return widget->grab().toImage();
    };
    const QImage lineEditPicture =
        picture(pair.lineEdit, [&] { pair.lineEdit->setSelection(0, 6); });
    const QImage fieldPicture = picture(pair.field, [&] { pair.field->setSelection(0, 6); });
    QVERIFY(!lineEditPicture.isNull() && !fieldPicture.isNull());

    if (fieldPicture != lineEditPicture) {
        const QString folder = QDir::temp().filePath(u"pimbrake-field-looks"_s);
        QDir().mkpath(folder);
        const QString name = QString::fromLatin1(QTest::currentDataTag())
                                 .replace(QRegularExpression(u"[^A-Za-z]+"_s), u"-"_s);
        lineEditPicture.save(QDir(folder).filePath(name + u"-line-edit.png"_s));
        fieldPicture.save(QDir(folder).filePath(name + u"-field.png"_s));
        QFAIL(qPrintable(u"the field is drawn otherwise than the line edit: see %1/%2-*.png"_s.arg(
            folder, name)));
    }
}

QTEST_MAIN(FieldLooks)
#include "tst_field_looks.moc"
