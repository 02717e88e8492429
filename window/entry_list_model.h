#pragma once

#include "core/expansion_model.h"

#include <QAbstractListModel>

#include <optional>

// Shows one list of the expansion model as it is, without a copy, and follows the model's
// announcements of its changes.
//
// An entry may be megabytes long. The display text is the whole entry, for what the user copies
// and what the screen reader reads; what is only looked at gets a bounded beginning of it, since
// every character handed to a text layout costs time on each paint.
class EntryListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        // The beginning of the entry, as much of it as a row draws: ShownCharacters, and an
        // ellipsis where the entry goes on.
        ShownTextRole = Qt::UserRole,
    };
    static constexpr qsizetype ShownCharacters = 1024;
    // The tool tip is cut shorter: it is one line, and no wider than the screen.
    static constexpr qsizetype ToolTipCharacters = 200;

    EntryListModel(const ExpansionModel &model, ExpansionModel::List list,
                   QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The whole list, each entry followed by a line break; nothing when that is more than
    // mostCharacters.
    std::optional<QString> lines(qsizetype mostCharacters) const;

    // The first characters of text, followed by an ellipsis when text is longer; a character
    // made of two UTF-16 units is kept whole or left out.
    static QString excerpt(QAnyStringView text, qsizetype characters);

private:
    const PartList &m_list;
};
