# Install rules and the Debian package (scripts/package). Relocatable: every RPATH is relative to
# the binary that carries it.

set_target_properties(zyhost zydb PROPERTIES INSTALL_RPATH "$ORIGIN/${ZY_LIB_FROM_BIN}")
set_target_properties(zyplatform zykc gridtool reportview PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS zyhost zydb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS zyplatform zykc gridtool reportview LIBRARY DESTINATION ${ZY_INSTALL_LIBDIR})
# The SQL migrations are compiled into zydb and zyhost (Qt resources): nothing to install.

# The launcher's entry and icon, under the name the host gives itself (setDesktopFileName).
install(FILES suite/host/zyhost.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 48 128 256)
  install(FILES suite/host/icons/zyhost-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME zyhost.png)
endforeach()

# Manual pages, compressed as Debian keeps them.
foreach(page zyhost zydb)
  set(_gz ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/docs/man/${page}.1 > ${_gz}
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/${page}.1 VERBATIM)
  list(APPEND _man_pages ${_gz})
endforeach()
add_custom_target(zy_man_pages ALL DEPENDS ${_man_pages})
install(FILES ${_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Debian's copyright file (machine-readable format) and the changelog of this native package.
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${_changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(zy_changelog ALL DEPENDS ${_changelog})
install(FILES ${_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB _docs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/images DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/samples DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zykc)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "库存管理: storage locations and stock-count-determined sales")
set(CPACK_PACKAGE_DESCRIPTION "The stock-control plug-in of a retail back-office suite with
its host zyhost (login, launcher), the grid-tools and print libraries, and the
database tool zydb (SQLite or PostgreSQL).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# No domain of the team's own exists yet: example.org stands for it until one does.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "zykc team <zykc@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The linked libraries (libc, Qt, libpq, SQLite, libxlsxwriter, minizip, zint, libcrypto) come from
# dpkg-shlibdeps, which reads the binaries' symbols; the suite's own libraries in the private
# folder are looked up there
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# (relative to the staging root, where CPack runs dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/${ZY_INSTALL_LIBDIR})
# What the programs load at run time, which no symbol shows: Qt's SQL drivers and platform
# plug-ins, Qt's Chinese catalogue, the printing font and the icon theme. scripts/setup run
# installs the same.
string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6sql6-sqlite" "libqt6sql6-psql" "qt6-qpa-plugins" "qt6-translations-l10n"
  "fonts-arphic-uming" "tango-icon-theme")
include(CPack)
