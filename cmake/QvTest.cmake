# One test binary per subsystem area; every test it holds carries that area's
# label, so that `ctest -L <area>` runs one part of the suite alone.
find_package(GTest REQUIRED)
include(GoogleTest)

set(QV_TEST_LABELS platform diag imaging broker_core broker_transport protocol scanclient driver e2e)

# qv_add_test(<name> LABEL <area> SOURCES <files...> LIBS <targets...>)
function(qv_add_test name)
    cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_LABEL IN_LIST QV_TEST_LABELS)
        message(FATAL_ERROR "test ${name}: label '${ARG_LABEL}' is not one of ${QV_TEST_LABELS}")
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
    gtest_discover_tests(${name}
        PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 120
        DISCOVERY_TIMEOUT 60)
endfunction()
