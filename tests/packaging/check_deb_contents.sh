#!/bin/sh
# Builds the Debian package of a configured build folder (uncompressed, into a scratch folder) and
# checks that it holds the application, the udev rule and whatever desktop entry, icon and metainfo
# the project installs. Exits 77 (skipped) where dpkg-deb is missing.
set -eu
. "$(dirname "$0")/make_deb.sh"
dpkg-deb --contents "$deb" > "$scratch/contents"
dpkg-deb --field "$deb" Package Depends > "$scratch/fields"
fail=0
expect() {
  if ! grep -Eq "$1" "$scratch/contents"; then echo "missing from the package: $1"; fail=1; fi
}
expect ' \./usr/bin/tarvo-studio$'
expect ' \./usr/lib/udev/rules\.d/70-tarvo-dongles\.rules$'
# The desktop entry, icon and metainfo, when the project installs them.
installs=$(cat $(find "$build" -name cmake_install.cmake) 2>/dev/null || true)
case "$installs" in *.desktop*) expect ' \./usr/share/applications/.*\.desktop$' ;; esac
case "$installs" in *metainfo*) expect ' \./usr/share/metainfo/.*\.xml$' ;; esac
case "$installs" in *share/icons*) expect ' \./usr/share/icons/.*' ;; esac
grep -q 'libqt6widgets6' "$scratch/fields" || { echo "Depends lacks the Qt runtime"; fail=1; }
grep -q 'libhidapi-hidraw0' "$scratch/fields" || { echo "Depends lacks hidapi"; fail=1; }
# Loaded when needed, not linked: dpkg-shlibdeps does not see them.
grep -q 'libzip4' "$scratch/fields" || { echo "Depends lacks libzip"; fail=1; }
grep -q 'libgpgme11' "$scratch/fields" || { echo "Depends lacks GPGME"; fail=1; }
[ "$fail" -eq 0 ] && echo "package contents as expected"
exit "$fail"
