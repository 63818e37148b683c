# The Debian package: cpack -G DEB in a Release build folder makes
# orvanta_<version>_<arch>.deb with what the install rules of app/ put in place.
# Library dependencies come from dpkg-shlibdeps; what it cannot see is listed here.
include(GNUInstallDirs)
set(ORVANTA_PACKAGE_MAINTAINER "Orvanta maintainers <maintainers@orvanta.example>" CACHE STRING
    "Maintainer field of the Debian package and of its changelog")
# Build folders made before kept a local address, which no archive accepts.
if(ORVANTA_PACKAGE_MAINTAINER MATCHES "@localhost>$")
    set(ORVANTA_PACKAGE_MAINTAINER "Orvanta maintainers <maintainers@orvanta.example>" CACHE STRING
        "Maintainer field of the Debian package and of its changelog" FORCE)
endif()

# What Debian wants beside the program: the copyright file (machine-readable)
# and the changelog in /usr/share/doc/orvanta, compressed the way dpkg tools
# do it (gzip -9n: no name or time stamp), a manual page and the AppStream
# metadata. CPack compresses none of them itself.
set(ORVANTA_PACKAGING_BINARY_DIR ${CMAKE_BINARY_DIR}/packaging)
find_program(GZIP_PROGRAM gzip REQUIRED)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright
    ${ORVANTA_PACKAGING_BINARY_DIR}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog
    ${ORVANTA_PACKAGING_BINARY_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${ORVANTA_PACKAGING_BINARY_DIR}/changelog.gz
    COMMAND ${GZIP_PROGRAM} -9nkf ${ORVANTA_PACKAGING_BINARY_DIR}/changelog
    DEPENDS ${ORVANTA_PACKAGING_BINARY_DIR}/changelog
    VERBATIM)
# The manual page is made from the program's own --help and --version, in
# English, so that it cannot drift from them; its date is the release's.
find_program(HELP2MAN_PROGRAM help2man)
set(ORVANTA_PACKAGE_DOCS ${ORVANTA_PACKAGING_BINARY_DIR}/changelog.gz)
if(HELP2MAN_PROGRAM)
    add_custom_command(OUTPUT ${ORVANTA_PACKAGING_BINARY_DIR}/orvanta.1.gz
        COMMAND ${CMAKE_COMMAND} -E env --unset=LANGUAGE --unset=LC_MESSAGES LC_ALL=C.UTF-8
            SOURCE_DATE_EPOCH=1797336000
            ${HELP2MAN_PROGRAM} --no-info --section=1 --version-string=${PROJECT_VERSION}
            "--name=export a shop's item registrations from its back-office to CSV"
            --output=${ORVANTA_PACKAGING_BINARY_DIR}/orvanta.1 $<TARGET_FILE:orvanta>
        COMMAND ${GZIP_PROGRAM} -9nf ${ORVANTA_PACKAGING_BINARY_DIR}/orvanta.1
        DEPENDS orvanta
        VERBATIM)
    list(APPEND ORVANTA_PACKAGE_DOCS ${ORVANTA_PACKAGING_BINARY_DIR}/orvanta.1.gz)
    install(FILES ${ORVANTA_PACKAGING_BINARY_DIR}/orvanta.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(WARNING "help2man was not found: the package gets no manual page (tools/setup.sh installs it)")
endif()
add_custom_target(orvanta_package_docs ALL DEPENDS ${ORVANTA_PACKAGE_DOCS})
install(FILES ${ORVANTA_PACKAGING_BINARY_DIR}/copyright ${ORVANTA_PACKAGING_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvanta)
# The nightly export's systemd user units, which the help's example copies.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/systemd/orvanta-export.service
    ${CMAKE_CURRENT_LIST_DIR}/systemd/orvanta-export.timer
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvanta/examples)
configure_file(${PROJECT_SOURCE_DIR}/app/orvanta.metainfo.xml
    ${ORVANTA_PACKAGING_BINARY_DIR}/example.orvanta.orvanta.metainfo.xml @ONLY)
install(FILES ${ORVANTA_PACKAGING_BINARY_DIR}/example.orvanta.orvanta.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvanta)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orvanta")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Exports a shop's item registrations from its back-office to CSV")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvanta is one window around an embedded browser. The shop signs in to the\n"
    "marketplace's web back-office inside it, opens a page listing its items and\n"
    "presses Start: Orvanta reads every item's registration form and writes one\n"
    "CSV line per item, with all 72 fields.")
set(CPACK_PACKAGE_CONTACT "${ORVANTA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window needs a platform plugin (only recommended by Qt's GUI library), the
# SVG plugins draw its icons (loaded at run time, unseen by dpkg-shlibdeps), the
# Japanese captions need a CJK font, and Qt's own texts (the file dialog, OK,
# Yes, No, Close) come in the user's language from Qt's catalogues.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libqt6svg6, fonts-noto-cjk, qt6-translations-l10n")
# Item names often carry emoji, which show as boxes without a colour emoji font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji")
set(CPACK_STRIP_FILES ON)
include(CPack)
