#pragma once

#include <QIODevice>

// Standard output as a device, unbuffered: the writer gathers its own blocks. It tells a reader
// that went away (a closed pipe) from other failures.
class StandardOutput : public QIODevice
{
public:
    StandardOutput();

    bool isSequential() const override { return true; }
    // Whether the last failure was the reader's end of a pipe being closed.
    bool readerClosed() const { return m_readerClosed; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool m_readerClosed = false;
};
