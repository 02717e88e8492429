# The Windows program as it ships: pimbrake.exe and pimbrake-cli.exe with the Qt DLLs and plugins it needs and the
# MinGW runtime, in a zip (cpack -G ZIP) and in an installer (cpack -G NSIS).

install(TARGETS pimbrake RUNTIME DESTINATION .)
# The console program beside it, for terminals and scripts: it needs Qt's core alone.
install(TARGETS pimbrake-cli RUNTIME DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
        DESTINATION .)
# Qt looks for its plugins in folders beside the program.
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                    OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${runtime_path}")
        message(FATAL_ERROR "the compiler knows no ${runtime}")
    endif()
    install(FILES ${runtime_path} DESTINATION .)
endforeach()
# The DLLs come with their symbols (Debian's libstdc++ has 20 MB of them); CPack strips only
# what the build made.
install(CODE "set(pimbrake_strip \"${CMAKE_STRIP}\")")
install(CODE [[
    file(GLOB_RECURSE dlls "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/*.dll")
    foreach(dll IN LISTS dlls)
        execute_process(COMMAND "${pimbrake_strip}" --strip-unneeded "${dll}" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
]])

# The licences beside the program: its own, and what the LGPL-3.0 of the Qt DLLs asks of a
# program that ships them: that licence and the GPL-3.0 it builds on, a notice of which Qt it is,
# where its source is and that the DLLs may be replaced, and the copyright file of that source
# (Qt and the libraries built into it). The MinGW runtime DLLs come with theirs.
set(pimbrake_licence_texts
    "/usr/share/common-licenses/LGPL-3|LGPL-3.0.txt"
    "/usr/share/common-licenses/GPL-3|GPL-3.0.txt"
    "/usr/share/doc/libqt6core6/copyright|Qt-copyright.txt"
    "/usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright|MinGW-runtime-copyright.txt"
    "/usr/share/doc/mingw-w64-x86-64-dev/copyright|winpthreads-copyright.txt")
# A Windows reader's editor wants CR LF: the texts are copied with them.
function(pimbrake_windows_text from to)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${from}")
    file(READ "${from}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "${to}" "${text}")
endfunction()
foreach(text IN LISTS pimbrake_licence_texts)
    string(REPLACE "|" ";" text "${text}")
    list(GET text 0 from)
    list(GET text 1 name)
    if(NOT EXISTS "${from}")
        message(FATAL_ERROR "${from} is missing: its package ships it")
    endif()
    pimbrake_windows_text("${from}" "${CMAKE_BINARY_DIR}/licenses/${name}")
    install(FILES "${CMAKE_BINARY_DIR}/licenses/${name}" DESTINATION licenses)
endforeach()
# The cross-built Qt is built from Debian's source of the host's Qt (scripts/windows-qt.sh).
execute_process(COMMAND dpkg-query -W -f=\${Version} qt6-base-dev
                OUTPUT_VARIABLE PIMBRAKE_QT_SOURCE_VERSION OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(PIMBRAKE_QT_VERSION ${Qt6_VERSION})
set(PIMBRAKE_QT_SERIES ${Qt6_VERSION_MAJOR}.${Qt6_VERSION_MINOR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/qt-notice.txt.in ${CMAKE_BINARY_DIR}/Qt-NOTICE.lf.txt @ONLY)
pimbrake_windows_text(${CMAKE_BINARY_DIR}/Qt-NOTICE.lf.txt ${CMAKE_BINARY_DIR}/licenses/Qt-NOTICE.txt)
install(FILES ${CMAKE_BINARY_DIR}/licenses/Qt-NOTICE.txt DESTINATION licenses)
pimbrake_windows_text(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt)
install(FILES ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION .)
# The installer's licence page shows the program's licence; it asks no agreement of the user.
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt)
# Pimbrake's own source of this build, beside its licence: the files the project keeps, made into
# a zip when the program is built.
set(pimbrake_source_zip ${CMAKE_BINARY_DIR}/pimbrake-${PROJECT_VERSION}-source.zip)
add_custom_target(pimbrake_source_zip ALL
    COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/source-zip.sh ${PROJECT_SOURCE_DIR} ${pimbrake_source_zip}
    BYPRODUCTS ${pimbrake_source_zip} VERBATIM)
install(FILES ${pimbrake_source_zip} DESTINATION source)

# The packages' name without its ending, for the tests too (CPack changes its own variable).
set(PIMBRAKE_WINDOWS_PACKAGE pimbrake-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_PACKAGE_FILE_NAME ${PIMBRAKE_WINDOWS_PACKAGE})
set(CPACK_PACKAGE_INSTALL_DIRECTORY Pimbrake)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Pimbrake)
# The Start-menu shortcut: pimbrake.exe, with the icon of its resources.
set(CPACK_PACKAGE_EXECUTABLES pimbrake Pimbrake)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_PACKAGE_NAME Pimbrake)
set(CPACK_NSIS_DISPLAY_NAME "Pimbrake ${PROJECT_VERSION}")
set(CPACK_NSIS_INSTALLED_ICON_NAME pimbrake.exe)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/window/data/org.pimbrake.Pimbrake.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/window/data/org.pimbrake.Pimbrake.ico)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
# The values below are NSIS script, quotes and all: CPack writes them as they are.
set(CPACK_VERBATIM_VARIABLES ON)
# The Finish page offers to start the program ("Run Pimbrake").
set(CPACK_NSIS_MUI_FINISHPAGE_RUN pimbrake.exe)
# The installer's own version information, as its file's properties show it.
set(CPACK_NSIS_DEFINES "
  VIProductVersion ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0
  VIFileVersion ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0
  VIAddVersionKey /LANG=1033 ProductName Pimbrake
  VIAddVersionKey /LANG=1033 ProductVersion ${PROJECT_VERSION}
  VIAddVersionKey /LANG=1033 CompanyName \"${PIMBRAKE_VENDOR}\"
  VIAddVersionKey /LANG=1033 LegalCopyright \"${PIMBRAKE_COPYRIGHT}\"
  VIAddVersionKey /LANG=1033 FileDescription \"Pimbrake ${PROJECT_VERSION} Setup\"
  VIAddVersionKey /LANG=1033 FileVersion ${PROJECT_VERSION}
  !include FileFunc.nsh")
# Settings, Apps shows the size of the installed folder (in KB, a number).
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  \${GetSize} \"$INSTDIR\" \"/S=0K\" $0 $1 $2
  IntFmt $0 \"0x%08X\" $0
  WriteRegDWORD SHCTX \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}\" EstimatedSize $0")

