#include "message_catcher.h"

#include "child_process.h"
#include "system_text.h"

#include "core/available_memory.h"
#include "export/results_export.h"
#include "window/entry_list_view.h"
#include "window/main_window.h"
#include "window/text_field.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <functional>
#include <memory>

#if defined(Q_OS_UNIX)
#    include <sys/resource.h>
#endif

using namespace Qt::StringLiterals;

using Phase = ExpansionModel::Phase;

namespace {

// Calls action once, as the first progress dialog is shown.
class ShowWatch : public QObject
{
public:
    explicit ShowWatch(std::function<void(QProgressDialog *)> action) : m_action(std::move(action))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QProgressDialog *>(watched);
        if (dialog && event->type() == QEvent::Show && m_action) {
            qApp->removeEventFilter(this);
            std::exchange(m_action, {})(dialog);
        }
        return false;
    }

private:
    std::function<void(QProgressDialog *)> m_action;
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startsWithItsInitialState();
    void placesControlsInTwips_data();
    void placesControlsInTwips();
    void tabOrderFollowsTheTable();
    void showsTheProgramsIcon();
    void fieldsHaveNamesAndTips();
    void typicalUseChainsTwoRules();
    void addKeepsTheTemplateText();
    void applyWithEmptyBuffer();
    void digitCountRewritesThePattern();
    void pickingAnItemRewritesThePattern();
    void handTypedPatternIsUsedUntilTheNextPick();
    void refusedRuleShowsWhyAndChangesNothing_data();
    void refusedRuleShowsWhyAndChangesNothing();
    void enterAndSpacePressTheFocusedButton_data();
    void enterAndSpacePressTheFocusedButton();
    void listsShowTheModelsLists();
    void listsTellTheirCount();
    void contextMenuCopies_data();
    void contextMenuCopies();
    void copyAllRefusesWhatNoClipboardTakes();
    void emptyListShowsItsFocus();
    void exportWritesTheResultsAndConfirms();
    void failedExportSaysWhy();
    void exportNotesReplacedCharacters_data();
    void exportNotesReplacedCharacters();
    void refusedExportOffersTheDocumentsFolder_data();
    void refusedExportOffersTheDocumentsFolder();
    void cancelledRuleChangesNothing();
    void cancelledExportKeepsTheEarlierFile();
    void billionResultsShowAtOnce();
    void noCommandStartsWhileWorkRuns_data();
    void noCommandStartsWhileWorkRuns();
    void closingDuringWorkCancelsIt_data();
    void closingDuringWorkCancelsIt();
    void fieldsKeepLongPastedText();
    void fieldsDropLineBreaks_data();
    void fieldsDropLineBreaks();
    void survivesAnAddressSpaceLimit();

private:
    void cancelProgressOnceShown();
    void whenProgressShows(const std::function<void(QProgressDialog *)> &action);
    void pressByAccessibility(QPushButton *pressed);
    QByteArray exportFileBytes() const;
    static QStringList exportFiles();
    void addTemplateAndApply(const QString &text, const QString &to);
    void writeEarlierExport() const;
    static void longWorkRows();
    void prepareLongWork(const QString &work);
    template<typename T>
    T *control(const char *name) const
    {
        T *found = m_window->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    TextField *field(const char *name) const { return control<TextField>(name); }
    QPushButton *button(const char *name) const { return control<QPushButton>(name); }
    QComboBox *digits() const { return control<QComboBox>("Combo1"); }
    void setField(const char *name, const QString &text) const { field(name)->setText(text); }
    QStringList listTexts(const char *name) const;
    void pickDigitCount(int item) const;

    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<MessageCatcher> m_messages;
    std::unique_ptr<ShowWatch> m_progressWatch;
    QTemporaryDir m_home;
};

void TestMainWindow::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
#if defined(Q_OS_WIN)
    QFile::remove(exportFilePath()); // C:\A.txt is shared with the other tests
#endif
}

void TestMainWindow::cleanupTestCase()
{
#if defined(Q_OS_WIN)
    QFile::remove(exportFilePath());
#endif
}

void TestMainWindow::init()
{
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_messages = std::make_unique<MessageCatcher>();
}

void TestMainWindow::cleanup()
{
    m_progressWatch.reset();
    m_messages.reset();
    m_window.reset();
}

QStringList TestMainWindow::listTexts(const char *name) const
{
    const QAbstractItemModel *model = control<QListView>(name)->model();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, 0).data().toString());
    return texts;
}

// Picks an item from the open list of Combo1, as a user does.
void TestMainWindow::pickDigitCount(int item) const
{
    QComboBox *combo = digits();
    combo->showPopup();
    QAbstractItemView *popup = combo->view();
    QTRY_VERIFY(popup->isVisible());
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {},
                      popup->visualRect(popup->model()->index(item, 0)).center());
    QTRY_VERIFY(!popup->isVisible());
}

