# Shared by the README's commands: install what is missing, then configure and build.
# Sourced, not run.

QV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Debian packages the build, the tests and the program need: a virtual X display with a window
# manager, real input and screenshots for the tests that run the window on X, and fonts for
# every shipped language (Chinese included).
QV_PACKAGES=(
  cmake ninja-build g++ clang pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libhidapi-dev libudev-dev zlib1g-dev libminizip-dev libcurl4-openssl-dev
  qt6-base-dev qt6-svg-dev libgl-dev
  libxkbcommon-dev
  xvfb xauth openbox xdotool x11-utils x11-xkb-utils imagemagick
  fonts-open-sans fonts-noto-cjk
  # a private session bus for the desktop-notification test
  dbus-daemon
  # Packaging: the icon PNGs, the validators of the installed desktop files, the .deb's
  # library dependencies (dpkg-shlibdeps) and the manual page check.
  librsvg2-bin appstream desktop-file-utils dpkg-dev groff-base
  # a headless Wayland compositor and Qt's wayland platform for the test that runs the window
  # on Wayland
  weston qt6-wayland
)

qv_install_packages() {
  local missing=()
  local p
  for p in "${QV_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}" >&2
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo=(sudo); else
      echo "error: packages missing and neither root nor sudo: ${missing[*]}" >&2
      return 1
    fi
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "${missing[@]}" >/dev/null
}

# qv_build <preset> [targets...]
qv_build() {
  local preset=$1; shift
  local dir="$QV_ROOT/build/$preset"
  if [ ! -f "$dir/build.ninja" ]; then
    cmake --preset "$preset" -S "$QV_ROOT" >/dev/null || return 1
  fi
  if [ $# -gt 0 ]; then
    cmake --build "$dir" --target "$@"
  else
    cmake --build "$dir"
  fi
}

# qv_start_xvfb: starts Xvfb on a free display with openbox, exports DISPLAY and sets
# QV_XVFB_PIDS; qv_stop_xvfb ends them.
QV_XVFB_PIDS=()
qv_start_xvfb() {
  local fifo number=
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  QV_XVFB_PIDS+=($!)
  read -r -t 15 number <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$number" ]; then
    echo "error: Xvfb did not start" >&2
    qv_stop_xvfb
    return 1
  fi
  export DISPLAY=":$number"
  unset WAYLAND_DISPLAY
  if command -v openbox >/dev/null 2>&1; then
    openbox --sm-disable >/dev/null 2>&1 &
    QV_XVFB_PIDS+=($!)
  fi
}

qv_stop_xvfb() {
  local pid
  for pid in "${QV_XVFB_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${QV_XVFB_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  QV_XVFB_PIDS=()
}
