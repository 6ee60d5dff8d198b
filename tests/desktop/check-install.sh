#!/usr/bin/env bash
# Installs the build folder's program into a temporary prefix and checks the
# tree: exactly the expected files, a valid desktop entry and AppStream
# metadata that point at the installed program and icons, icons of the sizes
# their folders name, a manual page without formatting warnings, and the same
# version everywhere the release is named.
# Usage: check-install.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
id=example.sorvanta.Sorvanta
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$tmp/usr" >/dev/null
root=$tmp/usr

source "$(dirname "$0")/installed-files.sh"
want=$(printf '%s\n' "${installed_files[@]}" | sort)
have=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
if [ "$want" != "$have" ]; then
  diff <(echo "$want") <(echo "$have") >&2 || true
  fail "the installed files differ from the expected ones (< expected, > installed)"
fi
[ -x "$root/bin/sorvanta" ] || fail "bin/sorvanta is not executable"

desktop=$root/share/applications/$id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate: $desktop"
appstreamcli validate --no-net --pedantic "$root/share/metainfo/$id.metainfo.xml" \
  || fail "appstreamcli validate: metainfo"

# The entry starts the installed program with the files it is given, under
# the installed icon's name, and offers it for the four file types.
grep -qx "Exec=sorvanta %F" "$desktop" || fail "Exec= is not 'sorvanta %F'"
grep -qx "Icon=$id" "$desktop" || fail "Icon= is not $id"
types=";$(sed -n 's/^MimeType=//p' "$desktop")"
for type in text/plain text/csv application/vnd.ms-excel \
            application/vnd.openxmlformats-officedocument.spreadsheetml.sheet; do
  [[ $types == *";$type;"* ]] || fail "MimeType= lacks $type"
done
grep -q "^Keywords=." "$desktop" || fail "no Keywords="
metainfo=$root/share/metainfo/$id.metainfo.xml
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
  || fail "the metainfo does not launch $id.desktop"
grep -q "<binary>sorvanta</binary>" "$metainfo" || fail "the metainfo does not provide the binary"
grep -q "<project_license>GPL-3.0-or-later</project_license>" "$metainfo" || fail "project licence"

# A PNG's width and height are the big-endian words at bytes 16 and 20.
for size in 16 32 48 64 128 256; do
  png=$root/share/icons/hicolor/${size}x${size}/apps/$id.png
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
  [ "$w $h" = "$size $size" ] || fail "$png is ${w}x$h"
done

man=$root/share/man/man1/sorvanta.1.gz
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$man" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man page warnings: $warnings"
page=$(MANWIDTH=80 man -l "$man" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION FILES; do
  grep -q "^$section" <<<"$page" || fail "man page has no $section section"
done
grep -q "sorvanta \[FILE\.\.\.\]" <<<"$page" || fail "man page synopsis lacks the file arguments"

# The release named by the metadata, the changelog and the manual page is the project's.
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"
[ "$(zcat "$root/share/doc/sorvanta/changelog.gz" | head -1)" = "sorvanta ($version) stable; urgency=medium" ] \
  || fail "the changelog's first entry is not $version"
grep -q "\"Sorvanta $version\"" <(zcat "$man") || fail "the man page does not name version $version"
echo "installed tree checked: ${#installed_files[@]} files"
