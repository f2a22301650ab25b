#!/bin/sh
# Checks the Debian package of a configured build folder as a Debian packager does: lintian
# (pedantic; errors and warnings fail), the desktop entry with desktop-file-validate and the
# AppStream metainfo with appstreamcli. A checker that is not installed is left out; with none of
# them, or without dpkg-deb, the check is skipped (77).
#
# Hardening is a property of the release build. A test build (sanitizers, no optimisation) cannot
# carry fortified libc calls, so for it lintian's hardening tags are left out, and the release
# build's flags are checked instead in a release configuration of the same sources.
set -eu
source_dir="$2"
# Compressed as the package is shipped.
TARVO_DEB_COMPRESSION=gzip
. "$(dirname "$0")/make_deb.sh"
checked=0
fail=0

if command -v lintian >/dev/null 2>&1; then
  checked=1
  suppress=""
  build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
  sanitized=$(sed -n 's/^TARVO_SANITIZE:[A-Z]*=//p' "$build/CMakeCache.txt")
  case "$build_type:$sanitized" in
    Release:OFF|RelWithDebInfo:OFF|MinSizeRel:OFF) ;;
    *) suppress="--suppress-tags hardening-no-fortify-functions,hardening-no-bindnow,hardening-no-relro,hardening-no-pie"
       echo "test build ($build_type, sanitizers $sanitized): hardening checked in a release configuration" ;;
  esac
  # shellcheck disable=SC2086
  if ! lintian --pedantic --display-info --fail-on error,warning $suppress "$deb" >"$scratch/lintian" 2>&1; then
    fail=1
  fi
  cat "$scratch/lintian"
  if [ -n "$suppress" ]; then
    release="$scratch/release"
    cmake -S "$source_dir" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_TESTS=OFF \
      >"$scratch/release.log" 2>&1 || { cat "$scratch/release.log"; exit 1; }
    for flag in -fstack-protector-strong -D_FORTIFY_SOURCE=2 -fPIE -pie -Wl,-z,relro -Wl,-z,now; do
      if ! grep -q -- "$flag" "$release/build.ninja"; then
        echo "the release build lacks the hardening flag $flag"
        fail=1
      fi
    done
  fi
fi

dpkg-deb -x "$deb" "$scratch/root"
if command -v desktop-file-validate >/dev/null 2>&1; then
  checked=1
  for entry in "$scratch"/root/usr/share/applications/*.desktop; do
    [ -e "$entry" ] || { echo "no desktop entry in the package"; fail=1; break; }
    desktop-file-validate "$entry" || { echo "desktop-file-validate rejects $(basename "$entry")"; fail=1; }
  done
fi
if command -v appstreamcli >/dev/null 2>&1; then
  checked=1
  for metainfo in "$scratch"/root/usr/share/metainfo/*.xml; do
    [ -e "$metainfo" ] || { echo "no metainfo in the package"; fail=1; break; }
    appstreamcli validate --no-net --pedantic --explain "$metainfo" || { echo "appstreamcli rejects $(basename "$metainfo")"; fail=1; }
  done
fi

[ "$checked" -eq 1 ] || { echo "none of lintian, desktop-file-validate, appstreamcli is installed"; exit 77; }
[ "$fail" -eq 0 ] && echo "package passes the packagers' checks"
exit "$fail"
