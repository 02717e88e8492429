#include "entry_list_view.h"

#include "entry_list_model.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <limits>

namespace {

// Far rows get far rectangles, bounded so that pixel arithmetic cannot overflow.
constexpr qint64 FarthestPixel = std::numeric_limits<int>::max() / 4;

// Takes 64 bits, since the product of a row and a height may not fit an int. A row 100,000,000
// rows down at 20 pixels each would stand at 2,000,000,000 and is put at 536,870,911, which leaves
// room to add a width or height.
int clampedPixel(qint64 pixel)
{
    return int(std::clamp(pixel, -FarthestPixel, FarthestPixel));
}

// The part of a row's text that can be seen.
QString shownText(const QModelIndex &index)
{
    const QVariant shown = index.data(EntryListModel::ShownTextRole);
    // An invalid value means that the model does not know the role; its display text is then cut
    // here.
    if (shown.isValid())
        return shown.toString();
    const QVariant display = index.data(Qt::DisplayRole);
    if (!display.isValid())
        return {};
    return EntryListModel::excerpt(display.toString(), EntryListModel::ShownCharacters);
}

// Draws and measures rows from their shown text only: the style lays out every character it is
// given, and QStyledItemDelegate would give it the whole display text. The models shown here
// give nothing but text.
class RowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base version is not called, so a font, colour, icon or check state from the model
        // has no effect on a row.
        option->index = index;
        option->text = shownText(index);
        if (!option->text.isNull())
            option->features |= QStyleOptionViewItem::HasDisplay;
        option->styleObject = nullptr;
    }
};

} // namespace

// Every override below stands in for QListView's own, which would lay out each row; the
// QAbstractItemView behaviour beneath it is called directly.
// NOLINTBEGIN(bugprone-parent-virtual-call): skipping QListView is the point of this class.

EntryListView::EntryListView(QWidget *parent) : QListView(parent)
{
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(1);
    setItemDelegate(new RowDelegate(this));

    m_menu = new QMenu(this);
    m_copyAction = m_menu->addAction(tr("&Copy"), this, &EntryListView::copyCurrent);
    // Shown only: the view's own Ctrl+C does the same.
    m_copyAction->setShortcut(QKeySequence::Copy);
    m_copyAction->setShortcutVisibleInContextMenu(true);
    m_copyAllAction = m_menu->addAction(tr("Copy &All"), this, &EntryListView::copyAll);
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        m_copyAction->setEnabled(currentIndex().isValid());
        m_copyAllAction->setEnabled(rowCount() > 0);
    });
}

void EntryListView::setModel(QAbstractItemModel *model)
{
    // The old model may live on after it is replaced. Its connections are cut by their handles, or
    // its changes would still call showCount(), and setting the same model twice would call it
    // twice.
    for (const QMetaObject::Connection &connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    QListView::setModel(model);
    if (model) {
        for (const auto signal :
             {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            m_modelConnections.append(connect(model, signal, this, &EntryListView::showCount));
        m_modelConnections.append(
            connect(model, &QAbstractItemModel::modelReset, this, &EntryListView::showCount));
        m_modelConnections.append(
            connect(model, &QAbstractItemModel::layoutChanged, this, &EntryListView::showCount));
    }
    // Needed without a model too: the count told then is 0.
    showCount();
}

void EntryListView::setCountText(std::function<QString(qsizetype)> countText)
{
    m_countText = std::move(countText);
    showCount();
}

// Does nothing until setCountText() has given a function.
void EntryListView::showCount()
{
    if (m_countText)
        setAccessibleDescription(m_countText(rowCount()));
}

void EntryListView::copyCurrent()
{
    // Takes the display text, so the whole entry is copied even where the row shows only its
    // beginning.
    const QModelIndex current = currentIndex();
    if (current.isValid())
        QGuiApplication::clipboard()->setText(current.data(Qt::DisplayRole).toString());
}

void EntryListView::copyAll()
{
    const int count = rowCount();
    std::optional<QString> text;
    // An EntryListModel knows its length and can refuse before it builds anything. Another model
    // has to be read row by row.
    if (const auto *entries = qobject_cast<const EntryListModel *>(model())) {
        text = entries->lines(ClipboardCharacters);
    } else if (model()) {
        text.emplace();
        for (int row = 0; row < count && text; ++row) {
            *text += model()->index(row, modelColumn(), rootIndex()).data().toString() + u'\n';
            // Checked after each row, so reading stops at the first row that goes over the limit.
            // Clearing text also ends the loop and leads to the refusal below.
            if (text->size() > ClipboardCharacters)
                text.reset();
        }
    }
    if (!text) {
        emit copyAllRefused(count);
        return;
    }
    QGuiApplication::clipboard()->setText(*text);
}

void EntryListView::contextMenuEvent(QContextMenuEvent *event)
{
    // From the keyboard the menu opens at the current row, or at the top of an empty list.
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // Without a current row this is a null rectangle, which fails the test below, as does a
        // row scrolled out of sight. A view scrolled 30 pixels sideways has rows that start at
        // -30, hence the bound at 0 for the menu's place.
        const QRect row = visualRect(currentIndex());
        const QPoint local = row.isValid() && viewport()->rect().intersects(row)
                                 ? QPoint(std::max(row.left(), 0), row.bottom())
                                 : QPoint(0, 0);
        at = viewport()->mapToGlobal(local);
    }
    m_menu->popup(at);
    event->accept();
}

void EntryListView::keyPressEvent(QKeyEvent *event)
{
    // Shift+F10 opens the context menu as the menu key does (which the platform turns into a
    // context menu event of its own).
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        // The position given here does not matter: for the Keyboard reason contextMenuEvent()
        // works out its own.
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
        contextMenuEvent(&menuEvent);
        return;
    }
    QListView::keyPressEvent(event);
}

void EntryListView::setTakesDrops(bool takes)
{
    m_takesDrops = takes;
    setAcceptDrops(takes);
    // Drags over the rows reach the viewport, a widget of its own, which must accept drops as
    // well.
    viewport()->setAcceptDrops(takes);
}

void EntryListView::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag whose entering is not accepted brings no further moves or drop, so the answer has to
    // be the same as for a move.
    dragMoveEvent(event);
}

