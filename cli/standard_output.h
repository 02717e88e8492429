#pragma once

#include "export/system_encoder.h"

#include <QIODevice>
#include <QString>

#if defined(Q_OS_WIN)
#    include <QStringDecoder>
#endif

enum class StandardStream { Output, Error };

// Writes text to standard output or standard error: to a Windows console as text, so that it
// shows every character as it is whatever the console's code page, elsewhere as bytes of the
// system's encoding. False when it could not.
bool writeText(StandardStream stream, const QString &text);

// Standard output as a device, unbuffered: the writer gathers its own blocks. It tells a reader
// that went away (a closed pipe) from other failures.
class StandardOutput : public QIODevice
{
public:
    StandardOutput();

    bool isSequential() const override { return true; }
    // Whether the last failure was the reader's end of a pipe being closed.
    bool readerClosed() const { return m_readerClosed; }
    // The encoder of the bytes this device takes: UTF-8 where it writes them to a console as
    // text, else the system's.
    SystemEncoder encoder() const;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool m_readerClosed = false;
#if defined(Q_OS_WIN)
    void *m_console = nullptr; // the console's handle, when standard output is one
    QStringDecoder m_consoleText{QStringDecoder::Utf8};
#endif
};
