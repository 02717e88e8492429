#pragma once

#include <QTest>

// The same row twice, with a first column "wide": the test puts a wide entry first in the list
// where it is set, which makes the list store every entry in UTF-16 from the start; without
// it, a list of Latin-1 text stores one byte per character.
class RowInBothWidths
{
public:
    explicit RowInBothWidths(const char *name)
        : m_latin1(QTest::addRow("%s", name)),
          m_utf16(QTest::addRow("%s, after a wide entry", name))
    {
        m_latin1 << false;
        m_utf16 << true;
    }
    template<typename Value>
    RowInBothWidths &operator<<(const Value &value)
    {
        m_latin1 << value;
        m_utf16 << value;
        return *this;
    }

private:
    QTestData &m_latin1;
    QTestData &m_utf16;
};
