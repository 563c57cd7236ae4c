#!/usr/bin/env bash
# The Debian package of a build folder: made with cpack, installed with dpkg, run from an
# unrelated folder ("uci", then "go" answered from the installed book), then removed with
# dpkg -r, which must leave none of its files behind. Needs root.
#   .ci/deb_test.sh BUILD_FOLDER
set -euo pipefail
build="$1"
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/quillfin_*.deb)"
dpkg -i "$deb" >/dev/null
trap 'dpkg -r quillfin >/dev/null 2>&1 || true' EXIT  # never leave it installed
files="$(dpkg -L quillfin)"

status=0
check() { if ! grep -qx -- "$1" <<<"$out"; then echo "deb_test: no line '$1' in:"; echo "$out"; status=1; fi; }
out="$(cd / && printf 'uci\nposition startpos\ngo depth 5\nisready\n' | quillfin)"
check uciok
check 'info string book file /usr/share/quillfin/book_small.bin'
check 'readyok'
if ! grep -q '^info string book move ' <<<"$out" ||
   ! grep -q '^bestmove ' <<<"$out"; then
  echo "deb_test: no book move in:"; echo "$out"; status=1
fi

dpkg -r quillfin >/dev/null
while read -r path; do
  # Folders that other packages share (/usr, /usr/share/man, ...) stay.
  if [ -e "$path" ] && { [ ! -d "$path" ] || [[ "$path" == */quillfin ]]; }; then
    echo "deb_test: $path left behind by dpkg -r"; status=1
  fi
done <<<"$files"
[ "$status" = 0 ] && echo "deb_test: $(basename "$deb") installs, plays its book move and is removed cleanly"
exit "$status"
