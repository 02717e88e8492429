/*
 * Drives the list view through real key, mouse and wheel events and checks that it copes with the
 * largest row count an int can hold and with rows of a million characters. Most tests use a model
 * that makes up its rows on demand and counts the requests, so that work growing with the number
 * of rows shows up as a number. A proxy style records how much text reaches drawing and measuring.
 * The view and the counting model are made anew before each test and shown, because row positions
 * and page sizes are taken from the real viewport.
 */
#include "window/entry_list_model.h"
#include "window/entry_list_view.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QClipboard>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTest>

#include <limits>

namespace {

// Rows "row 0", "row 1", ... made up when asked for, counting what is asked; padded to length
// characters where that is given.
class CountingModel : public QAbstractListModel
{
public:
    // A length of 0 leaves the text as it is, since leftJustified() pads but does not cut.
    explicit CountingModel(int rows, qsizetype length = 0) : m_rows(rows), m_length(length) { }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // Rows of a flat list have no children, so a valid parent has none to report.
        return parent.isValid() ? 0 : m_rows;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Other roles, EntryListModel::ShownTextRole among them, get an invalid value and are not
        // counted.
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        ++m_asked;
        return QStringLiteral("row %1").arg(index.row()).leftJustified(m_length, u'w');
    }

    // Mutable because data() is const and still has to count.
    mutable int m_asked = 0;

private:
    int m_rows;
    qsizetype m_length;
};

// Keeps the longest text that rows were drawn or measured with.
class TextCountingStyle : public QProxyStyle
{
public:
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        // Only whole item rows are counted; the call is then passed on, so the view looks and
        // behaves as usual.
        if (element == CE_ItemViewItem)
            count(option, m_drawn);
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        if (type == CT_ItemViewItem)
            count(option, m_measured);
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    mutable int m_drawn = 0;
    mutable int m_measured = 0;
    // Shared by drawing and measuring, so one bound covers both.
    mutable qsizetype m_longest = 0;

private:
    void count(const QStyleOption *option, int &calls) const
    {
        ++calls;
        // The cast gives null for an option of another type; such a call counts, but adds no
        // length.
        if (const auto *row = qstyleoption_cast<const QStyleOptionViewItem *>(option))
            m_longest = std::max(m_longest, row->text.size());
    }
};

constexpr qsizetype LongRow = 1'000'000;

// As many as a list may hold.
constexpr int ManyRows = std::numeric_limits<int>::max();

} // namespace

class TestEntryListView : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function and each of its data
    // rows, so counts and scroll positions do not carry over.
    void init();
    void cleanup();

    void reachesTheLastOfManyRows();
    void asksOnlyForVisibleRows();
    void keysMoveTheCurrentRow_data();
    void keysMoveTheCurrentRow();
    void clickSelectsOneRow();
    void wheelScrollsRows();
    void screenReaderSeesAList();
    void followsRowsAddedLater();
    void typingMovesToAMatchingRow_data();
    void typingMovesToAMatchingRow();
    void typingReadsABoundedNumberOfRows();
    void drawsOnlyTheShownPartOfLongRows_data();
    void drawsOnlyTheShownPartOfLongRows();
    void copyAndScreenReaderGetTheWholeEntry();

private:
    std::unique_ptr<CountingModel> m_model;
    // Declared after the model, so it is destroyed before the model it shows.
    std::unique_ptr<EntryListView> m_view;
};

void TestEntryListView::init()
{
    QLocale::setDefault(QLocale::c());
    m_model = std::make_unique<CountingModel>(ManyRows);
    m_view = std::make_unique<EntryListView>();
    m_view->setModel(m_model.get());
    m_view->resize(300, 200);
    m_view->show();
    // Before the window is exposed, the viewport's size and the visible rows are not settled.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void TestEntryListView::cleanup()
{
    m_view.reset();
    m_model.reset();
}

void TestEntryListView::reachesTheLastOfManyRows()
{
    m_view->scrollToBottom();
    // The middle of the lowest whole row: what is left below it depends on the font's height.
    const int rowHeight = m_view->rowHeight();
    // With a viewport 198 high and rows of 17, 198 / 17 gives 11 whole rows, which end at 187;
    // minus 8 gives 179, inside the eleventh row.
    const QPoint bottom(5, m_view->viewport()->height() / rowHeight * rowHeight - rowHeight / 2);
    QCOMPARE(m_view->indexAt(bottom).row(), ManyRows - 1);
    const QRect last = m_view->visualRect(m_model->index(ManyRows - 1, 0));
    QVERIFY(m_view->viewport()->rect().contains(last));
    QCOMPARE(m_view->indexAt(last.center()).row(), ManyRows - 1);
    m_view->scrollToTop();
    QCOMPARE(m_view->indexAt(QPoint(5, 1)).row(), 0);
}

void TestEntryListView::asksOnlyForVisibleRows()
{
    m_view->scrollToBottom();
    m_view->repaint();
    m_view->scrollTo(m_model->index(ManyRows / 2, 0), QAbstractItemView::PositionAtCenter);
    m_view->repaint();
    // The count includes the drawing done since init(). A few screens of rows stay under 200,
    // while a walk over the rows would reach billions.
    QVERIFY2(m_model->m_asked < 200, qPrintable(QString::number(m_model->m_asked)));
}

void TestEntryListView::keysMoveTheCurrentRow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to"); // -1: a page further

    QTest::newRow("Down") << int(Qt::Key_Down) << 5 << 6;
    QTest::newRow("Up") << int(Qt::Key_Up) << 5 << 4;
    QTest::newRow("Up at the top") << int(Qt::Key_Up) << 0 << 0;
    // The last row is 2,147,483,646; the key must leave it current rather than step past the end.
    QTest::newRow("Down at the end") << int(Qt::Key_Down) << ManyRows - 1 << ManyRows - 1;
    QTest::newRow("End") << int(Qt::Key_End) << 3 << ManyRows - 1;
    QTest::newRow("Home") << int(Qt::Key_Home) << ManyRows - 1 << 0;
    // The size of a page depends on the font, so the test works out the target itself.
    QTest::newRow("PageDown") << int(Qt::Key_PageDown) << 0 << -1;
}

