#pragma once

#include "core/entry_list.h"

#include <QAbstractListModel>

// Shows an EntryList as it is, without a copy. Whoever changes the list brackets the change
// with the begin and end calls, so that views follow.
class EntryListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit EntryListModel(const EntryList &list, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void beginAppend(qsizetype rows);
    void endAppend();
    void beginRefill();
    void endRefill();

private:
    const EntryList &m_list;
    bool m_appending = false;
};
