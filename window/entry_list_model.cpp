#include "entry_list_model.h"

#include <limits>

EntryListModel::EntryListModel(const ExpansionModel &model, ExpansionModel::List list,
                               QObject *parent)
    : QAbstractListModel(parent), m_list(model.list(list))
{
    connect(&model, &ExpansionModel::aboutToAppend, this,
            [this, list](ExpansionModel::List changed, qsizetype count) {
                if (changed == list)
                    beginInsertRows(QModelIndex(), rowCount(), int(m_list.count() + count - 1));
            });
    connect(&model, &ExpansionModel::appended, this, [this, list](ExpansionModel::List changed) {
        if (changed == list)
            endInsertRows();
    });
    connect(&model, &ExpansionModel::aboutToReset, this,
            [this, list](ExpansionModel::List changed) {
                if (changed == list)
                    beginResetModel();
            });
    connect(&model, &ExpansionModel::reset, this, [this, list](ExpansionModel::List changed) {
        if (changed == list)
            endResetModel();
    });
}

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
