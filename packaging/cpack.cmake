# Packaging of the application as a Debian package (cmake --build <dir> --target package).
# The package takes whatever the project installs: the application (below), the udev rule (below),
# the manual page, copyright and changelog (below) and the desktop entry, icon and metainfo with
# their own install rules.
include(GNUInstallDirs)

set(TARVO_PACKAGE_NAME "tarvo-studio" CACHE STRING "Name of the Debian package")
set(TARVO_PACKAGE_MAINTAINER "Tarvo <support@tarvo.example>" CACHE STRING "Maintainer field of the Debian package")
set(TARVO_DEBIAN_VERSION "${TARVO_SHORT_VERSION}-${TARVO_BUILD_NUMBER}")

install(TARGETS tarvo-studio RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Lets the signed-in user open the dongles (uaccess); udev reads /usr/lib/udev/rules.d.
install(FILES ${PROJECT_BINARY_DIR}/packaging/70-tarvo-dongles.rules DESTINATION /usr/lib/udev/rules.d)

# Debian keeps the copyright, the changelog and the manual page under fixed names; the last two
# compressed with gzip -9n, so the same sources make the same package.
set(_tarvo_deb "${PROJECT_BINARY_DIR}/packaging/deb")
file(MAKE_DIRECTORY "${_tarvo_deb}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in "${_tarvo_deb}/changelog.Debian" @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/tarvo-studio.1 "${_tarvo_deb}/tarvo-studio.1" COPYONLY)
foreach(_file IN ITEMS changelog.Debian tarvo-studio.1)
  execute_process(COMMAND gzip -9nf "${_tarvo_deb}/${_file}" RESULT_VARIABLE _gzip_result)
  if(NOT _gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${_tarvo_deb}/${_file}")
  endif()
endforeach()
set(_tarvo_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${TARVO_PACKAGE_NAME})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright "${_tarvo_deb}/changelog.Debian.gz" DESTINATION ${_tarvo_docdir})
install(FILES "${_tarvo_deb}/tarvo-studio.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Each override in it says why it holds.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
  RENAME ${TARVO_PACKAGE_NAME})

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${TARVO_PACKAGE_NAME}")
set(CPACK_PACKAGE_VENDOR "Tarvo")
set(CPACK_PACKAGE_VERSION "${TARVO_SHORT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "companion application for Tarvo headsets and USB dongles")
set(CPACK_PACKAGE_DESCRIPTION [=[
Tarvo Studio shows the connected Kivo470 and Kivo480 USB Bluetooth dongles and
the Parlon2, Parlon3 and Dialon headsets behind them with their battery and
connection, changes their settings, pairs headsets with a dongle and updates
the firmware of dongles and headsets and the voice-prompt language pack of the
Dialon. A Tarvo account is needed only for product registration and feedback.

The screens are shown in English, German, French, Spanish, Japanese, Korean
and Chinese (simplified and traditional); Open Sans draws their Latin text,
the Noto CJK fonts the Chinese, Japanese and Korean texts, at the sizes the
screens are laid out for, and Noto Color Emoji the symbols of the log levels,
so the package depends on all three.

It runs in an X11 session and in a Wayland session, there with Qt's Wayland
plugin (recommended) or else through XWayland.

The package installs a udev rule that lets the user at the seat open the
dongles without root. The access token is kept in the desktop's keyring
through the Secret Service interface.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TARVO_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_RELEASE "${TARVO_BUILD_NUMBER}")
set(CPACK_STRIP_FILES ON)
# dpkg-shlibdeps writes the libraries the binary links; these are what it loads or draws with at
# run time without linking: the display plugins, libzip (loaded when logs are packed or an update
# archive is unpacked), GPGME and GnuPG (loaded and run by the package signature check), the
# fonts (the emoji font for the log levels' symbols) and Qt's own translations (the file chooser and
# context menus in the application's language).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libzip4, libgpgme11, gpg, fonts-open-sans, fonts-noto-cjk, fonts-noto-color-emoji, qt6-translations-l10n")
# Used when present: a Secret Service keyring for the access token, xdg-open for links and the
# downloaded installer, and Qt's Wayland plugin, with which it runs in a Wayland session without
# XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | libkf5wallet-bin (>= 5.97) | keepassxc, xdg-utils, qt6-wayland")
# udev re-reads its rules when the package brings or takes away its rule, and applies them to
# dongles already plugged in.
set(_tarvo_reload "if command -v udevadm >/dev/null 2>&1; then\n  udevadm control --reload-rules || true\n  udevadm trigger --subsystem-match=hidraw || true\nfi\n")
file(WRITE "${_tarvo_deb}/postinst" "#!/bin/sh\nset -e\nif [ \"$1\" = configure ]; then\n${_tarvo_reload}fi\nexit 0\n")
file(WRITE "${_tarvo_deb}/postrm" "#!/bin/sh\nset -e\nif [ \"$1\" = remove ] || [ \"$1\" = purge ]; then\n${_tarvo_reload}fi\nexit 0\n")
foreach(_script IN ITEMS postinst postrm)
  file(CHMOD "${_tarvo_deb}/${_script}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${_tarvo_deb}/postinst;${_tarvo_deb}/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# cpack refuses to pack anything but a release build (release-build-check.cmake); it is told what
# this build is.
set(CPACK_TARVO_RELEASE_MODE "${TARVO_RELEASE_MODE}")
set(CPACK_TARVO_BUILD_TYPE "${CMAKE_BUILD_TYPE}")
set(CPACK_TARVO_SANITIZE "${TARVO_SANITIZE}")
set(CPACK_TARVO_SERVER_TYPE "${TARVO_SERVER_TYPE}")
file(READ "${TARVO_PACKAGE_SIGNING_KEY}" _tarvo_key_text)
if(_tarvo_key_text MATCHES "-----BEGIN PGP PUBLIC KEY BLOCK-----")
  set(CPACK_TARVO_PLACEHOLDER_SIGNING_KEY OFF)
else()
  set(CPACK_TARVO_PLACEHOLDER_SIGNING_KEY ON)
endif()
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/release-build-check.cmake")
# The package target of a build it refuses runs cpack at once, which says why and how to configure
# a release build, instead of first compiling everything for nothing. A release build's package
# target builds the application first, as usual.
include(${CMAKE_CURRENT_LIST_DIR}/release-build.cmake)
if(CMAKE_CONFIGURATION_TYPES)
  tarvo_release_build_problems(_tarvo_not_packed "${TARVO_RELEASE_MODE}" "${TARVO_SANITIZE}")
else()
  tarvo_release_build_problems(_tarvo_not_packed "${TARVO_RELEASE_MODE}" "${TARVO_SANITIZE}" "${CMAKE_BUILD_TYPE}")
endif()
if(_tarvo_not_packed)
  set(CMAKE_SKIP_PACKAGE_ALL_DEPENDENCY ON)
endif()

include(CPack)
