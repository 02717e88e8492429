#pragma once

#include "token_census.h"

#include <QStringView>

#include <algorithm>

// The scanners of a pasted text, which AddTemplates() reads twice: once to count its lines, once
// to store them.

// The lines of a text, without their line ends, found with the library's vectorised searches:
// the next LF and the next CR are each looked for again only once passed.
class LineScanner
{
public:
    explicit LineScanner(QStringView text) : m_text(text) { }

    // The next line, or false at the end.
    bool next(QStringView &line)
    {
        const qsizetype size = m_text.size();
        if (m_start >= size)
            return false;
        if (m_nextLf != -1 && m_nextLf < m_start)
            m_nextLf = m_text.indexOf(u'\n', m_start);
        if (m_nextCr != -1 && m_nextCr < m_start)
            m_nextCr = m_text.indexOf(u'\r', m_start);
        const qsizetype lf = m_nextLf == -1 ? size : m_nextLf;
        const qsizetype cr = m_nextCr == -1 ? size : m_nextCr;
        const qsizetype end = std::min(lf, cr);
        line = m_text.sliced(m_start, end - m_start);
        // CR LF ends one line.
        m_start = end + (cr == end && m_nextLf == end + 1 ? 2 : 1);
        return true;
    }

private:
    QStringView m_text;
    qsizetype m_start = 0;
    qsizetype m_nextLf = -2; // not looked for yet; -1: there is none
    qsizetype m_nextCr = -2;
};

// Whether lines hold the token, for lines asked for in order: the next token of the whole text
// is looked for again only once passed.
class TokenScanner
{
public:
    explicit TokenScanner(QStringView text) : m_text(text) { }

    bool holdsToken(QStringView line)
    {
        const qsizetype start = line.data() - m_text.data();
        if (m_next != -1 && m_next < start)
            m_next = m_text.indexOf(WildcardToken, start);
        return m_next != -1 && m_next + WildcardToken.size() <= start + line.size();
    }

private:
    QStringView m_text;
    qsizetype m_next = -2;
};
