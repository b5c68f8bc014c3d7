# qmx_add_gtest(<name> SOURCES <files...> LIBS <targets...>)
# A GoogleTest binary whose cases ctest lists one by one.
function(qmx_add_gtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main qmx_warnings)
    target_compile_definitions(${name} PRIVATE QMX_TESTDATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QMX5E_LANG=ja;QMX_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# qmx_add_qtest(<name> SOURCES <files...> LIBS <targets...>)
# A Qt Test binary (QTEST_MAIN), run as one ctest test with the offscreen platform.
function(qmx_add_qtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test qmx_warnings)
    target_compile_definitions(${name} PRIVATE QMX_TESTDATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QMX5E_LANG=ja;QMX_BUILD_DIR=${CMAKE_BINARY_DIR}"
        TIMEOUT 300)
endfunction()
