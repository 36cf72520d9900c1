# What an install holds besides the programs and the language files (those
# are installed beside their targets): the man pages and the changelog,
# compressed as Debian has them, and with the window its AppStream metadata.
set(man_pages parvello-find.1)
if(PARVELLO_BUILD_UI)
  list(APPEND man_pages parvello.1)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/org.parvello.Parvello.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()
set(compressed_pages)
foreach(page IN LISTS man_pages)
  set(source ${PROJECT_SOURCE_DIR}/resources/man/${page})
  set(compressed ${PROJECT_BINARY_DIR}/man/${page}.gz)
  # -n: no name or time stamp inside, so the same page gives the same bytes.
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND gzip -9nc ${source} > ${compressed}
    DEPENDS ${source} VERBATIM)
  list(APPEND compressed_pages ${compressed})
endforeach()
set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/resources/debian/changelog > ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/debian/changelog VERBATIM)
add_custom_target(compressed_documents ALL DEPENDS ${compressed_pages} ${changelog})
install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/parvello)
