# In-process COM server libraries: a module that exports only the entry
# points of platform/dll_entry_points.h.
#
# On Windows a DLL whose export table is exactly the list of the .def file,
# with the compiler's whole runtime, its thread runtime among it, linked in:
# it imports only the system's DLLs, so that every loader finds all it needs
# whichever way the DLL is named and wherever it lies, and nothing another
# program loaded under a runtime's name can take its place. The C runtime's
# DLL entry calls its DllMain, which it does not export. Elsewhere a module
# that the module loader opens: its own code is compiled with hidden
# visibility, the static libraries it links are kept out of its exports,
# and the export list hides whatever is left, so that a host linking the
# same libraries never interposes its copies on the library's, nor the
# library on the host's.
#
# On Windows the DLL also carries its binary type library as resource
# TYPELIB 1, where the system's type-library registration reads it: widl
# compiles the library's IDL against the base IDL files that Wine's
# development package ships. Elsewhere nothing reads a binary type library.
# Its other resources come from the resource scripts given, compiled by
# windres. The DLL ships stripped, its debug information in <dll>.debug
# beside it, which a debugger finds through the DLL's debug link; the
# install step lays them out apart (cmake/QvInstall.cmake).
set(QV_COM_SERVER_DEFINITIONS ${CMAKE_CURRENT_LIST_DIR}/com_server.def)
set(QV_COM_SERVER_EXPORTS ${CMAKE_CURRENT_LIST_DIR}/com_server_exports.map)
if(WIN32)
    enable_language(RC)
    find_program(QV_WIDL NAMES ${QV_MINGW_TRIPLE}-widl NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    find_path(QV_BASE_IDL_DIR oaidl.idl PATHS /usr/include/wine/wine/windows NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    find_program(QV_OBJCOPY NAMES ${QV_MINGW_TRIPLE}-objcopy NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    find_program(QV_STRIP NAMES ${QV_MINGW_TRIPLE}-strip NO_CMAKE_FIND_ROOT_PATH REQUIRED)
endif()

# The type library's resource: its IDL `idl` compiled into a .tlb beside the
# resource script that names it.
function(qv_embed_type_library name idl)
    get_filename_component(stem ${idl} NAME_WE)
    set(library ${CMAKE_CURRENT_BINARY_DIR}/${stem}.tlb)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${stem}.rc)
    add_custom_command(OUTPUT ${library}
        COMMAND ${QV_WIDL} --win64 -t -I ${QV_BASE_IDL_DIR} -o ${library} ${CMAKE_CURRENT_SOURCE_DIR}/${idl}
        DEPENDS ${idl}
        COMMENT "Compiling type library ${stem}.tlb"
        VERBATIM)
    file(CONFIGURE OUTPUT ${script} CONTENT "1 TYPELIB \"${library}\"\n")
    set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS ${library})
    target_sources(${name} PRIVATE ${script})
endfunction()

# The DLL's debug information moved into a file beside it.
function(qv_split_debug_information name)
    set(debug $<TARGET_FILE:${name}>.debug)
    add_custom_command(TARGET ${name} POST_BUILD
        COMMAND ${QV_OBJCOPY} --only-keep-debug $<TARGET_FILE:${name}> ${debug}
        COMMAND ${QV_STRIP} --strip-all $<TARGET_FILE:${name}>
        COMMAND ${QV_OBJCOPY} --add-gnu-debuglink=${debug} $<TARGET_FILE:${name}>
        VERBATIM)
endfunction()

# qv_add_com_server(<name> SOURCES <files...> LIBS <targets...> [TYPE_LIBRARY <idl>]
#                   [RESOURCES <resource scripts...>])
function(qv_add_com_server name)
    cmake_parse_arguments(ARG "" "TYPE_LIBRARY" "SOURCES;LIBS;RESOURCES" ${ARGN})
    add_library(${name} MODULE ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    if(WIN32)
        target_sources(${name} PRIVATE ${QV_COM_SERVER_DEFINITIONS})
        if(ARG_TYPE_LIBRARY)
            qv_embed_type_library(${name} ${ARG_TYPE_LIBRARY})
        endif()
        target_sources(${name} PRIVATE ${ARG_RESOURCES})
        qv_split_debug_information(${name})
        set_target_properties(${name} PROPERTIES PREFIX "")
        target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
        qv_install_com_server(${name})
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
