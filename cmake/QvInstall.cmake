# What the Windows build installs: one deployable folder, which
# `cmake --install <build folder> --prefix <folder>` lays out, holding the
# driver and the network device store's DLLs, the programs a user runs (the
# scan host and the store's table tool) and the licence notice of the runtime
# linked into every one of them; and apart from it the debug information of
# each, in component `debug`, which only `--component debug` installs. Every
# binary is one file that imports only the system's DLLs, so the folder needs
# nothing else, and each ships stripped.
#
# The mingw-w64 runtime (its C runtime start-up and library, and the thread
# runtime) is linked into each binary, and its licences ask that a binary
# copy reproduce their notices; Debian's package of it gives them all in one
# file. The compiler's own runtime (GCC's, under its runtime library
# exception) and zlib, linked into the scan host, ask for no notice in a
# binary copy.
find_file(QV_RUNTIME_LICENCE copyright PATHS /usr/share/doc/mingw-w64-x86-64-dev
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
install(FILES ${QV_RUNTIME_LICENCE} DESTINATION . RENAME mingw-w64-runtime-licence.txt COMPONENT runtime)

# qv_install_com_server(<name>): a DLL of qv_add_com_server, stripped as it
# is built, and the debug information beside it.
function(qv_install_com_server name)
    install(FILES $<TARGET_FILE:${name}> DESTINATION . COMPONENT runtime)
    install(FILES $<TARGET_FILE:${name}>.debug DESTINATION . COMPONENT debug EXCLUDE_FROM_ALL)
endfunction()

# qv_install_program(<name>): an executable, which the build keeps whole for
# the tests, stripped as it is installed; its debug information taken from
# the built one.
function(qv_install_program name)
    set(installed "\${CMAKE_INSTALL_PREFIX}/$<TARGET_FILE_NAME:${name}>")
    install(PROGRAMS $<TARGET_FILE:${name}> DESTINATION . COMPONENT runtime)
    install(CODE "execute_process(COMMAND ${QV_STRIP} --strip-all \"${installed}\" COMMAND_ERROR_IS_FATAL ANY)"
        COMPONENT runtime)
    install(CODE "execute_process(COMMAND ${QV_OBJCOPY} --only-keep-debug $<TARGET_FILE:${name}> \"${installed}.debug\"
                                  COMMAND_ERROR_IS_FATAL ANY)"
        COMPONENT debug EXCLUDE_FROM_ALL)
endfunction()
