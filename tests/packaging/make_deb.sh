# Sourced by the package checks: builds the Debian package of the configured build folder $1
# (uncompressed unless TARVO_DEB_COMPRESSION names a compression, into a scratch folder removed on
# exit; made also of a build the package target refuses) and sets $build, $scratch and $deb.
# Exits 77 (skipped) where dpkg-deb is missing.
build="$1"
command -v dpkg-deb >/dev/null 2>&1 || { echo "dpkg-deb not available"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A scratch package to look into, also of a test build, which the package target refuses.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch" -D CPACK_DEBIAN_COMPRESSION_TYPE="${TARVO_DEB_COMPRESSION:-none}" \
  -D CPACK_TARVO_INSPECTION_ONLY=ON >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log"; exit 1; }
deb=$(find "$scratch" -maxdepth 1 -name '*.deb' | head -n 1)
[ -n "$deb" ] || { echo "no package made"; cat "$scratch/cpack.log"; exit 1; }
