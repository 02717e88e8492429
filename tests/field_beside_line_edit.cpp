// A window with Qt's line edit above a TextField of the same font and size, each named for
// screen readers, for the tests that read both through the accessibility bus and compare them.
//   field_beside_line_edit [WIDTH]

#include "window/text_field.h"

#include <QApplication>
#include <QLineEdit>

#include <limits>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const int width = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 320;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Field beside line edit"));
    auto *lineEdit = new QLineEdit(&window);
    lineEdit->setAccessibleName(QStringLiteral("line edit"));
    // As long a text as the field holds (a line edit cuts it at 32767 characters).
    lineEdit->setMaxLength(std::numeric_limits<int>::max());
    auto *field = new TextField({}, &window);
    field->setAccessibleName(QStringLiteral("text field"));
    const QSize size(width, lineEdit->sizeHint().height());
    lineEdit->setGeometry(QRect(QPoint(10, 10), size));
    field->setGeometry(QRect(QPoint(10, 20 + size.height()), size));
    window.resize(width + 20, 30 + 2 * size.height());
    window.show();
    return QApplication::exec();
}
