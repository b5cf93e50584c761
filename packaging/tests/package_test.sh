#!/usr/bin/env bash
# lumoshelf as a user installs it: from source with `cmake --install` under a prefix of the
# user's, and as the Debian package, which lintian accepts without errors. Either way the
# programs start from where they were put, the desktop files validate, the catalogues are there,
# and the handbook is there.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

check_install() {
  local root=$1
  "$root/bin/lumoctl" --version | grep -q '^lumoctl '
  "$root/bin/lumosim" --version | grep -q '^lumosim '
  local help
  help=$(QT_QPA_PLATFORM=offscreen "$root/bin/lumoshelf" --help)
  for kind in 'Usage: lumoshelf' 'edition (.lx)' 'reader software (.lff)' 'job file (.laf)' \
              'web page or text document' 'https://'; do
    grep -qF "$kind" <<< "$help"
  done
  for page in lumoshelf lumoctl lumosim; do
    zcat "$root/share/man/man1/$page.1.gz" | grep -q '^\.TH'
  done
  desktop-file-validate "$root/share/applications/lumoshelf.desktop"
  appstreamcli validate --no-net "$root/share/metainfo/lumoshelf.metainfo.xml" > /dev/null
  # The catalogues come along: lumoctl, the desktop entry and the AppStream data speak German.
  test -s "$root/share/locale/de/LC_MESSAGES/lumoshelf.mo"
  LANGUAGE=de LANG=C "$root/bin/lumoctl" --help | grep -q '^Unterbefehle:'
  grep -q '^Comment\[de\]=' "$root/share/applications/lumoshelf.desktop"
  grep -q 'xml:lang="de"' "$root/share/metainfo/lumoshelf.metainfo.xml"
  test -s "$root/share/icons/hicolor/scalable/apps/lumoshelf.svg"
  test -s "$root/share/icons/hicolor/scalable/mimetypes/application-x-lumobook.svg"
  test -s "$root/share/icons/hicolor/128x128/apps/lumoshelf.png"
  grep -q '<h1>lumoshelf Handbook</h1>' "$root/share/doc/lumoshelf/handbook.html"
}

DESTDIR= cmake --install "$build" --prefix "$scratch/local" > "$scratch/install.log"
check_install "$scratch/local"

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/package" > "$scratch/cpack.log"; then
  cat "$scratch/cpack.log"
  exit 1
fi
deb=$(ls "$scratch"/package/lumoshelf_*.deb)
dpkg-deb --field "$deb" Depends | grep -q 'libqt6widgets6'
if ! lintian --fail-on error "$deb" > "$scratch/lintian.log" 2>&1; then
  cat "$scratch/lintian.log"
  exit 1
fi
dpkg-deb -x "$deb" "$scratch/root"
check_install "$scratch/root/usr"
echo "installed and packaged: $(basename "$deb")"
