#!/usr/bin/env bash
# The installed programs start from the staged tree and find their data in
# ../share/quorvex/: quorvex --version without any display, quorvexctl on the virtual mouse.
#   installed_programs_test.sh STAGE VERSION
set -euo pipefail
stage=$1 version=$2
bin=$stage/usr/bin
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run
fail=0

expect() {  # expect WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    printf '%s: expected\n%s\ngot\n%s\n' "$1" "$2" "$3"
    fail=1
  fi
}

[ ! -e "$bin/config.xml" ] || { echo "config.xml beside the installed programs"; fail=1; }
# No display and no platform plugin: --version must not start Qt's GUI.
expect "quorvex --version" "quorvex $version" \
  "$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=none "$bin/quorvex" --version 2>&1)"
expect "quorvexctl --version" "quorvexctl $version" "$("$bin/quorvexctl" --version 2>&1)"

list=$("$bin/quorvexctl" --simulate list 2>&1) || { echo "quorvexctl --simulate list failed:"; echo "$list"; fail=1; }
case "$list" in
  *Quorvex*) ;;
  *) echo "quorvexctl --simulate list names no Quorvex model: $list"; fail=1 ;;
esac

# The same program away from its data says so and fails, instead of running without it.
mkdir -p "$home/alone/bin"
cp "$bin/quorvexctl" "$home/alone/bin/"
if out=$("$home/alone/bin/quorvexctl" --version 2>&1); then
  echo "quorvexctl without its data reported success: $out"
  fail=1
fi

exit "$fail"
