#include "entry_list_model.h"

#include <limits>

EntryListModel::EntryListModel(const EntryList &list, QObject *parent)
    : QAbstractListModel(parent), m_list(list)
{ }

int EntryListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // Lists stay far below this bound (see MaximumEntries); views count rows in int.
    return int(std::min<qsizetype>(m_list.count(), std::numeric_limits<int>::max()));
}

QVariant EntryListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    return m_list.at(index.row()).toString();
}

void EntryListModel::beginAppend(qsizetype rows)
{
    m_appending = rows > 0;
    if (m_appending)
        beginInsertRows(QModelIndex(), rowCount(), int(m_list.count() + rows - 1));
}

void EntryListModel::endAppend()
{
    if (m_appending)
        endInsertRows();
    m_appending = false;
}

void EntryListModel::beginRefill()
{
    beginResetModel();
}

void EntryListModel::endRefill()
{
    endResetModel();
}
