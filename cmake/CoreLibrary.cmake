# The core: everything that is not a window, one static library per layer
# (arrows point down: engine, deletion, localisation, settings -> platform;
# shell -> platform). parvello_core gathers them. None links Qt; the check
# below also fails the build when a core file includes a Qt header.
function(parvello_core_layer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_SOURCES})
  if(sources)
    add_library(parvello_${name} STATIC ${sources})
    target_include_directories(parvello_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(parvello_${name} PUBLIC ${ARG_DEPENDS})
    add_dependencies(parvello_${name} check_core_has_no_qt)
  else()  # a layer whose sources are not written yet
    add_library(parvello_${name} INTERFACE)
    target_include_directories(parvello_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(parvello_${name} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

add_custom_target(check_core_has_no_qt
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckNoQt.cmake
  COMMENT "Checking that the core includes no Qt header")

set(src ${PROJECT_SOURCE_DIR})
parvello_core_layer(platform SOURCES ${src}/platform/*.cpp DEPENDS ICU::uc ICU::i18n Threads::Threads)
target_compile_definitions(parvello_platform PUBLIC PARVELLO_VERSION="${PROJECT_VERSION}")

parvello_core_layer(engine SOURCES ${src}/engine/*.cpp DEPENDS parvello_platform)
parvello_core_layer(deletion SOURCES ${src}/deletion/*.cpp DEPENDS parvello_platform)
parvello_core_layer(localisation SOURCES ${src}/localisation/*.cpp DEPENDS parvello_platform)
parvello_core_layer(settings SOURCES ${src}/settings/*.cpp DEPENDS parvello_platform)
parvello_core_layer(shell SOURCES ${src}/shell/functions.cpp DEPENDS parvello_platform)

add_library(parvello_core INTERFACE)
target_link_libraries(parvello_core INTERFACE parvello_engine parvello_deletion
  parvello_localisation parvello_settings parvello_shell)
