#pragma once

#include <QString>
#include <QVariant>

#include <map>

// Takes back, as it goes out of scope, what Qt's own widgets wrote meanwhile into the settings
// that every Qt program of the user shares (on Windows a registry key, elsewhere a file): Qt's
// file dialog writes its folder, history and view there as it closes, and this program keeps
// no settings. Another program's settings stay as they were.
class QtSettingsRestorer
{
public:
    QtSettingsRestorer();
    ~QtSettingsRestorer();
    QtSettingsRestorer(const QtSettingsRestorer &) = delete;
    QtSettingsRestorer &operator=(const QtSettingsRestorer &) = delete;

private:
    std::map<QString, QVariant> m_values;
    bool m_existed = false; // whether the settings had a place of their own (key or file)
};
