#!/bin/sh
# Builds the Debian package of a configured build folder (uncompressed, into a scratch folder) and
# checks that it holds the application, the udev rule and whatever desktop entry, icon and metainfo
# the project installs, and that only a release build is packed. Exits 77 (skipped) where dpkg-deb
# is missing.
set -eu
. "$(dirname "$0")/make_deb.sh"
dpkg-deb --contents "$deb" > "$scratch/contents"
dpkg-deb --field "$deb" Package Depends > "$scratch/fields"
dpkg-deb --field "$deb" Recommends > "$scratch/recommends"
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
# The font with the log levels' symbols, drawn from the font list like the other fonts.
grep -q 'fonts-noto-color-emoji' "$scratch/fields" || { echo "Depends lacks the emoji font"; fail=1; }
# Qt's Wayland plugin, for a Wayland session without XWayland.
grep -q 'qt6-wayland' "$scratch/recommends" || { echo "Recommends lacks Qt's Wayland plugin"; fail=1; }

# The packaged program answers --help and --version without a display, and its manual page names
# every option the help lists.
dpkg-deb -x "$deb" "$scratch/root"
program="$scratch/root/usr/bin/tarvo-studio"
manual=$(gzip -dc "$scratch/root/usr/share/man/man1/tarvo-studio.1.gz" | sed 's/\\-/-/g')
if ! env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE "$program" --help >"$scratch/help" 2>&1; then
  echo "tarvo-studio --help did not end with status 0:"; cat "$scratch/help"; fail=1
fi
options=$(sed -n 's/^  \(-[a-z-]*\) .*/\1/p' "$scratch/help")
[ -n "$options" ] || { echo "tarvo-studio --help lists no option:"; cat "$scratch/help"; fail=1; }
for option in $options; do
  printf '%s\n' "$manual" | grep -q -- "$option" || { echo "the manual page does not name $option"; fail=1; }
done
version=$(dpkg-deb --field "$deb" Version)
if ! env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE "$program" --version >"$scratch/version" 2>&1; then
  echo "tarvo-studio --version did not end with status 0:"; cat "$scratch/version"; fail=1
fi
grep -q "^Tarvo Studio ${version%-*} (build ${version##*-})\$" "$scratch/version" ||
  { echo "tarvo-studio --version does not print the package's version $version:"; cat "$scratch/version"; fail=1; }

# Only a release build is packed. The check cpack reads before packing, for each kind of build:
# mode, build type, sanitizers, an inspection package of the tests, and whether it packs.
gate="$(dirname "$0")/../../packaging/release-build-check.cmake"
while read -r mode type sanitize inspection packs; do
  if cmake -DCPACK_TARVO_RELEASE_MODE="$mode" -DCPACK_TARVO_BUILD_TYPE="$type" -DCPACK_TARVO_SANITIZE="$sanitize" \
       -DCPACK_TARVO_INSPECTION_ONLY="$inspection" -DCPACK_TARVO_SERVER_TYPE=2 -P "$gate" >"$scratch/gate" 2>&1; then
    packed=yes
  else
    packed=no
  fi
  if [ "$packed" != "$packs" ]; then
    echo "a $mode $type build (sanitizers $sanitize, inspection $inspection): packed $packed, expected $packs"
    cat "$scratch/gate"
    fail=1
  fi
done <<'CASES'
release Release OFF OFF yes
release RelWithDebInfo OFF OFF yes
release MinSizeRel OFF OFF yes
debug Release OFF OFF no
test Release OFF OFF no
Release Release OFF OFF no
release Debug OFF OFF no
release - OFF OFF no
release Release ON OFF no
debug Debug ON ON yes
CASES
# This build's package target refuses it unless it is a release build, and says how to make one.
mode=$(sed -n 's/^TARVO_RELEASE_MODE:[A-Z]*=//p' "$build/CMakeCache.txt")
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
sanitized=$(sed -n 's/^TARVO_SANITIZE:[A-Z]*=//p' "$build/CMakeCache.txt")
case "$mode:$type:$sanitized" in
  release:Release:OFF|release:RelWithDebInfo:OFF|release:MinSizeRel:OFF) ;;
  *)
    if cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/refused" >"$scratch/refusal" 2>&1; then
      echo "the package target packed a $mode $type build (sanitizers $sanitized)"; fail=1
    elif ! grep -q 'packaged from a release build only' "$scratch/refusal" ||
         ! grep -q 'TARVO_RELEASE_MODE=release' "$scratch/refusal"; then
      echo "the package target's refusal does not say why and how:"; cat "$scratch/refusal"; fail=1
    fi
    if [ -n "$(find "$scratch/refused" -name '*.deb' 2>/dev/null)" ]; then echo "a refused package was made anyway"; fail=1; fi
    ;;
esac

[ "$fail" -eq 0 ] && echo "package contents as expected"
exit "$fail"
