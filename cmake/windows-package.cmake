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

# CMake's own installer script asks for administrator rights and puts a user's own install in
# the Documents folder; this copy installs per user without them, in the usual per-user place,
# and for all users into Program Files when run by an administrator. It is a 64-bit installer
# for a 64-bit program: it runs where the program does, under Wine's wine64 too.
file(READ ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in nsis_template)
foreach(change "RequestExecutionLevel admin|RequestExecutionLevel user"
               "  Name \"@CPACK_NSIS_PACKAGE_NAME@\"|  Target amd64-unicode\n  Name \"@CPACK_NSIS_PACKAGE_NAME@\""
               "$DOCUMENTS\\@CPACK_PACKAGE_INSTALL_DIRECTORY@|$LOCALAPPDATA\\Programs\\@CPACK_PACKAGE_INSTALL_DIRECTORY@")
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
