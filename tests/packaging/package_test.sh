#!/usr/bin/env bash
# The Debian package as a user gets it: built from this build folder, unpacked into a scratch
# root (dpkg -x, nothing installed on the machine), its programs, video module and Python
# module run from there, and its desktop entry, metainfo and lintian checked.
# package_test.sh BUILD_DIR MAKE_CLIP PYTHON
set -euo pipefail
build=$1 make_clip=$2 python=$3
skip() { echo "SKIPPED: $*"; exit 77; }
for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli help2man; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps installs it)"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The package, from what this build folder installs.
rm -f "$build"/package/pelundo_*.deb
cpack -G DEB -B "$build/package" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
debs=("$build"/package/pelundo_*_amd64.deb)
[ -f "${debs[0]}" ] || { echo "no pelundo_*_amd64.deb in $build/package"; cat "$scratch/cpack.log"; exit 1; }
deb=${debs[0]}
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Section Depends

root=$scratch/root
dpkg -x "$deb" "$root"
arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -dumpmachine)
for file in usr/bin/pelundo usr/bin/pelundo-bgs "usr/lib/$arch/pelundo/pelundo_video_ffmpeg.so" \
    usr/share/pelundo/Languages/English.Default usr/share/applications/tech.corlith.pelundo.desktop \
    usr/share/metainfo/tech.corlith.pelundo.metainfo.xml usr/share/icons/hicolor/scalable/apps/tech.corlith.pelundo.svg \
    usr/share/icons/hicolor/48x48/apps/tech.corlith.pelundo.png usr/share/man/man1/pelundo-bgs.1.gz \
    usr/share/man/man1/pelundo.1.gz usr/share/bash-completion/completions/pelundo-bgs \
    usr/share/doc/pelundo/copyright usr/share/mime/packages/pelundo.xml; do
  [ -e "$root/$file" ] || { echo "missing from the package: /$file"; exit 1; }
done

# The programs run from the unpacked root and find their video module there.
"$root/usr/bin/pelundo-bgs" --version | grep -q '^pelundo-bgs [0-9]'
"$root/usr/bin/pelundo" --version | grep -q '^pelundo [0-9]'
"$make_clip" "$scratch/clip.mkv" 12 64 48
(cd "$scratch" && "$root/usr/bin/pelundo-bgs" -o installed.png clip.mkv)
(cd "$scratch" && "$build/bin/pelundo-bgs" -q -o built.png clip.mkv)
cmp "$scratch/installed.png" "$scratch/built.png"
# Nothing is written beside an installed program, even by root.
[ "$(ls -A "$root/usr/bin" | tr '\n' ' ')" = "pelundo pelundo-bgs " ] || { ls -A "$root/usr/bin"; echo "files written into /usr/bin"; exit 1; }

# The Python module, from that root's dist-packages, with its own video module.
site=$root/usr/lib/python3/dist-packages
PYTHONPATH=$site "$python" -c "
import sys, pelundo
assert pelundo.__file__.startswith(sys.argv[1]), pelundo.__file__
plate = pelundo.background(sys.argv[2])
assert plate.shape == (48, 64, 3), plate.shape
print('import pelundo:', pelundo.__file__)
" "$site" "$scratch/clip.mkv"

# Desktop entry, metainfo, man pages and completion.
desktop-file-validate "$root/usr/share/applications/tech.corlith.pelundo.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/tech.corlith.pelundo.metainfo.xml"
zcat "$root/usr/share/man/man1/pelundo-bgs.1.gz" | grep -qF -- '\-\-memory'
PATH=$root/usr/bin:$PATH bash -c '
  source "$1"
  complete_words() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=(); _pelundo_bgs 2>/dev/null; echo "${COMPREPLY[*]}"; }
  [ "$(complete_words pelundo-bgs --meth)" = "--method" ] || { echo "completion of --meth: $(complete_words pelundo-bgs --meth)"; exit 1; }
  [ "$(complete_words pelundo-bgs --engine b)" = "bounded" ] || { echo "completion of --engine b"; exit 1; }
' _ "$root/usr/share/bash-completion/completions/pelundo-bgs"

# lintian: no errors (its warnings are listed in the package notes).
if command -v lintian >/dev/null; then
  lintian --fail-on error --suppress-tags-from-file /dev/null "$deb"
else
  echo "lintian is not installed: not run"
fi
echo "package test passed"
