# The resources of a Windows program of the project: its icon, its version with the product's
# name, maker and copyright, and its application manifest.
#   pimbrake_windows_resources(TARGET NAME DESCRIPTION)
set(PIMBRAKE_WINDOWS_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR})
function(pimbrake_windows_resources target name description)
    set(PIMBRAKE_RESOURCE_NAME ${name})
    set(PIMBRAKE_RESOURCE_DESCRIPTION ${description})
    set(PIMBRAKE_ICON ${PROJECT_SOURCE_DIR}/window/data/org.pimbrake.Pimbrake.ico)
    set(PIMBRAKE_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${name}.manifest)
    configure_file(${PIMBRAKE_WINDOWS_RESOURCES_DIR}/windows.manifest.in ${PIMBRAKE_MANIFEST} @ONLY)
    configure_file(${PIMBRAKE_WINDOWS_RESOURCES_DIR}/windows-resources.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
    # The manifest is read when the resources are compiled.
    set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc APPEND PROPERTY OBJECT_DEPENDS
                 ${PIMBRAKE_MANIFEST} ${PIMBRAKE_ICON})
endfunction()
