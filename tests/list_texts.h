#pragma once

#include "core/part_list.h"

#include <QStringList>

// Every entry of a list, made into text, for comparing a list with the entries a test expects.
inline QStringList entries(const PartList &list)
{
    QStringList texts;
    for (qint64 i = 0; i < list.count(); ++i)
        texts.append(list.text(i));
    return texts;
}
