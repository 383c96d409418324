#!/usr/bin/env bash
# Installs on Debian 12 what a purpose needs: `start` building and starting the programs,
# `package` also making the Debian package and checking it, `test` (the default) also the
# tests, the benchmarks and the screenshots.
set -euo pipefail
purpose=${1:-test}
# Only these and what they depend on, not what they recommend: of the recommended packages the
# tool wants only Qt's GTK platform theme (its look on GTK desktops), named here. The rest
# (Vulkan drivers, X's bitmap fonts, a terminal and wallpapers for sway, ...) were 16 packages
# and 23 MB of the test command's 135 and 112 MB on a fresh machine.
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-tools-dev qt6-l10n-tools libhidapi-dev libudev-dev libxcb1-dev
  libcli11-dev nlohmann-json3-dev libsdbus-c++-dev libsdbus-c++-bin libwayland-dev wayland-protocols
  qt6-gtk-platformtheme xvfb xauth fonts-dejavu-core ccache lld
)
case "$purpose" in
  start) ;;
  package) packages+=(dpkg-dev file lintian appstream) ;;
  test) packages+=(libgtest-dev libgmock-dev libbenchmark-dev
                   dbus-daemon openbox sway at-spi2-core python3-pyatspi xdotool
                   fonts-noto-core fonts-cantarell) ;;
  *) echo "install-deps.sh: the purpose is start, package or test, not \"$purpose\"" >&2; exit 1 ;;
esac
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ "${#missing[@]}" -eq 0 ] && exit 0
echo "Installing what the purpose \"$purpose\" needs and this machine lacks (${#missing[@]} packages): ${missing[*]}"
as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
