#include "token_census.h"

#include "text_view.h"

qsizetype TokenIndex(QAnyStringView text)
{
    return VisitText(text, [](auto view) { return view.indexOf(WildcardToken); });
}
