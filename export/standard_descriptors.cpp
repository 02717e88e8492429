/*
 * Fills whichever of descriptors 0 to 2 are closed on Unix, and does nothing elsewhere.
 */
#include "standard_descriptors.h"

#include <QtGlobal>

#if defined(Q_OS_UNIX)
#    include <cerrno>
#    include <fcntl.h>
#    include <unistd.h>
#endif

void keepStandardDescriptorsTaken()
{
#if defined(Q_OS_UNIX)
    // Upward order matters: with 0 and 2 closed, open() returns 0 first, then 2.
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is the one just found closed.
        const int opened = ::open("/dev/null", descriptor == 0 ? O_WRONLY : O_RDONLY);
        if (opened != descriptor && opened >= 0)
            ::close(opened);
    }
#endif
}
