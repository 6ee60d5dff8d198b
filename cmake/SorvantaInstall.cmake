# What `cmake --install` puts in place, and the Debian package that CPack
# builds from the same rules (scripts/package). The desktop files carry the
# application's id; tests/desktop checks the installed tree and the package.

set(SORVANTA_APP_ID example.sorvanta.Sorvanta)
set(SORVANTA_ICON_SIZES 16 32 48 64 128 256)

install(TARGETS sorvanta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES resources/${SORVANTA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/${SORVANTA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES resources/icons/sorvanta.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${SORVANTA_APP_ID}.svg)
foreach(size IN LISTS SORVANTA_ICON_SIZES)
  install(FILES resources/icons/sorvanta-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${SORVANTA_APP_ID}.png)
endforeach()

# The manual page and the changelog are installed compressed, as Debian wants
# them (gzip -9n: best compression, no name or time stamp in the header).
set(SORVANTA_DOCS_GZ)
foreach(doc resources/sorvanta.1 packaging/changelog)
  get_filename_component(name ${doc} NAME)
  set(gz ${CMAKE_CURRENT_BINARY_DIR}/gz/${name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/gz
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${CMAKE_CURRENT_SOURCE_DIR}/${doc} ${gz}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${doc} VERBATIM)
  list(APPEND SORVANTA_DOCS_GZ ${gz})
endforeach()
add_custom_target(sorvanta_docs ALL DEPENDS ${SORVANTA_DOCS_GZ})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/gz/sorvanta.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# bash-completion loads it on first use of the command
install(FILES resources/sorvanta.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME sorvanta)
# Debian's place for a package's documents is named after the package.
set(SORVANTA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/sorvanta)
install(FILES packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/gz/changelog.gz DESTINATION ${SORVANTA_DOC_DIR})

# The Debian package. Its dependencies are computed by dpkg-shlibdeps from the
# libraries the installed program links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sorvanta)
set(CPACK_PACKAGE_VENDOR "The Sorvanta developers")
set(CPACK_PACKAGE_CONTACT "The Sorvanta developers <support@sorvanta.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Sorvanta gathers e-mail addresses into one editable list, one address per\n"
    "line: typed, pasted, imported from text and CSV files, or taken from one\n"
    "column of an Excel workbook (.xls or .xlsx). Three filters remove lines\n"
    "that are not valid addresses, duplicate addresses ignoring case, and lines\n"
    "that include or lack typed fragments. The clean list is exported to a text\n"
    "file or to a new workbook.")
string(CONCAT CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_HOMEPAGE_URL "${PROJECT_HOMEPAGE_URL}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its platform plugins (X11, Wayland) at run time, where dpkg-shlibdeps
# does not look; without them the program cannot open its window. Debian's Qt
# only recommends them, and recommends may be off.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
