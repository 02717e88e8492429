#pragma once

#include "wildcard_token.h"

#include <QAnyStringView>

// What a rule needs to know of a list before it runs, kept up to date as entries come, so that
// a rule is checked without reading the list: how many entries hold the token, and the
// characters of those that do and of those that do not.
struct TokenCensus
{
    qint64 withToken = 0;
    qint64 charactersWithToken = 0;
    qint64 charactersWithout = 0;

    void count(QAnyStringView text) { count(text.size(), tokenIndex(text) >= 0); }
    void count(qsizetype length, bool hasToken)
    {
        if (hasToken) {
            ++withToken;
            charactersWithToken += length;
        } else {
            charactersWithout += length;
        }
    }
    void add(const TokenCensus &other)
    {
        withToken += other.withToken;
        charactersWithToken += other.charactersWithToken;
        charactersWithout += other.charactersWithout;
    }

    // The characters of all the entries counted, without line ends.
    qint64 characters() const { return charactersWithToken + charactersWithout; }

    friend bool operator==(const TokenCensus &, const TokenCensus &) = default;
};
