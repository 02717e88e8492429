#include "standard_output.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(Q_OS_WIN)
#    include <fcntl.h>
#    include <io.h>
#else
#    include <fcntl.h>
#    include <unistd.h>
#endif

namespace {

constexpr int OutputDescriptor = 1;

long writeSome(const char *data, qint64 size)
{
#if defined(Q_OS_WIN)
    // _write takes an unsigned int: pieces of at most 1 GB.
    return ::_write(OutputDescriptor, data, unsigned(std::min<qint64>(size, qint64(1) << 30)));
#else
    return long(::write(OutputDescriptor, data, std::size_t(size)));
#endif
}

} // namespace

StandardOutput::StandardOutput()
{
#if defined(Q_OS_WIN)
    // Bytes as they are: the C runtime would otherwise write every LF as CR LF.
    ::_setmode(OutputDescriptor, _O_BINARY);
#endif
#if defined(F_SETPIPE_SZ)
    // A pipe of 1 MB holds a whole block of the writer, so that the reader and the writer take
    // turns less often. A pipe that cannot grow stays as it is.
    ::fcntl(OutputDescriptor, F_SETPIPE_SZ, 1 << 20);
#endif
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 StandardOutput::writeData(const char *data, qint64 size)
{
    qint64 written = 0;
    while (written < size) {
        const long now = writeSome(data + written, size - written);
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
}