void TestMainWindow::startsWithItsInitialState()
{
    QCOMPARE(m_window->objectName(), "frmMain");
    QCOMPARE(m_window->windowTitle(), "Ostrelle");
    QCOMPARE(m_window->size(), QSize(659, 608));
    QCOMPARE(m_window->minimumSize(), m_window->maximumSize());
    QVERIFY(m_window->windowFlags().testFlag(Qt::Tool));
    QVERIFY(!m_window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!m_window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    QCOMPARE(control<QGroupBox>("Frame1")->title(), "First Match to \"{*}\"");
    QCOMPARE(digits()->currentText(), "0");
    QCOMPARE(digits()->count(), 4);
    QCOMPARE(digits()->itemText(3), "3");
    QCOMPARE(field("txtMin")->text(), "0");
    QCOMPARE(field("txtMax")->text(), "100");
    QCOMPARE(field("txtFormat")->text(), "");
    QCOMPARE(field("txtSource")->text().count(u"{*}"), 2);
    QCOMPARE(button("cmdRule")->text(), "Apply the change rule!");
    QVERIFY(button("cmdRule")->isEnabled());
    QVERIFY(!button("cmdContinue")->isEnabled());
    QVERIFY(button("cmdExport")->isEnabled());
    QCOMPARE(QApplication::focusWidget(), button("Command1"));
    QVERIFY(listTexts("lstBuff").isEmpty());
    QVERIFY(listTexts("lstLastLay").isEmpty());
    QVERIFY(!control<QLabel>("lblCaper(5)")->text().isEmpty());
}

void TestMainWindow::placesControlsInTwips_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry"); // pixels at 96 dpi, relative to the parent

    QTest::newRow("txtSource") << "txtSource" << QRect(8, 8, 577, 19);
    QTest::newRow("lstBuff") << "lstBuff" << QRect(8, 32, 633, 173);
    QTest::newRow("txtMin in Frame1") << "txtMin" << QRect(280, 32, 81, 19);
    QTest::newRow("Combo1 in Frame1") << "Combo1" << QRect(432, 32, 89, 21);
    QTest::newRow("Command1") << "Command1" << QRect(152, 576, 49, 25);
}

void TestMainWindow::placesControlsInTwips()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);

    QCOMPARE(control<QWidget>(qPrintable(name))->geometry(), geometry);
}

void TestMainWindow::tabOrderFollowsTheTable()
{
    const QStringList expected{"Command1", "cmdExport", "lstLastLay", "cmdRule", "lstBuff",
                               "txtPro",   "txtPre",    "txtFormat",  "Combo1",  "txtMax",
                               "txtMin",   "cmdAdd",    "txtSource",  "Command1"};
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        // The drop-down's own line edit stands for it.
        if (focused->parentWidget() == digits())
            focused = digits();
        visited.append(focused->objectName());
    }
    QCOMPARE(visited, expected);
}

void TestMainWindow::showsTheProgramsIcon()
{
    // No icon theme here has it: the one built into the program stands in, drawn at each size.
    const QIcon icon = m_window->windowIcon();
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    const QImage image = icon.pixmap(QSize(32, 32)).toImage();
    QCOMPARE(image.size(), QSize(32, 32));
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0); // the rounded corner
    QCOMPARE(image.pixelColor(16, 4).name(), "#2b5f9e"); // the sheet, above its first line
    // The progress dialogs and message boxes take it too.
    QMessageBox box(m_window.get());
    QCOMPARE(box.windowIcon().cacheKey(), icon.cacheKey());
}

void TestMainWindow::fieldsHaveNamesAndTips()
{
    const std::pair<const char *, const char *> fields[]{
        {"txtPre", "Prefix"},      {"txtMin", "From"},    {"Combo1", "WildCard"},
        {"txtPro", "Suffix"},      {"txtMax", "To"},      {"txtFormat", "Pattern"},
        {"txtSource", "Template"}, {"lstBuff", "Buffer"}, {"lstLastLay", "Results"}};
    for (const auto &[name, accessibleName] : fields) {
        QCOMPARE(control<QWidget>(name)->accessibleName(), accessibleName);
        QVERIFY(!control<QWidget>(name)->toolTip().isEmpty());
    }
    QVERIFY(field("txtMax")->toolTip().contains("stops before"));
    QVERIFY(field("txtFormat")->toolTip().contains("#,##0"));
}

void TestMainWindow::typicalUseChainsTwoRules()
{
    setField("txtSource", "http://a{*}.example.com/img{*}.jpg");
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    pickDigitCount(2);
    QCOMPARE(field("txtFormat")->text(), "00");

    QTest::mouseClick(button("cmdRule"), Qt::LeftButton);
    QStringList results = listTexts("lstLastLay");
    QCOMPARE(results.size(), 100);
    QCOMPARE(results.first(), "http://a00.example.com/img{*}.jpg");
    QCOMPARE(results.last(), "http://a99.example.com/img{*}.jpg");
    QVERIFY(listTexts("lstBuff").isEmpty());
    QVERIFY(button("cmdContinue")->isEnabled());
    QVERIFY(!button("cmdRule")->isEnabled());

    QTest::mouseClick(button("cmdContinue"), Qt::LeftButton);
    QCOMPARE(listTexts("lstBuff"), results);
    QVERIFY(listTexts("lstLastLay").isEmpty());
    QVERIFY(!button("cmdContinue")->isEnabled());
    QVERIFY(button("cmdRule")->isEnabled());

    setField("txtMin", "1");
    setField("txtMax", "4");
    QTest::mouseClick(button("cmdRule"), Qt::LeftButton);
    QStringList expected;
    for (int host = 0; host < 100; ++host) {
        for (int image = 1; image < 4; ++image)
            expected.append(QStringLiteral("http://a%1.example.com/img0%2.jpg")
                                .arg(host, 2, 10, QLatin1Char('0'))
                                .arg(image));
    }
    QCOMPARE(listTexts("lstLastLay"), expected);
    QVERIFY(m_messages->messages().empty());
}

