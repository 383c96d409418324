#!/usr/bin/env bash
# Installs on Debian 12 what a purpose needs: `start` building and starting the programs,
# `package` also making the Debian package and checking it, `test` (the default) also the
# tests, the benchmarks and the screenshots.
#
#   install-deps.sh [PURPOSE] [build|run|all] [--log FILE]
#
# `build` installs what configuring and compiling need, `run` what only running needs (an X
# server, window managers, fonts), `all` (the default) both. With --log apt's output goes to
# FILE and sudo never asks for a password: the scripts run the `run` part this way while they
# compile.
set -euo pipefail
purpose=${1:-test}
part=${2:-all}
log=
if [ "${3:-}" = --log ]; then
  log=${4:?--log needs a file}
fi
# Only these and what they depend on, not what they recommend: of the recommended packages the
# tool wants only Qt's GTK platform theme (its look on GTK desktops), named here. The rest
# (Vulkan drivers, X's bitmap fonts, a terminal and wallpapers for sway, ...) were 16 packages
# and 23 MB of the test command's 135 and 112 MB on a fresh machine.
build=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-l10n-tools libhidapi-dev libudev-dev libxcb1-dev
  libcli11-dev nlohmann-json3-dev libsdbus-c++-dev libsdbus-c++-bin libwayland-dev wayland-protocols
  ccache lld
)
run=(qt6-gtk-platformtheme xvfb xauth fonts-dejavu-core)
case "$purpose" in
  start) ;;
  package) run+=(dpkg-dev file lintian appstream) ;;
  test) build+=(libgtest-dev libgmock-dev libbenchmark-dev)
        run+=(dbus-daemon openbox sway at-spi2-core python3-pyatspi xdotool fonts-noto-core fonts-cantarell) ;;
  *) echo "install-deps.sh: the purpose is start, package or test, not \"$purpose\"" >&2; exit 1 ;;
esac
case "$part" in
  build) packages=("${build[@]}") ;;
  run) packages=("${run[@]}") ;;
  all) packages=("${build[@]}" "${run[@]}") ;;
  *) echo "install-deps.sh: the part is build, run or all, not \"$part\"" >&2; exit 1 ;;
esac
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ "${#missing[@]}" -eq 0 ] && exit 0
what="what the purpose \"$purpose\" needs"
[ "$part" = build ] && what="what the purpose \"$purpose\" needs to build"
[ "$part" = run ] && what="what the purpose \"$purpose\" needs to run"
count="${#missing[@]} packages"
[ "${#missing[@]}" -eq 1 ] && count="1 package"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
  [ -n "$log" ] && as_root=(sudo -n)
fi
if [ -n "$log" ]; then
  echo "Installing $what and this machine lacks ($count), beside the build: ${missing[*]} (apt's output: $log)"
  exec > "$log" 2>&1
else
  echo "Installing $what and this machine lacks ($count): ${missing[*]}"
fi
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
