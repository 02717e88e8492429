// What a key typed into a field holding a long text costs in the real window (offscreen), from
// one fresh process:
//   field_typing CHARACTERS start|middle|end [FIELD]
// The template field (or the field of that name; of a combo box, its editor) gets CHARACTERS
// characters of web addresses, the caret is put at the start, in the middle or at the end, and
// letters are typed there; each is timed from the key event until the field has repainted. Prints
// one line, "key_ms MEDIAN SLOWEST" over the keys typed (the first key is typed before, untimed).
#include "window/main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

int fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

void typeLetter(QWidget *field)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(field, &release);
    field->repaint();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4)
        return fail("usage: field_typing CHARACTERS start|middle|end [FIELD]");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale::c());
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    const qsizetype characters = QByteArray(argv[1]).toLongLong();
    const std::string_view where = argv[2];

    MainWindow window;
    window.show();
    QCoreApplication::processEvents();
    // Found by name and driven through its properties, whatever kind of field it is.
    auto *field =
        window.findChild<QWidget *>(QString::fromLatin1(argc == 4 ? argv[3] : "txtSource"));
    if (auto *dropDown = qobject_cast<QComboBox *>(field))
        field = dropDown->lineEdit();
    if (!field)
        return fail("no such field");
    const QString piece = QStringLiteral("http://www.example.com/photos/img{*}.jpg ");
    field->setProperty("text", piece.repeated(int(characters / piece.size() + 1)).left(characters));
    const int caret = where == "start"    ? 0
                      : where == "middle" ? int(characters / 2)
                                          : int(characters);
    field->setFocus();
    field->setProperty("cursorPosition", caret);
    QCoreApplication::processEvents();
    typeLetter(field);

    constexpr int Keys = 15;
    std::vector<double> taken;
    for (int i = 0; i < Keys; ++i) {
        QElapsedTimer clock;
        clock.start();
        typeLetter(field);
        taken.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    if (field->property("text").toString().size() != characters + Keys + 1)
        return fail("the keys did not all reach the field");
    if (field->property("cursorPosition").toInt() != caret + Keys + 1)
        return fail("the caret did not follow the typing");
    std::sort(taken.begin(), taken.end());
    std::printf("key_ms %.3f %.3f\n", taken[taken.size() / 2], taken.back());
    return 0;
}
