# One test binary per subsystem area; every test it holds carries that area's
# label, so that `ctest -L <area>` runs one part of the suite alone.
if(WIN32)
    # GoogleTest built from Debian's source package with the cross compiler;
    # it names its targets as the Linux build's packaged libraries are named.
    set(QV_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for Windows")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${QV_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)

set(QV_TEST_LABELS platform diag imaging broker_core broker_transport protocol scanclient driver e2e)

# qv_add_test(<name> [PORTABLE] [SYSTEM_STATE] LABEL <area> [RESOURCE_LOCK <resource>]
#             [FIXTURE <fixture>] SOURCES <files...> LIBS <targets...>)
# A PORTABLE test runs in both builds; the Windows build (under Wine) has
# only those. Tests that name one resource never run at the same time; tests
# that name a fixture run after the tests that set it up.
# SYSTEM_STATE names such a resource for tests that use the registry, the
# log's shared section or the user's own folder (the driver's registration,
# the Imaging class key's instances, the realignment log): each Linux test has
# a state folder of its own, but on Windows every process shares them, so
# there such tests run one at a time.
function(qv_add_test name)
    cmake_parse_arguments(ARG "PORTABLE;SYSTEM_STATE" "LABEL;RESOURCE_LOCK;FIXTURE" "SOURCES;LIBS" ${ARGN})
    if(WIN32 AND ARG_SYSTEM_STATE)
        set(ARG_RESOURCE_LOCK windows_system_state)
    endif()
    if(NOT ARG_LABEL IN_LIST QV_TEST_LABELS)
        message(FATAL_ERROR "test ${name}: label '${ARG_LABEL}' is not one of ${QV_TEST_LABELS}")
    endif()
    if(WIN32 AND NOT ARG_PORTABLE)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
    if(WIN32)
        target_link_libraries(${name} PRIVATE qv_debug_sink_capture)
    endif()
    set(scheduling)
    if(ARG_RESOURCE_LOCK)
        set(scheduling RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
    endif()
    if(ARG_FIXTURE)
        list(APPEND scheduling FIXTURES_REQUIRED ${ARG_FIXTURE})
    endif()
    gtest_discover_tests(${name}
        PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 120 ${scheduling}
        DISCOVERY_TIMEOUT 60)
endfunction()