void EntryListView::dragMoveEvent(QDragMoveEvent *event)
{
    // Whatever is dropped is copied in, wherever it lands: the list keeps its order.
    if (takesDrop(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void EntryListView::dropEvent(QDropEvent *event)
{
    if (!takesDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    // Read and taken while the drop lasts: a program dragging from elsewhere hands its data
    // over only until it is told the outcome, which is then the truth (nothing is taken of a
    // refused drop). Only the formats read are fetched from it.
    if (m_dropTaker(droppedText(*event->mimeData()))) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
}

bool EntryListView::takesDrop(const QMimeData *dragged) const
{
    return m_takesDrops && m_dropTaker && dragged && dropHasText(*dragged);
}

int EntryListView::rowHeight() const
{
    // Zero means not measured yet; event() sets it back to zero when the font or style changes.
    // One sample character is enough, as the rows share one height. The result is at least 1
    // because other methods divide by it.
    if (m_rowHeight == 0) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.features = QStyleOptionViewItem::HasDisplay;
        option.text = QStringLiteral("0");
        m_rowHeight = std::max(
            1, style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height());
    }
    return m_rowHeight;
}

int EntryListView::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int EntryListView::firstVisibleRow() const
{
    // Holds only while updateGeometries() keeps the bar's range in rows.
    return verticalScrollBar()->value();
}

int EntryListView::visibleRows() const
{
    // Rounded down: a viewport of 110 pixels with rows of 20 gives 5, and the half row at the
    // bottom is not counted.
    return std::max(1, viewport()->height() / rowHeight());
}

int EntryListView::rowWidth() const
{
    return std::max(viewport()->width(), m_widestSeen);
}

QRect EntryListView::rowRect(int row) const
{
    // Widened before multiplying, since far rows exceed an int. With row 100 first and a height of
    // 20, row 103 stands at 60 and row 98 at -40.
    const qint64 top = qint64(row - firstVisibleRow()) * rowHeight();
    return QRect(-horizontalOffset(), clampedPixel(top), rowWidth(), rowHeight());
}

QRect EntryListView::visualRect(const QModelIndex &index) const
{
    // An index of another parent or column has no place here and gets a null rectangle.
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn())
        return {};
    return rowRect(index.row());
}

void EntryListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    const int row = index.row();
    const int first = firstVisibleRow();
    const int visible = visibleRows();
    int top = first;
    // With row 10 first and 5 rows visible, EnsureVisible leaves the view alone for row 12, while
    // row 17 makes row 13 the first, so that 17 is the last that fits. PositionAtCenter would put
    // row 15 first.
    switch (hint) {
    case EnsureVisible:
        if (row < first)
            top = row;
        else if (row >= first + visible)
            top = row - visible + 1;
        break;
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - visible + 1;
        break;
    case PositionAtCenter:
        top = row - visible / 2;
        break;
    }
    // The bar bounds the value to its range, so a top below zero or past the last page needs no
    // check.
    verticalScrollBar()->setValue(top);
}

QModelIndex EntryListView::indexAt(const QPoint &point) const
{
    if (point.y() < 0 || !model())
        return {};
    // Only the height decides: a point to the right of a row's text still finds the row. Below the
    // last row there is no index.
    const qint64 row = qint64(firstVisibleRow()) + point.y() / rowHeight();
    if (row >= rowCount())
        return {};
    return model()->index(int(row), modelColumn(), rootIndex());
}

// QListView's lays out every row (at once or in batches) and stores a position for each.
void EntryListView::doItemsLayout()
{
    QAbstractItemView::doItemsLayout();
}

void EntryListView::reset()
{
    // Cleared before the geometry is updated, so that the horizontal range does not keep the width
    // of rows that are gone.
    m_widestSeen = 0;
    QAbstractItemView::reset();
    updateGeometries();
}

// QListView's clears its layout of every row, so that the next paint lays them all out again.
void EntryListView::setRootIndex(const QModelIndex &index)
{
    QAbstractItemView::setRootIndex(index);
}

void EntryListView::keyboardSearch(const QString &search)
{
    // QAbstractItemView's search asks the model for every row until one matches: seconds in a
    // list of millions. This one keeps its rules (keys typed in quick succession make one text;
    // the same key again moves on) but stops after SearchedRows rows.
    const int count = rowCount();
    if (search.isEmpty() || count == 0) {
        m_searchText.clear();
        return;
    }
    // Has to be read before the clock is restarted below, or each key would seem to follow at
    // once. The clock is invalid until the first key.
    const bool continued =
        m_searchTime.isValid() && m_searchTime.elapsed() <= QApplication::keyboardInputInterval();
    m_searchTime.start();
    m_searchText = continued ? m_searchText + search : search;
    // True when the text is one character repeated: "aaa" looks for "a" again, while "ab" looks
    // for "ab".
    const bool sameKey =
        m_searchText.size() > 1 && m_searchText.count(m_searchText.back()) == m_searchText.size();
    const QString wanted = sameKey ? QString(m_searchText.back()) : m_searchText;

    const QModelIndex current = currentIndex();
    qint64 start = current.isValid() ? current.row() : 0;
    // A new search or a repeated key starts after the current row, to move on from it. A text that
    // grows starts at the current row, which may still match: from row 7, "a" begins at row 8, and
    // a "b" typed soon after begins at the row then current.
    if (current.isValid() && (!continued || sameKey))
        ++start;
    const int searched = std::min(count, SearchedRows);
    for (int i = 0; i < searched; ++i) {
        // Wraps at the end: of 10 rows, starting at 8, it looks at 8, 9, 0, 1 and so on, none of
        // them twice. It also turns a start just past the last row into row 0.
        const QModelIndex index =
            model()->index(int((start + i) % count), modelColumn(), rootIndex());
        // Compares with the shown beginning only, so a long entry is not fetched whole when the
        // model gives that role.
        if (shownText(index).startsWith(wanted, Qt::CaseInsensitive)) {
            setCurrentIndex(index);
            return;
        }
    }
}

bool EntryListView::event(QEvent *event)
{
    // Rows show their own tips; elsewhere (what the rows leave empty, which the viewport passes
    // on, and the frame) the tip tells the count before what the list is.
    if (event->type() == QEvent::ToolTip && m_countText) {
        QString tip = m_countText(rowCount());
        if (!toolTip().isEmpty())
            tip += u'\n' + toolTip();
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), tip, this);
        return true;
    }
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && rowCount() == 0)
        viewport()->update(); // the focus mark of an empty list
    // Cleared before the base class handles the event, so that whatever it measures meanwhile uses
    // the new font or style. The scroll ranges follow afterwards, from the new height.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_rowHeight = 0;
        m_widestSeen = 0;
    }
    const bool handled = QAbstractItemView::event(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateGeometries();
    return handled;
}

