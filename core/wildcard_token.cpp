#include "wildcard_token.h"

#include "text_view.h"

#include <algorithm>
#include <cstring>

namespace {

// Where the token's first character next stands in text from from on, or -1: the library's
// vectorised searches for one character, which a search for the whole token does not use.
qsizetype nextOpening(QLatin1StringView text, qsizetype from)
{
    const void *found = std::memchr(text.data() + from, '{', std::size_t(text.size() - from));
    return found ? static_cast<const char *>(found) - text.data() : -1;
}

qsizetype nextOpening(QStringView text, qsizetype from)
{
    return text.indexOf(u'{', from);
}

// The token is "{*}": its first character is looked for, the other two compared. A text as
// short as a number and its neighbours is looked through here, cheaper than a call.
template<typename View>
qsizetype findToken(View text)
{
    static_assert(WildcardToken.size() == 3);
    const qsizetype last = text.size() - WildcardToken.size();
    constexpr qsizetype Short = 32;
    if (text.size() <= Short) {
        for (qsizetype at = 0; at <= last; ++at) {
            if (QChar(text[at]) == u'{' && QChar(text[at + 1]) == u'*'
                && QChar(text[at + 2]) == u'}')
                return at;
        }
        return -1;
    }
    for (qsizetype at = 0; at <= last; ++at) {
        at = nextOpening(text, at);
        if (at < 0 || at > last)
            return -1;
        if (QChar(text[at + 1]) == u'*' && QChar(text[at + 2]) == u'}')
            return at;
    }
    return -1;
}

} // namespace

qsizetype tokenIndex(QAnyStringView text)
{
    return visitText(text, [](auto view) { return findToken(view); });
}

bool isTokenCharacter(QChar c)
{
    return WildcardToken.contains(c);
}

bool holdsTokenCharacter(QStringView text)
{
    return std::any_of(text.begin(), text.end(), isTokenCharacter);
}
