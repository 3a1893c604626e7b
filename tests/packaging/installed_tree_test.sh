#!/usr/bin/env bash
# Installs the build into a fresh staging folder (DESTDIR, prefix /usr, as the package does)
# and compares the tree with the list below: a file missing or one nobody expects fails.
#   installed_tree_test.sh CMAKE BUILD_DIR STAGE DATA_DIR
set -euo pipefail
cmake=$1 build=$2 stage=$3 data=$4

rm -rf "$stage"
mkdir -p "$stage"
DESTDIR=$stage "$cmake" --install "$build" --prefix /usr >/dev/null

fail=0
expected=$(mktemp)
actual=$(mktemp)
trap 'rm -f "$expected" "$actual"' EXIT
{
  cat <<'LIST'
usr/bin/quorvex
usr/bin/quorvexctl
usr/lib/udev/rules.d/70-quorvex.rules
usr/share/applications/example.quorvex.Quorvex.desktop
usr/share/bash-completion/completions/quorvexctl
usr/share/icons/hicolor/16x16/apps/example.quorvex.Quorvex.png
usr/share/icons/hicolor/24x24/apps/example.quorvex.Quorvex.png
usr/share/icons/hicolor/32x32/apps/example.quorvex.Quorvex.png
usr/share/icons/hicolor/48x48/apps/example.quorvex.Quorvex.png
usr/share/icons/hicolor/64x64/apps/example.quorvex.Quorvex.png
usr/share/icons/hicolor/128x128/apps/example.quorvex.Quorvex.png
usr/share/icons/hicolor/256x256/apps/example.quorvex.Quorvex.png
usr/share/icons/hicolor/scalable/apps/example.quorvex.Quorvex.svg
usr/share/man/man1/quorvex.1
usr/share/man/man1/quorvexctl.1
usr/share/metainfo/example.quorvex.Quorvex.metainfo.xml
LIST
  # The program's data, file for file as in the source tree.
  (cd "$data" && find . -type f | sed 's|^\./|usr/share/quorvex/|')
} | LC_ALL=C sort >"$expected"
(cd "$stage" && find . ! -type d | sed 's|^\./||') | LC_ALL=C sort >"$actual"

missing=$(LC_ALL=C comm -23 "$expected" "$actual")
unexpected=$(LC_ALL=C comm -13 "$expected" "$actual")
if [ -n "$missing" ]; then
  echo "not installed:"; echo "$missing" | sed 's/^/  /'
  fail=1
fi
if [ -n "$unexpected" ]; then
  echo "installed but not expected:"; echo "$unexpected" | sed 's/^/  /'
  fail=1
fi

# Programs executable, everything else plain readable files.
for f in usr/bin/quorvex usr/bin/quorvexctl; do
  [ -x "$stage/$f" ] || { echo "$f is not executable"; fail=1; }
done
while read -r f; do
  case "$f" in usr/bin/*) continue ;; esac
  [ -e "$stage/$f" ] || continue
  mode=$(stat -c %a "$stage/$f")
  [ "$mode" = 644 ] || { echo "$f has mode $mode, not 644"; fail=1; }
done <"$actual"

# Each PNG is as large as the folder it is in says (the width and height of the IHDR chunk).
for png in "$stage"/usr/share/icons/hicolor/*x*/apps/*.png; do
  [ -f "$png" ] || continue
  size=$(basename "$(dirname "$(dirname "$png")")")
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  signature=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
  if [ "$signature" != 89504e470d0a1a0a ] || [ "${w}x${h}" != "$size" ]; then
    echo "${png#"$stage"/} is not a ${size} PNG (${w}x${h}, signature $signature)"
    fail=1
  fi
done

[ "$fail" -eq 0 ] && echo "installed tree as expected ($(wc -l <"$actual") files)"
exit "$fail"
