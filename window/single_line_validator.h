#pragma once

#include <QValidator>

// Keeps a field to one line: line breaks typed or pasted into it are dropped, so that every
// entry is exactly one line of the export. Any other text is accepted as it is.
class SingleLineValidator : public QValidator
{
    Q_OBJECT

public:
    using QValidator::QValidator;

    State validate(QString &input, int &position) const override;
    void fixup(QString &input) const override;

    static bool isLineBreak(QChar character);
    // The text with its line breaks dropped; a text without any is returned as it is, shared.
    static QString withoutLineBreaks(QString text);
};