void TestMainWindow::addKeepsTheTemplateText()
{
    setField("txtSource", "");
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    setField("txtSource", "t{*}");
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    QCOMPARE(listTexts("lstBuff"), QStringList({"", "t{*}", "t{*}"}));
    QCOMPARE(field("txtSource")->text(), "t{*}");
}

void TestMainWindow::applyWithEmptyBuffer()
{
    setField("txtMin", "not read");
    QTest::mouseClick(button("cmdRule"), Qt::LeftButton);
    QCOMPARE(m_window->expansionModel().phase(), Phase::ResultsPending);
    QVERIFY(button("cmdContinue")->isEnabled());
    QVERIFY(listTexts("lstLastLay").isEmpty());
    QVERIFY(m_messages->messages().empty());
}

void TestMainWindow::digitCountRewritesThePattern()
{
    QLineEdit *typed = digits()->lineEdit();
    typed->clear();
    QCOMPARE(field("txtFormat")->text(), ""); // an empty count is no number: the pattern stays
    QTest::keyClicks(typed, "1");
    QCOMPARE(field("txtFormat")->text(), "0");
    QTest::keyClicks(typed, "2");
    QCOMPARE(field("txtFormat")->text(), QString(12, u'0'));
    QTest::keyClicks(typed, "x");
    QCOMPARE(field("txtFormat")->text(), QString(12, u'0'));
    typed->clear();
    QTest::keyClicks(typed, "255");
    QCOMPARE(field("txtFormat")->text(), QString(255, u'0'));
    QTest::keyClicks(typed, "0"); // 2550 is too many: the pattern stays
    QCOMPARE(field("txtFormat")->text(), QString(255, u'0'));
    QVERIFY(m_messages->messages().empty());
}

void TestMainWindow::pickingAnItemRewritesThePattern()
{
    pickDigitCount(3);
    QCOMPARE(field("txtFormat")->text(), "000");
    // Picking the item shown already rewrites a pattern typed by hand.
    setField("txtFormat", "typed");
    pickDigitCount(3);
    QCOMPARE(field("txtFormat")->text(), "000");
    pickDigitCount(0);
    QCOMPARE(field("txtFormat")->text(), "");
}

void TestMainWindow::handTypedPatternIsUsedUntilTheNextPick()
{
    setField("txtSource", "n{*}");
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    setField("txtMax", "3");
    field("txtFormat")->clear();
    QTest::keyClicks(field("txtFormat"), "#.0");
    QTest::mouseClick(button("cmdRule"), Qt::LeftButton);
    QCOMPARE(listTexts("lstLastLay"), QStringList({"n.0", "n1.0", "n2.0"}));

    QTest::mouseClick(button("cmdContinue"), Qt::LeftButton);
    pickDigitCount(1);
    QCOMPARE(field("txtFormat")->text(), "0");
}

void TestMainWindow::refusedRuleShowsWhyAndChangesNothing_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("explanation");

    QTest::newRow("From not a number") << "abc"
                                       << "100"
                                       << "\"From :\" is not a number";
    QTest::newRow("To not a number") << "0"
                                     << ""
                                     << "\"To :\" is not a number";
    QTest::newRow("From above To") << "10"
                                   << "5"
                                   << "greater than \"To :\"";
    QTest::newRow("To missed") << "0"
                               << "2.5"
                               << "in steps of 1";
    QTest::newRow("too large") << "1e17"
                               << "1.00000000000001e17"
                               << "too large";
    QTest::newRow("To too large") << "0"
                                  << "1e20"
                                  << "\"To :\" is too large";
    QTest::newRow("too many") << "0"
                              << "2147483648"
                              << "would make 2147483648 entries, more than the 2147483647 a list";
}

void TestMainWindow::refusedRuleShowsWhyAndChangesNothing()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, explanation);

    setField("txtSource", "k{*}");
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    setField("txtMin", from);
    setField("txtMax", to);
    field("txtFormat")->setText("00");
    QTest::mouseClick(button("cmdRule"), Qt::LeftButton);

    QCOMPARE(m_messages->messages().size(), 1u);
    const MessageCatcher::Message &message = m_messages->messages().front();
    QCOMPARE(message.title, "Pimbrake");
    QVERIFY2(message.text.contains(explanation), qPrintable(message.text));
    QCOMPARE(message.icon, QMessageBox::Warning);
    QCOMPARE(listTexts("lstBuff"), QStringList{"k{*}"});
    QVERIFY(listTexts("lstLastLay").isEmpty());
    QVERIFY(button("cmdRule")->isEnabled());
    QVERIFY(!button("cmdContinue")->isEnabled());
    QCOMPARE(field("txtMin")->text(), from);
    QCOMPARE(field("txtMax")->text(), to);
    QCOMPARE(field("txtFormat")->text(), "00");
}

