#!/usr/bin/env bash
# Checks a Debian package of the program: it unpacks into a throwaway root
# with the program, desktop entry, metadata, icons, manual page and Debian's
# documents in place, its dependencies were computed from the libraries the
# program links, and lintian reports no error for it.
# Usage: check-package.sh PACKAGE.deb VERSION
#        check-package.sh --build BUILD_DIR VERSION   (builds the package there with CPack first)
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
if [ "$1" = --build ]; then
  cpack -G DEB --config "$2/CPackConfig.cmake" -B "$tmp/package" >/dev/null || fail "cpack"
  deb=$(echo "$tmp"/package/sorvanta_*.deb)
  shift
else
  deb=$1
fi
version=$2
id=example.sorvanta.Sorvanta

[ "$(dpkg-deb -f "$deb" Package)" = sorvanta ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in qt6-qpa-plugins libc6 libqt6widgets6 libqt6gui6 libqt6core6 libqscintilla2-qt6 libxlsxwriter libzip4 libexpat1; do
  grep -q "\b$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

dpkg-deb -x "$deb" "$tmp/root"
root=$tmp/root/usr
source "$(dirname "$0")/installed-files.sh"
for f in "${installed_files[@]}"; do
  [ -f "$root/$f" ] || fail "the package lacks /usr/$f"
done
[ -x "$root/bin/sorvanta" ] || fail "/usr/bin/sorvanta is not executable"
unexpected=$(cd "$tmp/root" && find . -type f | sed 's|^\./usr/||' | grep -vxF -f <(printf '%s\n' "${installed_files[@]}") || true)
[ -z "$unexpected" ] || fail "unexpected files in the package: $unexpected"
desktop-file-validate "$root/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$root/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"

# lintian's own exit status: 2 on an error tag (or when it cannot run).
lintian --fail-on error --display-level ">=info" "$deb" || fail "lintian reports errors for $deb"
echo "package checked: $deb"
