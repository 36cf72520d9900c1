#!/bin/sh
# Builds the .deb from the build folder BUILD into a temporary folder, unpacks
# it there (nothing is installed) and checks what it holds and that the
# unpacked parvello-find runs.
# Usage: deb_package_test.sh BUILD VERSION WITH_WINDOW(ON|OFF)
set -eu
build=$1 version=$2 window=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/parvello-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
deb=$(ls "$work"/out/parvello_"$version"_*.deb) || fail "no parvello_${version}_*.deb"
ls "$work"/out/parvello-dbgsym_"$version"_*.ddeb >/dev/null || fail "no debug symbols package"

dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./||' >"$work/contents"
expect() { grep -qx "$1" "$work/contents" || fail "the package lacks $1"; }
expect usr/bin/parvello-find
expect usr/share/man/man1/parvello-find.1.gz
expect usr/share/doc/parvello/changelog.gz
if [ "$window" = ON ]; then
  expect usr/bin/parvello
  expect usr/share/man/man1/parvello.1.gz
  expect usr/share/metainfo/org.parvello.Parvello.metainfo.xml
  expect usr/share/applications/parvello.desktop
  expect usr/share/parvello/Italian.lng
  expect usr/share/parvello/Parvello.html
  expect usr/share/parvello/Parvello.Italian.html
fi

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
case $depends in *libc6*) ;; *) fail "Depends does not come from the libraries: '$depends'" ;; esac
if [ "$window" = ON ]; then
  case $depends in *libqt6widgets6*) ;; *) fail "Depends lacks Qt: '$depends'" ;; esac
fi

dpkg-deb -x "$deb" "$work/root"
found=$("$work/root/usr/bin/parvello-find" --version) || fail "the unpacked parvello-find --version"
[ "$found" = "parvello-find $version" ] || fail "parvello-find --version said '$found'"
for program in "$work"/root/usr/bin/*; do
  if readelf -S "$program" | grep -q '\.debug_info'; then fail "$program is not stripped"; fi
done

if [ "$window" = ON ]; then
  entry="$work/root/usr/share/applications/parvello.desktop"
  for line in 'Name\[it\]=.' 'Comment\[it\]=.' 'Keywords=.' 'Exec=parvello %F' 'MimeType=inode/directory;'; do
    grep -q "^$line" "$entry" || fail "the desktop entry lacks $line"
  done
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.parvello.Parvello.metainfo.xml" ||
      fail "appstreamcli validate"
  fi
fi
echo "$(basename "$deb"): $(wc -c <"$deb") bytes"