void TestMainWindow::enterAndSpacePressTheFocusedButton_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void TestMainWindow::enterAndSpacePressTheFocusedButton()
{
    QFETCH(int, key);

    button("cmdAdd")->setFocus();
    QTest::keyClick(button("cmdAdd"), Qt::Key(key));
    QCOMPARE(listTexts("lstBuff").size(), 1);

    // In a text field the key presses nothing.
    field("txtMax")->setFocus();
    QTest::keyClick(field("txtMax"), Qt::Key(key));
    QCOMPARE(listTexts("lstBuff").size(), 1);
    QVERIFY(listTexts("lstLastLay").isEmpty());

    // Right after start "Exit" has the focus; the key ends the program.
    button("Command1")->setFocus();
    QTest::keyClick(button("Command1"), Qt::Key(key));
    QVERIFY(!m_window->isVisible());
}

void TestMainWindow::listsShowTheModelsLists()
{
    auto *buffer = control<QListView>("lstBuff");
    QVERIFY(buffer->uniformItemSizes());
    setField("txtSource", "{*}{*}");
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    setField("txtMax", "1000");
    QTest::mouseClick(button("cmdRule"), Qt::LeftButton);
    QTest::mouseClick(button("cmdContinue"), Qt::LeftButton);
    setField("txtMax", "2500");
    QTest::mouseClick(button("cmdRule"), Qt::LeftButton);

    // 2,500,000 rows: laid out in batches, after which the view scrolls to the very end.
    auto *results = control<QListView>("lstLastLay");
    constexpr int Rows = 2500000;
    QCOMPARE(results->model()->rowCount(), Rows);
    QCOMPARE(m_window->expansionModel().results().count(), Rows);
    QCOMPARE(results->model()->index(Rows - 1, 0).data().toString(), "9992499");
    const QPoint bottom(5, results->viewport()->height() - 5);
    QTRY_VERIFY_WITH_TIMEOUT(
        (results->scrollToBottom(), results->indexAt(bottom).row() == Rows - 1), 20000);
}

void TestMainWindow::listsTellTheirCount()
{
    auto *buffer = control<QListView>("lstBuff");
    auto *results = control<QListView>("lstLastLay");
    QCOMPARE(buffer->accessibleDescription(), "The buffer is empty");
    QCOMPARE(results->accessibleDescription(), "No results");
    setField("txtSource", "t{*}");
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    QCOMPARE(buffer->accessibleDescription(), "1 template in the buffer");
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    QCOMPARE(buffer->accessibleDescription(), "2 templates in the buffer");
    setField("txtMax", "3");
    QTest::mouseClick(button("cmdRule"), Qt::LeftButton);
    QCOMPARE(buffer->accessibleDescription(), "The buffer is empty");
    QCOMPARE(results->accessibleDescription(), "6 results");
    QTest::mouseClick(button("cmdContinue"), Qt::LeftButton);
    QCOMPARE(buffer->accessibleDescription(), "6 templates in the buffer");
    QCOMPARE(results->accessibleDescription(), "No results");
    // The screen reader reads the list's description.
    QCOMPARE(QAccessible::queryAccessibleInterface(buffer)->text(QAccessible::Description),
             "6 templates in the buffer");

    // Over a row the tip is its entry; below the rows, the list's count and what it is.
    const auto tipAt = [buffer](QPoint point) {
        QHelpEvent help(QEvent::ToolTip, point, buffer->viewport()->mapToGlobal(point));
        QApplication::sendEvent(buffer->viewport(), &help);
        return QToolTip::text();
    };
    const QRect firstRow = buffer->visualRect(buffer->model()->index(0, 0));
    QTRY_COMPARE(tipAt(firstRow.center()), "t0");
    QTRY_COMPARE(tipAt(QPoint(5, buffer->viewport()->height() - 5)),
                 "6 templates in the buffer\nTemplates waiting for the next rule");
    QToolTip::hideText();
}

void TestMainWindow::contextMenuCopies_data()
{
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("copied");

    QTest::newRow("right click, Copy") << "right click"
                                       << "Copy"
                                       << "r1";
    QTest::newRow("right click, Copy All") << "right click"
                                           << "Copy All"
                                           << "r0\nr1\nr2\n";
    QTest::newRow("menu key, Copy All") << "menu key"
                                        << "Copy All"
                                        << "r0\nr1\nr2\n";
    QTest::newRow("Shift+F10, Copy") << "Shift+F10"
                                     << "Copy"
                                     << "r1";
}

void TestMainWindow::contextMenuCopies()
{
    QFETCH(QString, opening);
    QFETCH(QString, action);
    QFETCH(QString, copied);

    setField("txtFormat", "0");
    addTemplateAndApply("r{*}", "3");
    auto *results = control<QListView>("lstLastLay");
    QGuiApplication::clipboard()->setText("before");
    const QPoint second = results->visualRect(results->model()->index(1, 0)).center();
    if (opening == "right click") {
        // A right click selects the row, then asks for the menu there.
        QTest::mousePress(results->viewport(), Qt::RightButton, {}, second);
        QTest::mouseRelease(results->viewport(), Qt::RightButton, {}, second);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, second,
                                    results->viewport()->mapToGlobal(second));
        QApplication::sendEvent(results->viewport(), &menuEvent);
    } else {
        results->setFocus();
        QTest::keyClick(results, Qt::Key_Home);
        QTest::keyClick(results, Qt::Key_Down);
        if (opening == "menu key") {
            // What the platform makes of the menu key.
            QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
            QApplication::sendEvent(results, &menuEvent);
        } else {
            QTest::keyClick(results, Qt::Key_F10, Qt::ShiftModifier);
        }
    }
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QStringList texts;
    QAction *chosen = nullptr;
    for (QAction *item : menu->actions()) {
        texts.append(item->text());
        if (item->text() == action)
            chosen = item;
    }
    QCOMPARE(texts, QStringList({"Copy", "Copy All"}));
    QVERIFY(chosen && chosen->isEnabled());
    if (opening != "right click") {
        // Opened from the keyboard, the menu shows at the current row.
        const QRect row = results->visualRect(results->currentIndex());
        QVERIFY(QRect(results->viewport()->mapToGlobal(row.topLeft()), row.size() + QSize(0, 2))
                    .contains(menu->pos()));
    }
    chosen->trigger();
    menu->close();
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    QCOMPARE(results->selectionModel()->selectedIndexes().size(), 1);
    QCOMPARE(results->currentIndex().row(), 1);
}

