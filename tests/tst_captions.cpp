#include "window/caption_button.h"
#include "window/main_window.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <memory>

// Run once for each screen setting (CTest gives each its environment): the default 96 dpi,
// QT_SCALE_FACTOR=2, and QT_FONT_DPI=144 without scaling, where the fonts outgrow the layout.
class TestCaptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_window.reset(); }

    void everyCaptionFitsItsControl();
    void captionsKeepAReadableSize();
    void captionsOfAGroupShareOneSize_data();
    void captionsOfAGroupShareOneSize();

private:
    QWidget *control(const char *name) const
    {
        auto *found = m_window->findChild<QWidget *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    std::unique_ptr<MainWindow> m_window;
};

void TestCaptions::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    qInfo("style %s, font %s %g pt at %g dpi, scaled by %g",
          qPrintable(QApplication::style()->name()),
          qPrintable(QFontInfo(QApplication::font()).family()), QApplication::font().pointSizeF(),
          QGuiApplication::primaryScreen()->logicalDotsPerInch(),
          QGuiApplication::primaryScreen()->devicePixelRatio());
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

namespace {

QString captionOf(const QWidget *control)
{
    if (const auto *label = qobject_cast<const QLabel *>(control))
        return label->text();
    if (const auto *button = qobject_cast<const QPushButton *>(control))
        return button->text();
    return static_cast<const QGroupBox *>(control)->title();
}

// Where the control draws its caption without cutting it.
QSize roomOf(QWidget *control)
{
    if (auto *button = qobject_cast<QPushButton *>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.features |= QStyleOptionButton::AutoDefaultButton;
        // A button that draws its caption on its face has all of it inside its frame.
        const auto *captionButton = qobject_cast<CaptionButton *>(button);
        if (captionButton && captionButton->captionOnFace()) {
            const int frame =
                button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
            return button->size() - QSize(2 * frame, 2 * frame);
        }
        return button->style()
            ->subElementRect(QStyle::SE_PushButtonContents, &option, button)
            .size();
    }
    QSize room = control->contentsRect().size();
    if (qobject_cast<QLabel *>(control)) {
        // A field beside the label covers what reaches under it.
        for (QWidget *field :
             control->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (field != control && !qobject_cast<QLabel *>(field)
                && field->geometry().intersects(control->geometry()) && field->x() > control->x())
                room.setWidth(std::min(room.width(), field->x() - control->x()));
        }
    }
    return room;
}

// Why the caption does not fit in that font, or nothing.
QString misfit(QWidget *control, const QFont &font)
{
    const QFontMetrics metrics(font);
    const QString text = captionOf(control);
    const QSize room = roomOf(control);
    const QSize needed(metrics.horizontalAdvance(text), metrics.height());
    if (needed.width() <= room.width() && needed.height() <= room.height())
        return {};
    return QStringLiteral("%1 \"%2\" needs %3x%4 px, has %5x%6")
        .arg(control->objectName(), text)
        .arg(needed.width())
        .arg(needed.height())
        .arg(room.width())
        .arg(room.height());
}

} // namespace

void TestCaptions::everyCaptionFitsItsControl()
{
    QList<QWidget *> controls;
    for (QWidget *control : m_window->findChildren<QWidget *>()) {
        if (qobject_cast<QLabel *>(control) || qobject_cast<QPushButton *>(control)
            || qobject_cast<QGroupBox *>(control))
            controls.append(control);
    }
    QCOMPARE(controls.size(), 6 + 5 + 1);
    for (QWidget *control : std::as_const(controls)) {
        const QString why = misfit(control, control->font());
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
}

void TestCaptions::captionsKeepAReadableSize()
{
    // Where the fonts are larger than the layout was made for, they must shrink to fit.
    if (qEnvironmentVariableIsSet("QT_FONT_DPI"))
        QSKIP("fonts larger than the layout's");
    // One step of the usual sizes (8, 9, 10 pt) below the window's font at most.
    constexpr qreal OneStep = 1.0;
    const qreal normal = QApplication::font().pointSizeF();
    QStringList tooSmall;
    for (QWidget *control : m_window->findChildren<QWidget *>()) {
        if (!qobject_cast<QLabel *>(control) && !qobject_cast<QPushButton *>(control)
            && !qobject_cast<QGroupBox *>(control))
            continue;
        // At most condensed (a stretch of 75%), where a font says one; no stretch is the normal.
        const QFont font = control->font();
        const int stretch = font.stretch() == QFont::AnyStretch ? 100 : font.stretch();
        if (font.pointSizeF() < normal - OneStep || stretch < QFont::Condensed)
            tooSmall << QStringLiteral("%1 \"%2\" at %3 pt, %4% wide")
                            .arg(control->objectName(), captionOf(control))
                            .arg(font.pointSizeF())
                            .arg(stretch);
    }
    QStringList sizes;
    for (const char *name : {"cmdAdd", "lblCaper(0)", "cmdContinue"})
        sizes << QStringLiteral("%1 %2 pt %3%")
                     .arg(QString::fromLatin1(name))
                     .arg(control(name)->font().pointSizeF())
                     .arg(control(name)->font().stretch());
    qInfo("%s", qPrintable(sizes.join(", ")));
    QVERIFY2(tooSmall.isEmpty(),
             qPrintable(QStringLiteral("window font %1 pt: ").arg(normal) + tooSmall.join(", ")));
}

void TestCaptions::captionsOfAGroupShareOneSize_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::newRow("labels of the rule")
        << QStringList{"lblCaper(0)", "lblCaper(1)", "lblCaper(2)", "lblCaper(3)", "lblCaper(4)"};
    QTest::newRow("buttons of the bottom row")
        << QStringList{"cmdContinue", "cmdExport", "Command1"};
}

void TestCaptions::captionsOfAGroupShareOneSize()
{
    QFETCH(QStringList, names);

    const qreal size = control(qPrintable(names.front()))->font().pointSizeF();
    for (const QString &name : std::as_const(names))
        QCOMPARE(control(qPrintable(name))->font().pointSizeF(), size);
    // The largest size at which all fit: the default, or one a quarter point larger than it is
    // too large for one of them.
    if (size == QApplication::font().pointSizeF())
        return;
    QVERIFY(size < QApplication::font().pointSizeF());
    bool oneTooLarge = false;
    for (const QString &name : std::as_const(names)) {
        QWidget *widget = control(qPrintable(name));
        QFont larger = widget->font();
        larger.setPointSizeF(size + 0.25);
        oneTooLarge = oneTooLarge || !misfit(widget, larger).isEmpty();
    }
    QVERIFY(oneTooLarge);
}

QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
