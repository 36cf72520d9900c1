# `cpack -G DEB` in the build folder makes parvello_VERSION_ARCH.deb (the
# programs stripped, Depends from dpkg-shlibdeps) and parvello-dbgsym_*.ddeb,
# which holds their debug information by build id.
set(CPACK_PACKAGE_NAME parvello)
set(CPACK_PACKAGE_VENDOR "The Parvello developers")
set(CPACK_PACKAGE_CONTACT "The Parvello developers <packages@parvello.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "duplicate file finder for the desktop and the command line")
set(CPACK_PACKAGE_DESCRIPTION
  "Parvello finds files with identical content in the folders you choose and
shows them in groups, comparing them byte for byte. The copies you do not need
can be deleted, moved to the trash, replaced by hard links or listed.
The package holds the desktop program (parvello, Qt 6) and the command line
program parvello-find.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://parvello.org")
set(CPACK_PACKAGE_INSTALL_DIRECTORY parvello)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's icons are SVG files, read through Qt's SVG plugin, which no
# library the programs link to names.
if(PARVELLO_BUILD_UI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6 (>= ${Qt6_VERSION_MAJOR}.${Qt6_VERSION_MINOR})")
endif()
# Also strips the programs in the main package (CPACK_STRIP_FILES would strip
# them before their debug information could be split off).
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# The installed files are root's, whoever builds the package.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

include(CPack)