void TestEntryListView::keysMoveTheCurrentRow()
{
    QFETCH(int, key);
    QFETCH(int, from);
    QFETCH(int, to);

    m_view->setFocus();
    m_view->setCurrentIndex(m_model->index(from, 0));
    QTest::keyClick(m_view.get(), Qt::Key(key));
    // A page is the number of whole rows in sight: 198 / 17 gives 11, so PageDown from row 0 leads
    // to row 11.
    const int expected = to >= 0 ? to : from + m_view->viewport()->height() / m_view->rowHeight();
    QCOMPARE(m_view->currentIndex().row(), expected);
    QCOMPARE(m_view->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(m_view->selectionModel()->selectedRows().front().row(), expected);
    // The current row is in sight.
    QVERIFY(m_view->viewport()->rect().contains(m_view->visualRect(m_view->currentIndex())));
}

void TestEntryListView::clickSelectsOneRow()
{
    m_view->scrollTo(m_model->index(1000, 0), QAbstractItemView::PositionAtTop);
    // Two and a half rows down is the middle of the third visible row, 1002 when row 1000 is at
    // the top.
    const QPoint third(10, m_view->rowHeight() * 2 + m_view->rowHeight() / 2);
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, third);
    QCOMPARE(m_view->currentIndex().row(), 1002);
    // Shift would extend a range from 1002 to 1000 in a view that allows one; here the clicked row
    // must replace the old selection.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 2));
    QCOMPARE(m_view->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(m_view->selectionModel()->selectedRows().front().row(), 1000);
}

void TestEntryListView::wheelScrollsRows()
{
    const QPoint middle = m_view->viewport()->rect().center();
    // An angle of 120 is one notch of a common wheel, and a negative one turns towards the user,
    // which scrolls down.
    QWheelEvent down(middle, m_view->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_view->viewport(), &down);
    QCOMPARE(m_view->firstVisibleRow(), QApplication::wheelScrollLines());
}

void TestEntryListView::screenReaderSeesAList()
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(m_view.get());
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::List);
    QAccessibleTableInterface *table = accessible->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), ManyRows);
    QCOMPARE(table->columnCount(), 1);
    // The last row is out of sight, so its cell must be available without having been drawn.
    QAccessibleInterface *cell = table->cellAt(ManyRows - 1, 0);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("row %1").arg(ManyRows - 1));
    // Making a row current selects it as well, and the selection must reach the accessible table.
    m_view->setCurrentIndex(m_model->index(77, 0));
    QCOMPARE(table->selectedRowCount(), 1);
    QCOMPARE(table->selectedRows(), QList<int>{77});
}

void TestEntryListView::followsRowsAddedLater()
{
    // A model that grows: the scroll range grows with it.
    CountingModel few(3);
    m_view->setModel(&few);
    // Three rows fit the viewport, so there is nothing to scroll.
    QCOMPARE(m_view->verticalScrollBar()->maximum(), 0);
    m_view->setModel(m_model.get());
    const int visible = m_view->viewport()->height() / m_view->rowHeight();
    // The scroll bar counts rows, not pixels, as pixels would overflow an int here. With 11 rows
    // in sight the maximum is 2,147,483,647 - 11 = 2,147,483,636.
    QCOMPARE(m_view->verticalScrollBar()->maximum(), ManyRows - visible);
}

