#pragma once

#include "core/expansion_model.h"

#include <QAbstractListModel>

// Shows one list of the expansion model as it is, without a copy, and follows the model's
// announcements of its changes.
class EntryListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    EntryListModel(const ExpansionModel &model, ExpansionModel::List list,
                   QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    const EntryList &m_list;
};
