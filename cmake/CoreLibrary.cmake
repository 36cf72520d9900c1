# The core: everything that is not a window. It links no Qt; the check below
# fails the build when a core file includes a Qt header.
file(GLOB PARVELLO_CORE_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/platform/*.cpp
  ${PROJECT_SOURCE_DIR}/engine/*.cpp
  ${PROJECT_SOURCE_DIR}/deletion/*.cpp
  ${PROJECT_SOURCE_DIR}/localisation/*.cpp
  ${PROJECT_SOURCE_DIR}/settings/*.cpp
  ${PROJECT_SOURCE_DIR}/shell/functions.cpp)
file(GLOB PARVELLO_CORE_HEADERS CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/platform/*.h
  ${PROJECT_SOURCE_DIR}/engine/*.h
  ${PROJECT_SOURCE_DIR}/deletion/*.h
  ${PROJECT_SOURCE_DIR}/localisation/*.h
  ${PROJECT_SOURCE_DIR}/settings/*.h
  ${PROJECT_SOURCE_DIR}/shell/functions.h)

add_library(parvello_core STATIC ${PARVELLO_CORE_SOURCES} ${PARVELLO_CORE_HEADERS})
target_include_directories(parvello_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(parvello_core PUBLIC ICU::uc ICU::i18n Threads::Threads)
target_compile_definitions(parvello_core PUBLIC PARVELLO_VERSION="${PROJECT_VERSION}")

add_custom_target(check_core_has_no_qt ALL
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR}
          -P ${PROJECT_SOURCE_DIR}/cmake/CheckNoQt.cmake
  COMMENT "Checking that the core includes no Qt header")
add_dependencies(parvello_core check_core_has_no_qt)
