# savrix_add_test(NAME SOURCES a.cpp b.cpp LIBS x y)
# One QtTest executable per area, run offscreen. Tests sit next to the module so that the
# add-on finds its "mui" folder beside its code there too.
function(savrix_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SAVRIX_OUTPUT_DIR})
  if(TARGET savrix_mui)
    add_dependencies(${name} savrix_mui)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SAVRIX_BUILD_DIR=${SAVRIX_OUTPUT_DIR}"
    TIMEOUT 300)
endfunction()
