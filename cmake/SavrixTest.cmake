# savrix_add_test(NAME SOURCES a.cpp b.cpp LIBS x y)
# One QtTest executable per area, run offscreen with a fresh profile per run.
function(savrix_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SAVRIX_BUILD_DIR=${SAVRIX_OUTPUT_DIR}"
    TIMEOUT 300)
endfunction()