void TestEntryListView::typingMovesToAMatchingRow_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("to");

    // clang-format off
    QTest::newRow("a letter: the next row") << 5 << "r" << 6;
    // The six keys form one search text, and from row 5 on the first row that begins with it is
    // 12.
    QTest::newRow("keys in quick succession") << 5 << "row 12" << 12;
    QTest::newRow("case ignored") << 5 << "ROW 12" << 12;
    // No row begins with "rrr"; a repeated key instead steps to the next match, so three presses
    // lead from 0 to 3.
    QTest::newRow("the same key again") << 0 << "rrr" << 3;
    // The search wraps: after the last row comes "row 0", which does not match, and then "row 1".
    QTest::newRow("on from the end to the top") << ManyRows - 1 << "row 1" << 1;
    // Without a match the current row stays where it is.
    QTest::newRow("no row near") << 0 << "x" << 0;
    // clang-format on
}

void TestEntryListView::typingMovesToAMatchingRow()
{
    QFETCH(int, from);
    QFETCH(QString, typed);
    QFETCH(int, to);

    m_view->setFocus();
    m_view->setCurrentIndex(m_model->index(from, 0));
    QTest::keyClicks(m_view.get(), typed);
    QCOMPARE(m_view->currentIndex().row(), to);
    QCOMPARE(m_view->selectionModel()->selectedRows(), QModelIndexList{m_model->index(to, 0)});
    QVERIFY(m_view->viewport()->rect().contains(m_view->visualRect(m_view->currentIndex())));
}

void TestEntryListView::typingReadsABoundedNumberOfRows()
{
    m_view->setFocus();
    m_view->setCurrentIndex(m_model->index(ManyRows / 2, 0));
    // Painting due after the jump is done now, so that it is not counted as part of the search.
    m_view->repaint();
    const int before = m_model->m_asked;
    QTest::keyClicks(m_view.get(), "xyz"); // a text no row starts with
    QCOMPARE(m_view->currentIndex().row(), ManyRows / 2);
    const int asked = m_model->m_asked - before;
    // Each of the three keys may read up to SearchedRows rows; the 200 more leave room for other
    // requests, such as drawing.
    QVERIFY2(asked <= 3 * EntryListView::SearchedRows + 200, qPrintable(QString::number(asked)));
}

void TestEntryListView::drawsOnlyTheShownPartOfLongRows_data()
{
    QTest::addColumn<bool>("entryListModel"); // else a model that gives display text only

    QTest::newRow("entry list model") << true;
    QTest::newRow("display text only") << false;
}

void TestEntryListView::drawsOnlyTheShownPartOfLongRows()
{
    QFETCH(bool, entryListModel);

    ExpansionModel entries;
    // The address has 19 characters, so 52,631 repeats make 999,989, just under LongRow.
    const QString entry = QStringLiteral("http://example.com/").repeated(LongRow / 19);
    for (int i = 0; i < 30; ++i)
        QVERIFY(!entries.AddTemplate(entry, ExpansionLimits::unchecked()));
    EntryListModel items(entries, ExpansionModel::List::Buffer);
    CountingModel generated(30, LongRow);
    // The two models have no common pointer type for the conditional operator until one is cast to
    // the base class.
    m_view->setModel(entryListModel ? static_cast<QAbstractItemModel *>(&items) : &generated);
    TextCountingStyle style;
    m_view->setStyle(&style);

    m_view->repaint();
    QCoreApplication::processEvents(); // the scroll range grows to the rows drawn
    QScrollBar *horizontal = m_view->horizontalScrollBar();
    QVERIFY(horizontal->maximum() > 0);
    // At the far right, too, the view must work from the shortened text and not reach further into
    // the entry.
    horizontal->setValue(horizontal->maximum());
    m_view->repaint();
    // The view does not own the style, which is a local variable, so it is taken out again before
    // the function ends.
    m_view->setStyle(nullptr);

    // Without these two checks the bound on the longest text would also hold if the style had
    // never been asked.
    QVERIFY(style.m_drawn > 0);
    QVERIFY(style.m_measured > 0);
    // One character more than ShownCharacters, for the ellipsis that marks a shortened entry.
    QVERIFY2(style.m_longest <= EntryListModel::ShownCharacters + 1,
             qPrintable(QString::number(style.m_longest)));
}

void TestEntryListView::copyAndScreenReaderGetTheWholeEntry()
{
    CountingModel generated(30, LongRow);
    m_view->setModel(&generated);
    m_view->setFocus();
    m_view->setCurrentIndex(generated.index(7, 0));
    // Read straight from the model, this is the full million characters that both the clipboard
    // and the accessible name must match.
    const QString whole = generated.index(7, 0).data().toString();

    // The key sequence goes to the view itself, so its own handling of Copy is what is tested.
    QTest::keySequence(m_view.get(), QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), whole);

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(m_view.get());
    QVERIFY(accessible);
    QAccessibleInterface *cell = accessible->tableInterface()->cellAt(7, 0);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), whole);
}

// Widgets, the clipboard and styles need a full QApplication.
QTEST_MAIN(TestEntryListView)
#include "tst_entry_list_view.moc"
