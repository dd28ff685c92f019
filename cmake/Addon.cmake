# The add-on: one internal library (savrix_core) that the shared module and every test
# link against; the module adds only the two exports.
set(SAVRIX_ADDON_DIRS shell window localbackup pages widgets crashrecover cloudbackup repair)
set(SAVRIX_CORE_SOURCES)
foreach(dir ${SAVRIX_ADDON_DIRS})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
  list(APPEND SAVRIX_CORE_SOURCES ${_src})
endforeach()
# Catalogue files belong to savrix_catalogue; the exports and the Windows file are not core.
foreach(f ${SAVRIX_CATALOGUE_SOURCES})
  list(REMOVE_ITEM SAVRIX_CORE_SOURCES ${f})
endforeach()
list(REMOVE_ITEM SAVRIX_CORE_SOURCES
  ${CMAKE_SOURCE_DIR}/shell/savrixexports.cpp
  ${CMAKE_SOURCE_DIR}/shell/platform_win.cpp
  ${CMAKE_SOURCE_DIR}/shell/platform_win32.cpp)

add_library(savrix_core STATIC ${SAVRIX_CORE_SOURCES})
target_include_directories(savrix_core PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(savrix_core PUBLIC orbalis savrix_catalogue savrix_preview Qt5::Core Qt5::Gui Qt5::Widgets)

add_library(savrix MODULE ${CMAKE_SOURCE_DIR}/shell/savrixexports.cpp)
target_link_libraries(savrix PRIVATE savrix_core)
# Nothing but the two entry points leaves the module.
target_link_options(savrix PRIVATE
  -Wl,--version-script=${CMAKE_SOURCE_DIR}/shell/savrix.map -Wl,--no-undefined)
set_target_properties(savrix PROPERTIES PREFIX "lib" LINK_DEPENDS ${CMAKE_SOURCE_DIR}/shell/savrix.map)
add_dependencies(savrix savrix_mui)
