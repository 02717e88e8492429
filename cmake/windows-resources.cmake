# The resources of a Windows program of the project: its icon, its version with the product's
# name, maker and copyright, and with MANIFEST its application manifest (Windows 10, long paths,
# the rights of whoever starts it). The window program has none: under Wine, with it, the
# installed program did not end after Exit in most runs; Qt makes it aware of each monitor's
# scale as it starts.
#   pimbrake_windows_resources(TARGET NAME DESCRIPTION [MANIFEST])
set(PIMBRAKE_WINDOWS_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR})
function(pimbrake_windows_resources target name description)
    set(PIMBRAKE_RESOURCE_NAME ${name})
    set(PIMBRAKE_RESOURCE_DESCRIPTION ${description})
    set(PIMBRAKE_ICON ${PROJECT_SOURCE_DIR}/window/data/org.pimbrake.Pimbrake.ico)
    set(PIMBRAKE_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${name}.manifest)
    set(PIMBRAKE_MANIFEST_RESOURCE "")
    if(ARGV3 STREQUAL "MANIFEST")
        configure_file(${PIMBRAKE_WINDOWS_RESOURCES_DIR}/windows.manifest.in ${PIMBRAKE_MANIFEST}
                       @ONLY)
        # CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST
        set(PIMBRAKE_MANIFEST_RESOURCE "1 24 \"${PIMBRAKE_MANIFEST}\"")
    endif()
    configure_file(${PIMBRAKE_WINDOWS_RESOURCES_DIR}/windows-resources.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
    # The manifest is read when the resources are compiled.
    set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc APPEND PROPERTY OBJECT_DEPENDS
                 ${PIMBRAKE_ICON})
    if(PIMBRAKE_MANIFEST_RESOURCE)
        set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc APPEND PROPERTY OBJECT_DEPENDS
                     ${PIMBRAKE_MANIFEST})
    endif()
endfunction()
