# The core: everything that is not a window, one static library per layer
# (arrows point down: engine, deletion, localisation, settings, shell ->
# platform). parvello_core gathers them. None links Qt; cmake/CheckLayers.cmake
# fails the build when a core file includes a Qt header or a layer above
# its own.
add_custom_target(check_layers
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
  COMMENT "Checking that the core includes no Qt header and no layer above its own")

function(parvello_core_layer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  list(TRANSFORM ARG_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/${name}/)
  add_library(parvello_${name} STATIC ${ARG_SOURCES})
  target_include_directories(parvello_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(parvello_${name} PUBLIC ${ARG_DEPENDS})
  add_dependencies(parvello_${name} check_layers)
endfunction()

# ICU as the system's shared libraries, or, for a program whose property
# PARVELLO_BUILT_IN_ICU is set, from its static libraries (libicu-dev has
# them), built into it.
find_library(ICU_I18N_STATIC libicui18n.a)
find_library(ICU_UC_STATIC libicuuc.a)
find_library(ICU_DATA_STATIC libicudata.a)
set(PARVELLO_ICU_STATIC_FOUND OFF)
if(ICU_I18N_STATIC AND ICU_UC_STATIC AND ICU_DATA_STATIC)
  set(PARVELLO_ICU_STATIC_FOUND ON)
endif()
set(icu_static "${ICU_I18N_STATIC}$<SEMICOLON>${ICU_UC_STATIC}$<SEMICOLON>${ICU_DATA_STATIC}")
add_library(parvello_icu INTERFACE)
target_link_libraries(parvello_icu INTERFACE
  "$<IF:$<BOOL:$<TARGET_PROPERTY:PARVELLO_BUILT_IN_ICU>>,${icu_static}$<SEMICOLON>${CMAKE_DL_LIBS},ICU::i18n$<SEMICOLON>ICU::uc>")

parvello_core_layer(platform
  SOURCES case_mapping.cpp collation.cpp error_text.cpp file_delete.cpp file_identity.cpp
    file_reader.cpp folder_listing.cpp hard_link.cpp list_file.cpp local_time.cpp memory.cpp open_files.cpp
    program_folder.cpp safe_open.cpp thread_start.cpp trash.cpp utf8.cpp whole_file.cpp
    worker_thread.cpp
  DEPENDS parvello_icu Threads::Threads)
target_compile_definitions(parvello_platform PUBLIC PARVELLO_VERSION="${PROJECT_VERSION}"
  PARVELLO_SHORT_VERSION="${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")

parvello_core_layer(engine
  SOURCES compare_runs.cpp crc32.cpp display_order.cpp group_numbers.cpp file_mask.cpp
    name_order.cpp result_summary.cpp scan.cpp scan_order.cpp search.cpp search_job.cpp
    search_request.cpp search_scope.cpp size_order.cpp task_pool.cpp
  DEPENDS parvello_platform)
parvello_core_layer(deletion SOURCES deletion_job.cpp keep_rules.cpp DEPENDS parvello_platform)
parvello_core_layer(localisation
  SOURCES language_choice.cpp language_files.cpp phrases.cpp text_encoding.cpp phrase_table.cpp
  DEPENDS parvello_platform)
parvello_core_layer(settings SOURCES ini_file.cpp scope_settings.cpp settings_file.cpp view_settings.cpp
  DEPENDS parvello_platform)
parvello_core_layer(shell SOURCES text_forms.cpp DEPENDS parvello_platform)

add_library(parvello_core INTERFACE)
target_link_libraries(parvello_core INTERFACE parvello_engine parvello_deletion
  parvello_localisation parvello_settings parvello_shell)
