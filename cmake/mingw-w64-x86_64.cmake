# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix): the
# posix thread model, which std::thread and Qt's own threads need.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DPIMBRAKE_WINDOWS_QT=<Qt prefix> …
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# The Windows Qt, cross-built by scripts/windows-qt.sh; its tools (moc, uic, rcc) are the host's.
set(PIMBRAKE_WINDOWS_QT "" CACHE PATH "Prefix of the cross-built Windows Qt")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PIMBRAKE_WINDOWS_QT)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(PIMBRAKE_WINDOWS_QT)
    list(APPEND CMAKE_FIND_ROOT_PATH "${PIMBRAKE_WINDOWS_QT}")
    set(QT_HOST_PATH /usr CACHE PATH "")
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
endif()

# Libraries, headers and packages from the Windows side only: never the host's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