void EntryListView::scrollContentsBy(int, int)
{
    // The vertical scroll bar counts rows: the rows are drawn afresh where they now stand.
    viewport()->update();
}

// QListView's hands the change to its layout of every row first.
void EntryListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                const QList<int> &roles)
{
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void EntryListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    // The rows are in the model by now, so the ranges computed next include them.
    QAbstractItemView::rowsInserted(parent, start, end);
    updateGeometries();
    viewport()->update();
}

void EntryListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    // The rows are still in the model here. This only schedules a repaint, which reads the count
    // when it runs.
    viewport()->update();
}

// QListView's adds a rubber band in the coordinates of its own row layout.
void EntryListView::mouseMoveEvent(QMouseEvent *event)
{
    QAbstractItemView::mouseMoveEvent(event);
}

// QListView's repaints that rubber band, again in its row layout's coordinates.
void EntryListView::mouseReleaseEvent(QMouseEvent *event)
{
    QAbstractItemView::mouseReleaseEvent(event);
}

// QListView's picks the scroll bar for the wheel by its flow; ours scrolls as a scroll area.
void EntryListView::wheelEvent(QWheelEvent *event)
{
    QAbstractItemView::wheelEvent(event);
}

// QListView's lays out the next batch of rows on its batch timer.
void EntryListView::timerEvent(QTimerEvent *event)
{
    QAbstractItemView::timerEvent(event);
}