# CMake's own installer script asks for administrator rights and puts a user's own install in
# the Documents folder; this copy installs per user without them, in the usual per-user place,
# and for all users into Program Files when run by an administrator. It is a 64-bit installer
# for a 64-bit program: it runs where the program does, under Wine's wine64 too.
file(READ ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in nsis_template)
foreach(change "RequestExecutionLevel admin|RequestExecutionLevel user"
               "  Name \"@CPACK_NSIS_PACKAGE_NAME@\"|  Target amd64-unicode\n  Name \"@CPACK_NSIS_PACKAGE_NAME@\""
               "$DOCUMENTS\\@CPACK_PACKAGE_INSTALL_DIRECTORY@|$LOCALAPPDATA\\Programs\\@CPACK_PACKAGE_INSTALL_DIRECTORY@"
               "  @CPACK_NSIS_LICENSE_PAGE@|  !define MUI_LICENSEPAGE_BUTTON \"$(^NextBtn)\"\n  !define MUI_LICENSEPAGE_TEXT_BOTTOM \"The Qt libraries that Pimbrake uses have licences of their own: see the folder licenses where it is installed.\"\n  @CPACK_NSIS_LICENSE_PAGE@"
               # NoModify and NoRepair are numbers, as Windows reads them; the vendor's key goes
               # with the program's once empty.
               "  Push \"NoRepair\"\n  Push \"1\"\n  Call ConditionalAddToRegistry|  WriteRegDWORD SHCTX \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@\" NoRepair 1"
               "  Push \"NoModify\"\n  Push \"1\"\n  Call ConditionalAddToRegistry|  WriteRegDWORD SHCTX \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@\" NoModify 1"
               "  DeleteRegKey SHCTX \"Software\\@CPACK_PACKAGE_VENDOR@\\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@\"|  DeleteRegKey SHCTX \"Software\\@CPACK_PACKAGE_VENDOR@\\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@\"\n  DeleteRegKey /ifempty SHCTX \"Software\\@CPACK_PACKAGE_VENDOR@\"")
    string(REPLACE "|" ";" change "${change}")
    list(GET change 0 from)
    list(GET change 1 to)
    string(FIND "${nsis_template}" "${from}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "CMake's NSIS template has no '${from}'")
    endif()
    string(REPLACE "${from}" "${to}" nsis_template "${nsis_template}")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/nsis/NSIS.template.in "${nsis_template}")
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_BINARY_DIR}/nsis)
