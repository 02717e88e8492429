/*
 * Finds the first token in whichever character form the text has.
 */
#include "token_census.h"

#include "text_view.h"

qsizetype tokenIndex(QAnyStringView text)
{
    return visitText(text, [](auto view) { return view.indexOf(WildcardToken); });
}