void EntryListView::resizeEvent(QResizeEvent *event)
{
    QAbstractItemView::resizeEvent(event);
    // The height decides how many rows make a page, the width how far the view scrolls sideways.
    updateGeometries();
}

void EntryListView::paintEvent(QPaintEvent *event)
{
    if (!model())
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int first = firstVisibleRow();
    // Counted wide: near the last row a list may hold, one more would overflow.
    const int last = int(
        std::min<qint64>(rowCount() - 1, qint64(first) + viewport()->height() / rowHeight() + 1));
    const QModelIndex current = currentIndex();
    const bool active = isActiveWindow();
    int widest = m_widestSeen;
    // The range includes a row cut off at the bottom and one more: with row 100 first, 110 pixels
    // and rows of 20, it runs to 106, which starts at 120 and is skipped below. An empty list
    // gives a last row of -1 and no pass.
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        // Each row gets a fresh copy, so that the selected or focus state of one does not carry
        // over to the next.
        QStyleOptionViewItem rowOption = option;
        rowOption.rect = rowRect(row);
        if (!rowOption.rect.intersects(event->rect()))
            continue;
        if (selectionModel() && selectionModel()->isSelected(index))
            rowOption.state |= QStyle::State_Selected;
        if (index == current && hasFocus())
            rowOption.state |= QStyle::State_HasFocus;
        if (!active)
            rowOption.state &= ~QStyle::State_Active;
        QAbstractItemDelegate *delegate = itemDelegateForIndex(index);
        // Measured from the shown text only, through RowDelegate's option, unless another delegate
        // has been set.
        const int width = delegate->sizeHint(rowOption, index).width();
        widest = std::max(widest, width);
        // Drawn whole already, before the scroll range has grown to it.
        rowOption.rect.setWidth(std::max(rowOption.rect.width(), width));
        delegate->paint(&painter, rowOption, index);
    }
    if (rowCount() == 0 && hasFocus()) {
        // Nothing else would show that an empty list has the focus.
        QStyleOptionFocusRect focus;
        focus.initFrom(viewport());
        focus.rect = viewport()->rect().adjusted(1, 1, -1, -1);
        focus.backgroundColor = viewport()->palette().color(viewport()->backgroundRole());
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
    if (widest > m_widestSeen) {
        // A wider row than any before: the horizontal scroll range grows to it.
        m_widestSeen = widest;
        // Queued because new ranges can show or hide a scroll bar and resize the viewport, which
        // must not happen in the middle of a paint.
        QMetaObject::invokeMethod(this, &EntryListView::updateGeometries, Qt::QueuedConnection);
    }
}

int EntryListView::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int EntryListView::verticalOffset() const
{
    // In pixels, unlike the scroll bar's value, and bounded for lists whose height does not fit an
    // int.
    return clampedPixel(qint64(firstVisibleRow()) * rowHeight());
}

QModelIndex EntryListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int count = rowCount();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    // -1 stands for no current row; the cases below give it a starting point, or the bound at the
    // end turns it into row 0. Kept in 64 bits so that a step past the last row cannot overflow.
    qint64 row = current.isValid() ? current.row() : -1;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        row = row < 0 ? firstVisibleRow() : row - 1;
        break;
    case MoveDown:
    case MoveNext:
        row = row < 0 ? firstVisibleRow() : row + 1;
        break;
    case MovePageUp:
        row -= visibleRows();
        break;
    case MovePageDown:
        // With 20 rows visible and none current this goes to row 19, the last of the first page.
        // From row 90 of 100 it reaches 110, which is bounded to 99 below.
        row = row < 0 ? visibleRows() - 1 : row + visibleRows();
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    case MoveLeft:
    case MoveRight: {
        QScrollBar *bar = horizontalScrollBar();
        // Left and right scroll sideways by one step and return the current index, so the current
        // row stays as it is.
        bar->setValue(bar->value() + (cursorAction == MoveLeft ? -1 : 1) * bar->singleStep());
        return current;
    }
    }
    row = std::clamp<qint64>(row, 0, count - 1);
    return model()->index(int(row), modelColumn(), rootIndex());
}

void EntryListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!model() || !selectionModel())
        return;
    // A rectangle dragged upwards or to the left comes with its corners swapped. Its coordinates
    // are the viewport's: with row 50 first and rows of 20, pixels 25 to 65 cover rows 51 to 53.
    const QRect normalized = rect.normalized();
    const int count = rowCount();
    const qint64 top = qint64(firstVisibleRow()) + std::max(0, normalized.top()) / rowHeight();
    const qint64 bottom =
        qint64(firstVisibleRow()) + std::max(0, normalized.bottom()) / rowHeight();
    if (count == 0 || top >= count) {
        // Below the last row nothing is selected, but the command still has to run: one that
        // clears the old selection must do so here too.
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    const QModelIndex from = model()->index(int(top), modelColumn(), rootIndex());
    // A rectangle that reaches below the last row ends at that row.
    const QModelIndex to =
        model()->index(int(std::min<qint64>(bottom, count - 1)), modelColumn(), rootIndex());
    selectionModel()->select(QItemSelection(from, to), command);
}

QRegion EntryListView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    const int first = firstVisibleRow();
    // One row beyond those that fit wholly, so that a row cut off at the bottom is repainted too.
    const int last =
        int(std::min<qint64>(std::numeric_limits<int>::max(), qint64(first) + visibleRows()));
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != rootIndex())
            continue;
        // Each range is cut to the rows in sight. Its rows adjoin, so the first and last
        // rectangles united cover it, and a range of millions costs no more than one of two rows.
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        if (top <= bottom)
            region += rowRect(top).united(rowRect(bottom));
    }
    return region;
}

// QListView's asks for each selected index whether its row is hidden, which none is here.
QModelIndexList EntryListView::selectedIndexes() const
{
    return QAbstractItemView::selectedIndexes();
}

void EntryListView::updateGeometries()
{
    const int visible = visibleRows();
    QScrollBar *vertical = verticalScrollBar();
    // The highest value puts the last full page in view: 100 rows with 20 visible give 0 to 80,
    // and 80 shows rows 80 to 99. A list that fits gives 0 to 0.
    vertical->setRange(0, std::max(0, rowCount() - visible));
    vertical->setPageStep(visible);
    vertical->setSingleStep(1);
    QScrollBar *horizontal = horizontalScrollBar();
    // In pixels, unlike the vertical range: a widest row of 900 in a viewport of 600 gives 0 to
    // 300.
    horizontal->setRange(0, std::max(0, m_widestSeen - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
    horizontal->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 2));
    QAbstractItemView::updateGeometries();
}

bool EntryListView::isIndexHidden(const QModelIndex &) const
{
    // A row's place is its number times the height, which leaves no way to skip a hidden row.
    return false;
}

void EntryListView::notifyAccessibility(const QModelIndex &index, int event) const
{
#if QT_CONFIG(accessibility)
    // The screen reader's list has one child per row.
    if (QAccessible::isActive() && index.isValid()) {
        // The event takes a non-const object, while this method is const.
        QAccessibleEvent accessibleEvent(const_cast<EntryListView *>(this),
                                         QAccessible::Event(event));
        accessibleEvent.setChild(index.row());
        QAccessible::updateAccessibility(&accessibleEvent);
    }
#else
    Q_UNUSED(index);
    Q_UNUSED(event);
#endif
}

void EntryListView::selectionChanged(const QItemSelection &selected,
                                     const QItemSelection &deselected)
{
    // value(0) gives an invalid index when there is none, which notifyAccessibility() ignores.
    // With single selection the first index is the whole change.
    if (!selected.isEmpty())
        notifyAccessibility(selected.indexes().value(0), QAccessible::SelectionAdd);
    if (!deselected.isEmpty())
        notifyAccessibility(deselected.indexes().value(0), QAccessible::SelectionRemove);
    QAbstractItemView::selectionChanged(selected, deselected);
}

void EntryListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Without the focus, a change of the current row is not announced as the focus moving there.
    if (hasFocus())
        notifyAccessibility(current, QAccessible::Focus);
    QAbstractItemView::currentChanged(current, previous);
}

// QListView's works out the viewport's size from its own layout of the rows.
QSize EntryListView::viewportSizeHint() const
{
    return QAbstractItemView::viewportSizeHint();
}

// NOLINTEND(bugprone-parent-virtual-call)
