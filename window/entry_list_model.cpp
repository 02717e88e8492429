/*
 * Presents one list of an expansion model as the rows of a Qt item model. The constructor binds a
 * reference to that list and turns the expansion model's paired before and after signals into Qt's
 * begin and end calls, so views learn of each change around the moment it happens. Reads go
 * straight to the list: data() fetches one entry by row, while lines() walks the parts in order to
 * join every entry. Since nothing is cached here, the list must outlive this object.
 */
#include "entry_list_model.h"

#include <limits>
#include <type_traits>

EntryListModel::EntryListModel(const ExpansionModel &model, ExpansionModel::List list,
                               QObject *parent)
    : QAbstractListModel(parent), m_list(model.list(list))
{
    connect(&model, &ExpansionModel::aboutToAppend, this,
            [this, list](ExpansionModel::List changed, qsizetype count) {
                // The new rows are numbered from the count before the append: with 5 entries and
                // count 3, rows 5 to 7 are announced.
                if (changed == list)
                    beginInsertRows(QModelIndex(), rowCount(), int(m_list.count() + count - 1));
            });
    connect(&model, &ExpansionModel::appended, this, [this, list](ExpansionModel::List changed) {
        if (changed == list)
            endInsertRows();
    });
    connect(&model, &ExpansionModel::aboutToRemove, this,
            [this, list](ExpansionModel::List changed, qsizetype first) {
                // A removal takes everything from first to the end, so the last row is the current
                // last one.
                if (changed == list)
                    beginRemoveRows(QModelIndex(), int(first), rowCount() - 1);
            });
    connect(&model, &ExpansionModel::removed, this, [this, list](ExpansionModel::List changed) {
        if (changed == list)
            endRemoveRows();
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
    // Rows have no children; a nonzero count here would make a tree of the flat list.
    if (parent.isValid())
        return 0;
    // Lists never go beyond this bound (see MaximumEntries); views count rows in int.
    return int(std::min<qsizetype>(m_list.count(), std::numeric_limits<int>::max()));
}

QVariant EntryListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Entries held as a rule are made here, for this read only.
    QString made;
    // Each case returns a QString of its own, so the result does not depend on made, which ends
    // with this call.
    switch (role) {
    case Qt::DisplayRole:
        return m_list.at(index.row(), made).toString();
    case ShownTextRole:
        return excerpt(m_list.at(index.row(), made), ShownCharacters);
    case Qt::ToolTipRole:
        return excerpt(m_list.at(index.row(), made), ToolTipCharacters);
    default:
        return {};
    }
}

QString EntryListModel::excerpt(QAnyStringView text, qsizetype characters)
{
    if (text.size() <= characters)
        return text.toString();
    return text.visit([characters](auto view) {
        qsizetype cut = characters;
        if constexpr (std::is_same_v<decltype(view), QStringView>) {
            // With a limit of 1024, a high surrogate at position 1023 would lose its partner, so
            // only 1023 units are kept. This needs a limit of at least 1.
            if (view.at(cut - 1).isHighSurrogate())
                --cut;
        }
        QString shown = view.first(cut).toString();
        shown += QChar(0x2026); // horizontal ellipsis
        return shown;
    });
}

std::optional<QString> EntryListModel::lines(qsizetype mostCharacters) const
{
    // Counted first, from what the list knows of itself, so that a list too long is refused
    // before anything is taken for it or any entry is made.
    const qint64 characters = m_list.textLength(1);
    if (characters > mostCharacters)
        return std::nullopt;
    QString text;
    text.reserve(qsizetype(characters));
    for (const ListPart &part : m_list.parts()) {
        for (PartReader reader(part, 0); !reader.atEnd(); reader.advance()) {
            reader.current().visit([&text](auto view) {
                if constexpr (std::is_same_v<decltype(view), QUtf8StringView>)
                    text += view.toString();
                else
                    text.append(view);
            });
            // The last entry gets a line break too, so an empty entry still yields a line.
            text += u'\n';
        }
    }
    return text;
}
