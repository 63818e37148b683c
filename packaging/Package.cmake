# The Debian package: cpack -G DEB in a Release build folder makes
# orvanta_<version>_<arch>.deb with what the install rules of app/ put in place.
# Library dependencies come from dpkg-shlibdeps; what it cannot see is listed here.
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
set(ORVANTA_PACKAGE_MAINTAINER "Orvanta maintainers <orvanta@localhost>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${ORVANTA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window needs a platform plugin (only recommended by Qt's GUI library), the
# SVG plugins draw its icons (loaded at run time, unseen by dpkg-shlibdeps) and
# the Japanese captions need a CJK font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6, fonts-noto-cjk")
set(CPACK_STRIP_FILES ON)
include(CPack)
