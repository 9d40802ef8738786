# In-process COM server libraries: a module that the module loader opens and
# that exports only the entry points of platform/dll_entry_points.h. Its own
# code is compiled with hidden visibility, the static libraries it links are
# kept out of its exports, and the export list hides whatever is left, so
# that a host linking the same libraries never interposes its copies on the
# library's, nor the library on the host's.
set(QV_COM_SERVER_EXPORTS ${CMAKE_CURRENT_LIST_DIR}/com_server_exports.map)

# qv_add_com_server(<name> SOURCES <files...> LIBS <targets...>)
function(qv_add_com_server name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} MODULE ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        LINK_DEPENDS ${QV_COM_SERVER_EXPORTS})
    target_link_options(${name} PRIVATE
        "LINKER:--version-script=${QV_COM_SERVER_EXPORTS}"
        "LINKER:--exclude-libs,ALL")
endfunction()