void TestMainWindow::copyAllRefusesWhatNoClipboardTakes()
{
    // 70,000 entries of 1,004 characters: more than 64 MiB.
    addTemplateAndApply(QString(1000, u'x') + "{*}", "70000");
    QGuiApplication::clipboard()->setText("before");
    auto *results = control<EntryListView>("lstLastLay");
    results->contextMenu()->popup(results->mapToGlobal(QPoint()));
    QAction *copyAll = results->contextMenu()->actions().at(1);
    QVERIFY(copyAll->isEnabled());
    copyAll->trigger();
    results->contextMenu()->close();
    QTRY_COMPARE(m_messages->messages().size(), 1u);
    QCOMPARE(
        m_messages->messages().front().text,
        "The 70000 results are more than the 64 MB of text a clipboard takes, so they were not "
        "copied. \"Export\" writes them to a file.");
    QCOMPARE(QGuiApplication::clipboard()->text(), "before");
}

void TestMainWindow::emptyListShowsItsFocus()
{
    auto *buffer = control<QListView>("lstBuff");
    const QImage unfocused = buffer->grab().toImage();
    buffer->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(buffer->grab().toImage() != unfocused);
    button("Command1")->setFocus();
    QTRY_COMPARE(buffer->grab().toImage(), unfocused);
}

QByteArray TestMainWindow::exportFileBytes() const
{
    QFile file(exportFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The export file and the new files beside it, while one is written: nothing else of the
// folder, which on Windows is C:\.
QStringList TestMainWindow::exportFiles()
{
    const QFileInfo file(exportFilePath());
    return file.dir().entryList({file.fileName() + u'*', ".pimbrake-*"}, QDir::Files | QDir::Hidden,
                                QDir::Name);
}

void TestMainWindow::writeEarlierExport() const
{
    QFile earlier(exportFilePath());
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier\r\n");
}

void TestMainWindow::addTemplateAndApply(const QString &text, const QString &to)
{
    setField("txtSource", text);
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    setField("txtMax", to);
    QTest::mouseClick(button("cmdRule"), Qt::LeftButton);
}

// Presses Cancel in the progress dialog as soon as it shows.
void TestMainWindow::cancelProgressOnceShown()
{
    whenProgressShows([](QProgressDialog *dialog) { dialog->findChild<QPushButton *>()->click(); });
}

// Does action as the progress dialog shows, while the work goes on. With no delay the progress
// shows before the work starts, so that what action does is certain to come before its end.
void TestMainWindow::whenProgressShows(const std::function<void(QProgressDialog *)> &action)
{
    m_progressWatch = std::make_unique<ShowWatch>(action);
}

// A screen reader's press: the button's own accessibility action.
void TestMainWindow::pressByAccessibility(QPushButton *pressed)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(pressed);
    QVERIFY(accessible && accessible->actionInterface());
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

void TestMainWindow::exportWritesTheResultsAndConfirms()
{
    QTest::mouseClick(button("cmdExport"), Qt::LeftButton);
    QCOMPARE(exportFileBytes(), QByteArray()); // no results yet: an empty file

    setField("txtFormat", "0");
    addTemplateAndApply("r{*}", "3");
    QTest::mouseClick(button("cmdExport"), Qt::LeftButton);
    QCOMPARE(exportFileBytes(), QByteArray("r0\r\nr1\r\nr2\r\n"));

    QCOMPARE(m_messages->messages().size(), 2u);
    const QString savedIn = "saved in " + QDir::toNativeSeparators(exportFilePath());
    QCOMPARE(m_messages->messages().front().text,
             savedIn + "\nThe results list is empty, so the file is now empty.");
    const MessageCatcher::Message &message = m_messages->messages().back();
    QCOMPARE(message.title, "Pimbrake");
    QCOMPARE(message.text, savedIn + "\n3 lines were written.");
    QCOMPARE(message.icon, QMessageBox::NoIcon);
    QCOMPARE(message.buttons, QMessageBox::Ok);
    QCOMPARE(listTexts("lstLastLay").size(), 3); // export changes nothing
    QVERIFY(button("cmdContinue")->isEnabled());
}

void TestMainWindow::failedExportSaysWhy()
{
    QFile::remove(exportFilePath());
    QVERIFY(QDir().mkpath(exportFilePath())); // a folder where the file should go
    QTest::mouseClick(button("cmdExport"), Qt::LeftButton);
    QCOMPARE(m_messages->messages().size(), 1u);
    const MessageCatcher::Message &message = m_messages->messages().front();
    QCOMPARE(message.title, "Pimbrake");
    QCOMPARE(message.text,
             "The results were not saved: " + QDir::toNativeSeparators(exportFilePath())
                 + " is a folder, not a regular file.");
    QCOMPARE(message.icon, QMessageBox::Warning);
    QVERIFY(QFileInfo(exportFilePath()).isDir());
    QDir().rmdir(exportFilePath());
}

void TestMainWindow::exportNotesReplacedCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("note");

    const QString none;
    const auto systemText = [](const QByteArray &utf8, const QByteArray &windows1252) {
        return QString::fromUtf8(systemBytes(utf8, windows1252));
    };
    const QString one =
        systemText("", "1 character has no form in code page 1252 and was written as \"?\".");
    // clang-format off
    QTest::newRow("Latin")    << u"caf\u00e9{*}"_s      << systemBytes("caf\xc3\xa9" "0\r\n", "caf\xe9" "0\r\n")         << none;
    QTest::newRow("euro")     << u"\u20ac{*}"_s         << systemBytes("\xe2\x82\xac" "0\r\n", "\x80" "0\r\n")           << none;
    QTest::newRow("Greek")    << u"http://\u03b1{*}/"_s << systemBytes("http://\xce\xb1" "0/\r\n", "http://?0/\r\n") << one;
    QTest::newRow("CJK")      << u"\u4e00{*}"_s         << systemBytes("\xe4\xb8\x80" "0\r\n", "?0\r\n")               << one;
    QTest::newRow("several")  << u"\u00e9\u20ac\u03b1?{*}\u4e00\U0001f600"_s << systemBytes("\xc3\xa9\xe2\x82\xac\xce\xb1?0\xe4\xb8\x80\xf0\x9f\x98\x80\r\n", "\xe9\x80??0??\r\n") << systemText("", "3 characters have no form in code page 1252 and were written as \"?\".");
    QTest::newRow("lone surrogates") << QString(QChar(0xdc00)) + "{*}" + QChar(0xd800) << systemBytes("\xef\xbf\xbd" "0\xef\xbf\xbd\r\n", "?0?\r\n") << systemText("2 characters have no form in UTF-8 and were written as \"\xef\xbf\xbd\".", "2 characters have no form in code page 1252 and were written as \"?\".");
    // clang-format on
}

void TestMainWindow::exportNotesReplacedCharacters()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, note);

    setField("txtFormat", "0");
    addTemplateAndApply(text, "1");
    QTest::mouseClick(button("cmdExport"), Qt::LeftButton);
    QCOMPARE(exportFileBytes(), bytes);
    QCOMPARE(m_messages->messages().size(), 1u);
    QCOMPARE(m_messages->messages().front().text,
             "saved in " + QDir::toNativeSeparators(exportFilePath()) + "\n1 line was written."
                 + (note.isEmpty() ? QString() : "\n" + note));
}

