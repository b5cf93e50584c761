# The Debian package: `cpack -G DEB` in the build folder makes lumoshelf_VERSION_ARCH.deb of what
# `cmake --install` installs under /usr, with its dependencies found by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME lumoshelf)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "lumoshelf developers <developers@lumoshelf.net>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "library manager for the Lumo eBook reader")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "lumoshelf keeps Lumo eBook editions in a library with title cards,\n"
       "categories and search, sends titles to the reader on its serial cable and\n"
       "reads back what is on it with the reader's annotations, highlights and\n"
       "notes. It sets the reader's clock, formats, power-off and fonts, builds\n"
       "editions from HTML and text documents, and fetches software updates from\n"
       "the maker's web server. lumoctl does the same from a shell, and lumosim\n"
       "is a simulated reader to try it all without one.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CMAKE_BINARY_DIR}/lumolink ${CMAKE_BINARY_DIR}/glyphbake)
# Qt's SVG icon engine, for icon themes whose icons are SVG only: sharp at any scale.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libqt6svg6)
set(CPACK_STRIP_FILES ON)

set(docs ${CMAKE_INSTALL_DATADIR}/doc/lumoshelf)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${docs})
set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
                   COMMAND ${LUMO_GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog}
                   DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_target(lumo_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${docs})

include(CPack)
