#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>

// A program of the build, by its name without ".exe": beside the tests, where a build puts
// every program in one folder (as the Windows build does, for the DLLs), or else in folder of
// the build (the one of its target, as "window" or "cli").
inline QString builtProgramPath(const QString &name, const QString &folder)
{
#if defined(Q_OS_WIN)
    const QString file = name + QStringLiteral(".exe");
#else
    const QString &file = name;
#endif
    const QDir tests(QCoreApplication::applicationDirPath());
    if (tests.exists(file))
        return tests.filePath(file);
    return QDir::cleanPath(tests.filePath(QStringLiteral("../") + folder + u'/' + file));
}
