#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// Qt's accessibility asks this for the interface of an object it meets: for a TextField, what a
// screen reader reads of it (its name, text, caret and selection) and the edits it makes.
QAccessibleInterface *textFieldAccessible(const QString &className, QObject *object);
