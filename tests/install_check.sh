#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary DESTDIR and checks what a desktop and a
# package need: every file in place, the desktop entry and the metainfo valid,
# the man page clean, and the installed program using the user's folders.
set -euo pipefail
build=$1
src=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR="$stage/root" cmake --install "$build" --prefix /usr >/dev/null
root="$stage/root/usr"
status=0
for f in bin/velto \
         share/applications/net.velto_tools.velto.desktop \
         share/metainfo/net.velto_tools.velto.metainfo.xml \
         share/icons/hicolor/scalable/apps/velto.svg \
         share/icons/hicolor/16x16/apps/velto.png \
         share/icons/hicolor/48x48/apps/velto.png \
         share/icons/hicolor/256x256/apps/velto.png \
         share/man/man1/velto.1.gz \
         share/doc/velto/copyright \
         share/doc/velto/changelog.gz; do
  if [ ! -f "$root/$f" ]; then echo "missing: $f"; status=1; fi
done
[ -x "$root/bin/velto" ] || { echo "bin/velto is not executable"; status=1; }
for size in 16 24 32 48 64 128 256; do
  got=$(identify -format '%wx%h' "$root/share/icons/hicolor/${size}x${size}/apps/velto.png")
  [ "$got" = "${size}x${size}" ] || { echo "icon ${size}: is $got"; status=1; }
done

desktop-file-validate "$root/share/applications/net.velto_tools.velto.desktop" || status=1
grep -q '^Categories=Development;Electronics;$' "$root/share/applications/net.velto_tools.velto.desktop" \
  || { echo "desktop entry: categories"; status=1; }
grep -q '^Name\[zh_CN\]=' "$root/share/applications/net.velto_tools.velto.desktop" \
  || { echo "desktop entry: no Chinese name"; status=1; }
appstreamcli validate --no-net --pedantic "$root/share/metainfo/net.velto_tools.velto.metainfo.xml" || status=1

warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$root/share/man/man1/velto.1.gz" 2>&1 >/dev/null || true)
[ -z "$warnings" ] || { echo "man page: $warnings"; status=1; }

# The installed copy keeps its files in the user's folders, whoever runs it.
help=$(HOME="$stage/home" XDG_CONFIG_HOME= XDG_DATA_HOME= "$root/bin/velto" --help)
grep -qx "  $stage/home/.config/velto" <<<"$help" || { echo "--help: config folder"; echo "$help"; status=1; }
grep -qx "  $stage/home/.local/share/velto" <<<"$help" || { echo "--help: data folder"; echo "$help"; status=1; }
[ "$("$root/bin/velto" --version)" = "velto 5.12" ] || { echo "--version"; status=1; }

# The desktop entry names an icon and a program that are installed.
grep -q '^Icon=velto$' "$root/share/applications/net.velto_tools.velto.desktop" || { echo "Icon="; status=1; }
grep -q '^Exec=velto' "$root/share/applications/net.velto_tools.velto.desktop" || { echo "Exec="; status=1; }
# The licence: the program is GPL-3.0-or-later (Qt Charts is GPL-3).
grep -q '^License: GPL-3.0+$' "$root/share/doc/velto/copyright" || { echo "copyright: licence"; status=1; }
cmp -s "$src/LICENSE" /usr/share/common-licenses/GPL-3 || { echo "LICENSE is not the GPL version 3"; status=1; }

# The Debian package as cpack makes it: lintian finds no error and no warning.
pkgdir="$stage/package"
mkdir -p "$pkgdir"
(cd "$build" && cpack -G DEB -B "$pkgdir" >/dev/null) || { echo "cpack failed"; status=1; }
deb=$(ls "$pkgdir"/velto_*.deb 2>/dev/null | head -n 1)
if [ -z "$deb" ]; then
  echo "no package was made"; status=1
else
  findings=$(lintian --tag-display-limit 0 "$deb" 2>/dev/null | grep -E '^(E|W): ' || true)
  [ -z "$findings" ] || { echo "lintian:"; echo "$findings"; status=1; }
fi
exit $status
