# In-process COM server libraries: a module that exports only the entry
# points of platform/dll_entry_points.h.
#
# On Windows a DLL whose export table is exactly the list of the .def file,
# with the compiler's runtime linked in, so that it needs no DLL of the
# compiler's; the C runtime's DLL entry calls its DllMain, which it does not
# export. Elsewhere a module that the module loader opens: its own code is
# compiled with hidden visibility, the static libraries it links are kept out
# of its exports, and the export list hides whatever is left, so that a host
# linking the same libraries never interposes its copies on the library's,
# nor the library on the host's.
set(QV_COM_SERVER_DEFINITIONS ${CMAKE_CURRENT_LIST_DIR}/com_server.def)
set(QV_COM_SERVER_EXPORTS ${CMAKE_CURRENT_LIST_DIR}/com_server_exports.map)

# qv_add_com_server(<name> SOURCES <files...> LIBS <targets...>)
function(qv_add_com_server name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} MODULE ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    if(WIN32)
        target_sources(${name} PRIVATE ${QV_COM_SERVER_DEFINITIONS})
        set_target_properties(${name} PROPERTIES PREFIX "")
        target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
        return()
    endif()
    set_target_properties(${name} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        LINK_DEPENDS ${QV_COM_SERVER_EXPORTS})
    target_link_options(${name} PRIVATE
        "LINKER:--version-script=${QV_COM_SERVER_EXPORTS}"
        "LINKER:--exclude-libs,ALL")
endfunction()
