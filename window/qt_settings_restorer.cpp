#include "qt_settings_restorer.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#if defined(Q_OS_WIN)
#    include <qt_windows.h>
#endif

namespace {

// The settings that Qt's widgets share among all programs: the organization "QtProject".
const QString QtOrganization = QStringLiteral("QtProject");

#if defined(Q_OS_WIN)
// Their registry key, which holds those of each Qt program too.
const wchar_t *const QtProjectKey = L"Software\\QtProject";
#endif

bool placeExists()
{
#if defined(Q_OS_WIN)
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, QtProjectKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
#else
    return QFileInfo::exists(QSettings(QSettings::UserScope, QtOrganization).fileName());
#endif
}

} // namespace

QtSettingsRestorer::QtSettingsRestorer() : m_existed(placeExists())
{
    // Reading the registry through QSettings would make the key.
    if (!m_existed)
        return;
    const QSettings settings(QSettings::UserScope, QtOrganization);
    for (const QString &key : settings.allKeys())
        m_values.emplace(key, settings.value(key));
}

QtSettingsRestorer::~QtSettingsRestorer()
{
    // What was made meanwhile is all Qt's widgets' own.
    if (!m_existed) {
#if defined(Q_OS_WIN)
        RegDeleteTreeW(HKEY_CURRENT_USER, QtProjectKey);
#else
        QFile::remove(QSettings(QSettings::UserScope, QtOrganization).fileName());
#endif
        return;
    }
    QSettings settings(QSettings::UserScope, QtOrganization);
    for (const QString &key : settings.allKeys()) {
        const auto kept = m_values.find(key);
        if (kept == m_values.end())
            settings.remove(key);
        else if (settings.value(key) != kept->second)
            settings.setValue(key, kept->second);
    }
    for (const auto &[key, value] : m_values) {
        if (!settings.contains(key))
            settings.setValue(key, value);
    }
    // A group whose keys were all the widgets' goes too.
    for (const QString &group : settings.childGroups()) {
        settings.beginGroup(group);
        const bool empty = settings.allKeys().isEmpty();
        settings.endGroup();
        if (empty)
            settings.remove(group);
    }
}