void TestMainWindow::refusedExportOffersTheDocumentsFolder_data()
{
    QTest::addColumn<bool>("accepted");

    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

void TestMainWindow::refusedExportOffersTheDocumentsFolder()
{
    QFETCH(bool, accepted);
#if defined(Q_OS_WIN)
    QFile probe(QFileInfo(exportFilePath()).dir().filePath("pimbrake-probe.tmp"));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        QSKIP("C:\\ is writable for this user: the run as a standard user tries this");
    }
    const QString instead = documentsExportPath();
    QFile::remove(instead);
    setField("txtFormat", "0");
    addTemplateAndApply("r{*}", "3");
    m_messages->answerQuestionsWith(accepted ? QMessageBox::Yes : QMessageBox::No);
    QTest::mouseClick(button("cmdExport"), Qt::LeftButton);

    QCOMPARE(m_messages->messages().size(), accepted ? 2u : 1u);
    const MessageCatcher::Message &offer = m_messages->messages().front();
    QCOMPARE(offer.text, "The results were not saved: Access denied.\nOnly an administrator can "
                         "create files in C:\\ on this computer.\nSave the results as "
                             + QDir::toNativeSeparators(instead) + " instead?");
    QCOMPARE(offer.icon, QMessageBox::Warning);
    QCOMPARE(offer.buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY(!QFileInfo::exists(exportFilePath()));
    QFile saved(instead);
    if (accepted) {
        QCOMPARE(m_messages->messages().back().text,
                 "saved in " + QDir::toNativeSeparators(instead) + "\n3 lines were written.");
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("r0\r\nr1\r\nr2\r\n"));
        saved.close();
        saved.remove();
    } else {
        QVERIFY(!saved.exists());
    }
#else
    Q_UNUSED(accepted);
    QSKIP("Windows refuses C:\\ to all but administrators");
#endif
}

void TestMainWindow::cancelledRuleChangesNothing()
{
    m_window->setProgressDelay(std::chrono::milliseconds(0));
    setField("txtSource", "big{*}");
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    setField("txtMax", "5000000");
    cancelProgressOnceShown();
    QTest::mouseClick(button("cmdRule"), Qt::LeftButton);

    QCOMPARE(listTexts("lstBuff"), QStringList{"big{*}"});
    QVERIFY(m_window->expansionModel().results().isEmpty());
    QCOMPARE(m_window->expansionModel().phase(), Phase::RuleReady);
    QVERIFY(button("cmdRule")->isEnabled());
    QVERIFY(m_messages->messages().empty());
}

