#!/usr/bin/env bash
# Builds the Debian package from the build folder, into a temporary folder, and checks its
# control fields and its contents: the libraries it needs found by dpkg-shlibdeps, everything
# under /usr, the desktop files in place.
#   debian_package.sh BUILD_FOLDER
set -euo pipefail
build=$1
source "$(dirname "$0")/checks.sh"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
packages=("$work"/sleevit_*.deb)
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] || { echo "FAIL: no single sleevit_*.deb: ${packages[*]}" >&2; exit 1; }
deb=${packages[0]}

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = sleevit ] || fail "the package is called $(field Package)"
depends=$(field Depends)
for library in libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo libpng16-16 libcurl4 libsodium23 libc6; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
done
[ -n "$(field Maintainer)" ] || fail "the package names no maintainer"

dpkg-deb --contents "$deb" | awk '{print $6}' >"$work/contents"
for file in ./usr/bin/sleevit ./usr/bin/sleevit-cli ./usr/share/applications/org.sleevit.Sleevit.desktop \
  ./usr/share/metainfo/org.sleevit.Sleevit.metainfo.xml ./usr/share/icons/hicolor/256x256/apps/org.sleevit.Sleevit.png \
  ./usr/share/icons/hicolor/scalable/apps/org.sleevit.Sleevit.svg ./usr/share/man/man1/sleevit-cli.1.gz \
  ./usr/share/sleevit/lang/Deutsch.lng ./usr/share/doc/sleevit/copyright; do
  grep -qx "$file" "$work/contents" || fail "the package lacks $file"
done
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/sleevit/copyright >"$work/copyright"
grep -qx 'License: Expat' "$work/copyright" || fail "the copyright file names no MIT (Expat) licence"
grep -q '^ Permission is hereby granted, free of charge' "$work/copyright" ||
  fail "the copyright file lacks the licence's grant"

outside=$(grep -v -e '^\./$' -e '^\./usr/' "$work/contents" || true)
[ -z "$outside" ] || fail "the package puts files outside /usr: $outside"

finish "the Debian package"
echo "The Debian package $(basename "$deb") needs: $depends"
