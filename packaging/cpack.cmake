# Packaging of the application as a Debian package (cmake --build <dir> --target package).
# The package takes whatever the project installs: the application (below), the udev rule (below)
# and the desktop entry, icon and metainfo with their own install rules.
include(GNUInstallDirs)

install(TARGETS tarvo-studio RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Lets the signed-in user open the dongles (uaccess); udev reads /usr/lib/udev/rules.d.
install(FILES ${CMAKE_BINARY_DIR}/packaging/70-tarvo-dongles.rules DESTINATION /usr/lib/udev/rules.d)

set(TARVO_PACKAGE_NAME "tarvo-studio" CACHE STRING "Name of the Debian package")
set(TARVO_PACKAGE_MAINTAINER "Tarvo <support@tarvo.example>" CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${TARVO_PACKAGE_NAME}")
set(CPACK_PACKAGE_VENDOR "Tarvo")
set(CPACK_PACKAGE_VERSION "${TARVO_SHORT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Companion application for Tarvo headsets and USB dongles")
set(CPACK_PACKAGE_DESCRIPTION "Shows the connected Tarvo dongles and headsets, changes their settings, pairs headsets and updates their firmware.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_RELEASE "${TARVO_BUILD_NUMBER}")
# The Debian 12 runtime packages of what scripts/setup-deps.sh installs for building.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6core6, libqt6gui6, libqt6widgets6, libqt6network6, libqt6dbus6, libqt6svg6, qt6-qpa-plugins, libhidapi-hidraw0, libudev1, libzip4, libqt6keychain1, libgpgme11, gpg, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
# udev re-reads its rules and applies them to dongles already plugged in.
set(_tarvo_postinst "${CMAKE_BINARY_DIR}/packaging/deb/postinst")
file(WRITE "${_tarvo_postinst}" "#!/bin/sh\nset -e\nif [ \"$1\" = configure ] && command -v udevadm >/dev/null 2>&1; then\n  udevadm control --reload-rules || true\n  udevadm trigger --subsystem-match=hidraw || true\nfi\nexit 0\n")
file(CHMOD "${_tarvo_postinst}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${_tarvo_postinst}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
