#!/bin/sh
# Signs a built Debian package with the origin signature that debsig-verify and Tarvo Studio's
# self-update check: a detached OpenPGP signature over the contents of "debian-binary",
# "control.tar.*" and "data.tar.*" (in that order), added to the package as the member "_gpgorigin".
#
#   packaging/sign-deb.sh <package.deb> <key>
#
# <key> names the secret key in gpg's keyring (fingerprint, key id or user id); GNUPGHOME chooses
# another keyring. The package is changed in place; one that is already signed is left alone.
set -eu
[ $# -eq 2 ] || { echo "usage: $0 <package.deb> <key>" >&2; exit 2; }
deb=$1
key=$2
[ -f "$deb" ] || { echo "no such package: $deb" >&2; exit 1; }

members=$(ar t "$deb")
first=$(printf '%s\n' "$members" | sed -n 1p)
[ "$first" = debian-binary ] || { echo "not a Debian package: $deb" >&2; exit 1; }
if printf '%s\n' "$members" | grep -qx '_gpgorigin'; then
  echo "already signed: $deb" >&2
  exit 1
fi
control=$(printf '%s\n' "$members" | grep -m1 '^control\.tar') || { echo "no control.tar member in $deb" >&2; exit 1; }
data=$(printf '%s\n' "$members" | grep -m1 '^data\.tar') || { echo "no data.tar member in $deb" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{ ar p "$deb" debian-binary; ar p "$deb" "$control"; ar p "$deb" "$data"; } |
  gpg --batch --yes --local-user "$key" --armor --detach-sign --output "$work/_gpgorigin"
cp "$deb" "$work/signed.deb"
(cd "$work" && ar q signed.deb _gpgorigin)
mv "$work/signed.deb" "$deb"
echo "signed $deb with $key"
