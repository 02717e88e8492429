#pragma once

#include "dropped_text.h"

#include <QElapsedTimer>
#include <QListView>

#include <functional>
#include <variant>

class QMenu;
class QMimeData;

// A list box for lists of any length: rows of one height, of which only the visible ones are
// ever measured or drawn, so that neither time nor memory grows with the list. The scroll range
// counts rows, not pixels, so no list is too long to reach its end.
//
// It is a QListView to everything outside (the style, the screen reader, which reads it as a
// list), but none of QListView's own layout runs: that one stores a position for every row.
//
// Rows may be megabytes long: a row is drawn and measured from the beginning of its text that
// the model gives as EntryListModel::ShownTextRole (a model without it has its display text cut
// the same way), so a paint costs the same whatever the entries' length. The horizontal scroll
// range reaches the widest of these drawn so far.
class EntryListView : public QListView
{
    Q_OBJECT

public:
    explicit EntryListView(QWidget *parent = nullptr);

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    void doItemsLayout() override;
    void reset() override;
    void setRootIndex(const QModelIndex &index) override;
    void keyboardSearch(const QString &search) override;

    // Typing looks for the text at the start of at most this many rows from the current one on
    // (wrapping at the end), so that a key press costs the same in a list of any length.
    static constexpr int SearchedRows = 500;

    // The height of every row.
    int rowHeight() const;
    int firstVisibleRow() const;

    void setModel(QAbstractItemModel *model) override;
    // What the list says of its length, from its count of rows: its accessible description and
    // the first line of its tool tip where the mouse rests on no row. It follows the model.
    void setCountText(std::function<QString(qsizetype)> countText);
    // Copy All takes up to this many characters, line breaks included: what a clipboard takes.
    static constexpr qsizetype ClipboardCharacters = qsizetype(64) << 20;
    // The menu of the list's right click, the menu key and Shift+F10.
    QMenu *contextMenu() const { return m_menu; }
    // Whether the list takes drops of text, links and files now.
    void setTakesDrops(bool takes);
    // Is handed each drop while it lasts, with the text it brought or why it brought none, and
    // says whether the text was taken: what the program it came from is then told.
    using DropTaker = std::function<bool(const std::variant<QString, FileRefusal> &text)>;
    void setDropTaker(DropTaker taker) { m_dropTaker = std::move(taker); }

signals:
    // Copy All found the list too long for the clipboard and copied nothing.
    void copyAllRefused(qsizetype entries);

protected:
    bool event(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    QModelIndexList selectedIndexes() const override;
    void updateGeometries() override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    QSize viewportSizeHint() const override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void showCount();
    void copyCurrent();
    void copyAll();
    int rowCount() const;
    int visibleRows() const; // rows that fit wholly in the viewport, at least one
    int rowWidth() const; // the width rows are drawn in: the viewport's or the widest seen
    QRect rowRect(int row) const;
    void notifyAccessibility(const QModelIndex &index, int event) const;
    bool takesDrop(const QMimeData *dragged) const;

    mutable int m_rowHeight = 0;
    int m_widestSeen = 0; // the widest row drawn so far, for the horizontal scroll range
    QString m_searchText; // what was typed in quick succession
    QElapsedTimer m_searchTime; // since the last key typed
    std::function<QString(qsizetype)> m_countText;
    QList<QMetaObject::Connection> m_modelConnections;
    QMenu *m_menu = nullptr;
    QAction *m_copyAction = nullptr;
    QAction *m_copyAllAction = nullptr;
    bool m_takesDrops = false;
    DropTaker m_dropTaker;
};
