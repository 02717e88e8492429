#include "standard_output.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(Q_OS_WIN)
#    include <windows.h>
#else
#    include <fcntl.h>
#    include <unistd.h>
#endif

namespace {

#if !defined(Q_OS_WIN)
constexpr int OutputDescriptor = 1;
#else
// The console that standard output or error is, or null where it is a file, a pipe or nothing.
HANDLE consoleOf(DWORD stream)
{
    const HANDLE handle = GetStdHandle(stream);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
        return nullptr;
    return handle;
}

// Writes the text to the console in pieces (older consoles refuse long writes), a surrogate
// pair within one.
bool writeToConsole(HANDLE console, QStringView text)
{
    constexpr qsizetype PieceLength = 8192;
    while (!text.isEmpty()) {
        qsizetype length = std::min(text.size(), PieceLength);
        if (length < text.size() && text.at(length - 1).isHighSurrogate())
            --length;
        DWORD written = 0;
        if (!WriteConsoleW(console, text.utf16(), DWORD(length), &written, nullptr) || written == 0)
            return false;
        text = text.sliced(qsizetype(written));
    }
    return true;
}
#endif

} // namespace

bool writeText(StandardStream stream, const QString &text)
{
#if defined(Q_OS_WIN)
    if (const HANDLE console =
            consoleOf(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE))
        return writeToConsole(console, text);
#endif
    FILE *const file = stream == StandardStream::Output ? stdout : stderr;
    const QByteArray bytes = text.toLocal8Bit();
    return std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), file)
               == std::size_t(bytes.size())
           && std::fflush(file) == 0;
}

StandardOutput::StandardOutput()
{
#if defined(Q_OS_WIN)
    m_console = consoleOf(STD_OUTPUT_HANDLE);
#endif
#if defined(F_SETPIPE_SZ)
    // A pipe of 1 MB holds a whole block of the writer, so that the reader and the writer take
    // turns less often. A pipe that cannot grow stays as it is.
    ::fcntl(OutputDescriptor, F_SETPIPE_SZ, 1 << 20);
#endif
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

SystemEncoder StandardOutput::encoder() const
{
#if defined(Q_OS_WIN)
    if (m_console)
        return SystemEncoder(CP_UTF8);
#endif
    return SystemEncoder();
}

qint64 StandardOutput::writeData(const char *data, qint64 size)
{
#if defined(Q_OS_WIN)
    if (m_console) {
        // A character split between two writes is kept by the decoder until its end comes.
        const QString text = m_consoleText.decode(QByteArrayView(data, size));
        if (writeToConsole(m_console, text))
            return size;
        setErrorString(qt_error_string(int(GetLastError())));
        return -1;
    }
    // Straight to the handle: the C runtime says EINVAL for a pipe whose reader went away.
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    qint64 written = 0;
    while (written < size) {
        DWORD now = 0;
        // WriteFile takes a DWORD: pieces of at most 1 GB.
        const auto piece = DWORD(std::min<qint64>(size - written, qint64(1) << 30));
        if (!WriteFile(output, data + written, piece, &now, nullptr)) {
            const DWORD error = GetLastError();
            // Windows says that the pipe is being closed, Wine that nobody is at its other end.
            m_readerClosed = error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE
                             || error == ERROR_PIPE_NOT_CONNECTED;
            setErrorString(qt_error_string(int(error)));
            return -1;
        }
        written += now;
    }
    return written;
#else
    qint64 written = 0;
    while (written < size) {
        const auto now = ::write(OutputDescriptor, data + written, std::size_t(size - written));
        if (now < 0) {
            if (errno == EINTR)
                continue;
            m_readerClosed = errno == EPIPE;
            setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
            return -1;
        }
        written += now;
    }
    return written;
#endif
}