void TestMainWindow::cancelledExportKeepsTheEarlierFile()
{
    writeEarlierExport();
    addTemplateAndApply("big{*}", "2000000");
    QCOMPARE(m_window->expansionModel().results().count(), 2000000);
    m_window->setProgressDelay(std::chrono::milliseconds(0));
    cancelProgressOnceShown();
    QTest::mouseClick(button("cmdExport"), Qt::LeftButton);

    QCOMPARE(exportFileBytes(), QByteArray("earlier\r\n"));
    QCOMPARE(m_messages->messages().size(), 1u);
    QVERIFY2(m_messages->messages().front().text.contains("nothing was saved"),
             qPrintable(m_messages->messages().front().text));
    QCOMPARE(m_window->expansionModel().results().count(), 2000000);
}

// A rule of 1,000,000,000 entries is held as the rule: its last row shows after ctrl+End, and
// an export of it (11 GB) is refused for want of room or cancelled, the earlier file kept.
void TestMainWindow::billionResultsShowAtOnce()
{
    writeEarlierExport();
    setField("txtFormat", "000000000");
    addTemplateAndApply("t{*}", "1000000000");
    QVERIFY(m_messages->messages().empty());
    constexpr int Rows = 1'000'000'000;
    QCOMPARE(m_window->expansionModel().results().count(), Rows);
    auto *results = control<QListView>("lstLastLay");
    results->setFocus();
    QTest::keyClick(results, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(results->currentIndex().row(), Rows - 1);
    QCOMPARE(results->currentIndex().data().toString(), "t999999999");
    QVERIFY(results->viewport()->rect().contains(results->visualRect(results->currentIndex())));

    m_window->setProgressDelay(std::chrono::milliseconds(0));
    cancelProgressOnceShown();
    QTest::mouseClick(button("cmdExport"), Qt::LeftButton);
    QCOMPARE(exportFileBytes(), QByteArray("earlier\r\n"));
    QCOMPARE(m_messages->messages().size(), 1u);
    const QString said = m_messages->messages().front().text;
    QVERIFY2(said.contains("nothing was saved") || said.contains("The export needs"),
             qPrintable(said));
    QCOMPARE(exportFiles(), QStringList{"A.txt"});
}

// The two kinds of long work: an Apply, and an Export of results a rule made first.
void TestMainWindow::longWorkRows()
{
    QTest::addColumn<QString>("work");
    QTest::newRow("during Apply") << "apply";
    QTest::newRow("during Export") << "export";
}

// An earlier export file, and 3,000,000 entries' worth of work of that kind about to start with
// its progress shown at once.
void TestMainWindow::prepareLongWork(const QString &work)
{
    writeEarlierExport();
    setField("txtSource", "big{*}");
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    setField("txtMax", "3000000");
    if (work == "export")
        QTest::mouseClick(button("cmdRule"), Qt::LeftButton);
    m_window->setProgressDelay(std::chrono::milliseconds(0));
}

void TestMainWindow::noCommandStartsWhileWorkRuns_data()
{
    longWorkRows();
}

void TestMainWindow::noCommandStartsWhileWorkRuns()
{
    QFETCH(QString, work);

    prepareLongWork(work);

    bool pressed = false;
    QString label;
    whenProgressShows([this, &pressed, &label](QProgressDialog *dialog) {
        label = dialog->labelText();
        for (const char *name : {"cmdAdd", "cmdRule", "cmdContinue", "cmdExport", "Command1"})
            pressByAccessibility(button(name));
        pressed = true;
    });
    QTest::mouseClick(button(work == "apply" ? "cmdRule" : "cmdExport"), Qt::LeftButton);
    QVERIFY(pressed);
    // What is done of what: entries for a rule, bytes (34,888,890 of them) for an export.
    if (work == "apply")
        QCOMPARE(label, "Applying the change rule… 0 of 3000000 entries");
    else
        QVERIFY2(
            QRegularExpression("^Exporting… 0 bytes of 3[45]\\.[0-9] MB$").match(label).hasMatch(),
            qPrintable(label));
    QTest::qWait(300); // a press that was put off until later would come now

    QCOMPARE(m_window->expansionModel().results().count(), 3000000);
    QVERIFY(m_window->expansionModel().buffer().isEmpty());
    QCOMPARE(m_window->expansionModel().phase(), Phase::ResultsPending);
    QVERIFY(m_window->isVisible());
    QVERIFY(button("cmdContinue")->isEnabled());
    QVERIFY(!button("cmdRule")->isEnabled());
    QVERIFY(button("cmdAdd")->isEnabled());
    if (work == "apply") {
        QVERIFY(m_messages->messages().empty());
        QCOMPARE(exportFileBytes(), QByteArray("earlier\r\n"));
    } else {
        QCOMPARE(m_messages->messages().size(), 1u);
        QVERIFY(m_messages->messages().front().text.startsWith("saved in "));
        QCOMPARE(exportFileBytes().count('\n'), 3000000);
    }
}

void TestMainWindow::closingDuringWorkCancelsIt_data()
{
    longWorkRows();
}

void TestMainWindow::closingDuringWorkCancelsIt()
{
    QFETCH(QString, work);

    prepareLongWork(work);
    bool blocked = true;
    whenProgressShows([this, &blocked](QProgressDialog *) {
        // A modal dialog would keep a window manager's close request from the window.
        blocked = QApplication::activeModalWidget() != nullptr;
        m_window->close();
    });
    QTest::mouseClick(button(work == "apply" ? "cmdRule" : "cmdExport"), Qt::LeftButton);

    QVERIFY(!blocked);
    QVERIFY(!m_window->isVisible()); // which ends the program
    QVERIFY(m_messages->messages().empty());
    QCOMPARE(exportFileBytes(), QByteArray("earlier\r\n"));
    if (work == "apply") {
        QCOMPARE(listTexts("lstBuff"), QStringList{"big{*}"});
        QVERIFY(m_window->expansionModel().results().isEmpty());
        QCOMPARE(m_window->expansionModel().phase(), Phase::RuleReady);
    } else {
        QCOMPARE(m_window->expansionModel().results().count(), 3000000);
    }
    QCOMPARE(exportFiles(), QStringList{"A.txt"}); // no new file stays beside it
}

void TestMainWindow::fieldsKeepLongPastedText()
{
    // A megabyte, ending in a token, pasted into every field.
    const QString text = QString(1 << 20, u'x') + "{*}";
    QGuiApplication::clipboard()->setText(text);
    for (const char *name : {"txtSource", "txtPre", "txtPro", "txtFormat"}) {
        TextField *edit = field(name);
        edit->clear();
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text().size(), text.size());
    }
    QLineEdit *typedCount = digits()->lineEdit();
    typedCount->clear();
    QTest::keyClick(typedCount, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(digits()->currentText().size(), text.size());

    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    QCOMPARE(m_window->expansionModel().buffer().text(0), text);
}

void TestMainWindow::fieldsDropLineBreaks_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");

    QTest::newRow("CR LF") << "a\r\nb{*}"
                           << "ab{*}";
    QTest::newRow("LF at the end") << "a{*}\n"
                                   << "a{*}";
    QTest::newRow("CR alone") << "\ra\rb"
                              << "ab";
    QTest::newRow("Unicode separators") << u"a\u2028b\u2029c\u0085d"_s << "abcd";
    QTest::newRow("nothing but breaks") << "\r\n\r\n"
                                        << "";
    QTest::newRow("break far into a long paste")
        << QString(300, u'a') + "\n" + QString(300, u'b') + "{*}"
        << QString(300, u'a') + QString(300, u'b') + "{*}";
    QTest::newRow("vertical tab and form feed") << "a\vb\fc"
                                                << "abc";
}

