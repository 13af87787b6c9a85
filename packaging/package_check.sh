#!/bin/sh
# package_check.sh BUILD VERSION: packs the build as a Debian package with
# cpack and checks its name, its dependencies and its files, and that
# Debian's package checker (lintian) finds no error in it.
set -eu
BUILD="$1"
VERSION="$2"
ARCH="$(dpkg --print-architecture)"
# cpack packs in a folder of this check's own (its working files and the
# package), never in the build folder, where another run's check may be
# packing at the same time; lintian leaves files of its own in the temporary
# folder, and gets one of this check's too.
SCRATCH="$(mktemp -d -t kivo-package.XXXXXX)"
trap 'rm -rf "$SCRATCH"' EXIT
mkdir "$SCRATCH/package" "$SCRATCH/tmp"
DEB="$SCRATCH/package/kivo_${VERSION}_${ARCH}.deb"
cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$SCRATCH/package" >/dev/null
[ -f "$DEB" ] || { echo "package check: no $(basename "$DEB")"; exit 1; }
DEPENDS="$(dpkg-deb -f "$DEB" Depends)"
echo "Depends: $DEPENDS"
for need in fonts-inter qt6-translations-l10n libqt6widgets6 libcurl4 libc6; do
  echo "$DEPENDS" | grep -q "\\b$need\\b" || { echo "package check: $need is not a dependency"; exit 1; }
done
FILES="$(dpkg-deb -c "$DEB" | awk '{print $6 $7 $8}')"
for path in ./usr/bin/kivo-\>../lib/kivo/Kivo ./usr/lib/kivo/Kivo ./usr/lib/kivo/kivo-document \
            ./usr/lib/kivo/pages/welcome.html ./usr/share/applications/ ./usr/share/man/man1/kivo.1.gz \
            ./usr/share/doc/kivo/copyright ./usr/share/doc/kivo/changelog.gz; do
  echo "$FILES" | grep -q -F "$path" || { echo "package check: $path is not in the package"; exit 1; }
done
# Every tag lintian reports is shown; an error fails the check. An override
# in the package (share/lintian/overrides/kivo) carries its reason beside it.
if ! TMPDIR="$SCRATCH/tmp" lintian --fail-on error --tag-display-limit 0 --show-overrides "$DEB"; then
  echo "package check: lintian reports an error in $(basename "$DEB")"
  exit 1
fi
echo "package check: $(basename "$DEB") holds the bundle, depends on the font and Qt's translations and passes lintian"