void TestMainWindow::fieldsDropLineBreaks()
{
    QFETCH(QString, pasted);
    QFETCH(QString, kept);

    QGuiApplication::clipboard()->setText(pasted);
    TextField *edit = field("txtSource");
    edit->clear();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), kept);
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    setField("txtMax", "2");
    QTest::mouseClick(button("cmdRule"), Qt::LeftButton);
    QTest::mouseClick(button("cmdExport"), Qt::LeftButton);
    // Every entry is one line of the export.
    QCOMPARE(exportFileBytes().count('\n'), m_window->expansionModel().results().count());
}

void TestMainWindow::survivesAnAddressSpaceLimit()
{
#if !defined(Q_OS_LINUX)
    QSKIP("address-space limits are set with setrlimit on Linux");
#elif defined(PIMBRAKE_ADDRESS_SANITIZER)
    QSKIP("AddressSanitizer reserves more address space than any limit allows");
#else
    if (qEnvironmentVariableIsSet("PIMBRAKE_LIMITED_CHILD")) {
        // In the child: the window under a limit of 900 MiB more than the process uses now. A
        // pattern that writes token characters keeps the results as text: 25,000,000 of them
        // take 465 MB, so a second copy of them would not fit.
        QFile status("/proc/self/status");
        QVERIFY(status.open(QIODevice::ReadOnly));
        const std::optional<quint64> used = MemoryFiles::statusField(status.readAll(), "VmSize:");
        QVERIFY(used);
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = rlim_t(*used + (quint64(900) << 20));
        QCOMPARE(setrlimit(RLIMIT_AS, &limit), 0);

        setField("txtSource", "t{*}");
        QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
        setField("txtFormat", "0000000\"{\"");
        setField("txtMax", "60000000");
        QTest::mouseClick(button("cmdRule"), Qt::LeftButton);
        QCOMPARE(m_messages->messages().size(), 1u);
        QVERIFY2(m_messages->messages().front().text.contains("more than this computer has"),
                 qPrintable(m_messages->messages().front().text));
        QCOMPARE(listTexts("lstBuff"), QStringList{"t{*}"});

        setField("txtMax", "25000000");
        QTest::mouseClick(button("cmdRule"), Qt::LeftButton);
        QCOMPARE(m_window->expansionModel().results().count(), 25000000);
        QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
        QTest::mouseClick(button("cmdContinue"), Qt::LeftButton);
        QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
        QStringList said;
        for (const MessageCatcher::Message &message : m_messages->messages())
            said << message.text;
        QVERIFY2(said.size() == 1, qPrintable(said.join(u"\n---\n")));
        QCOMPARE(m_window->expansionModel().buffer().count(), 25000002);
        return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PIMBRAKE_LIMITED_CHILD", "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"survivesAnAddressSpaceLimit"});
    QVERIFY(child.waitForFinished(120000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             child.readAll().constData());
#endif
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
