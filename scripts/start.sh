#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the programs and starts the window. Without a mouse or
# dongle attached it runs on the simulated wired mouse; arguments go to the tool.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh start build
source scripts/install-beside-build.sh
install_beside_build start build-run/install-deps-run.log
[ -f build-run/build.ninja ] || echo "A first build in build-run: a minute and a half to two minutes on two cores (seconds from ccache's cache after the test command's build)."
cmake -S . -B build-run -G Ninja -DKESTROVA_BUILD_TESTS=OFF -DKESTROVA_BUILD_BENCH=OFF -DKESTROVA_SANITIZE=OFF
cmake --build build-run --target kestrova-config kestrova-ctl kestrova-service
wait_for_install_beside_build
args=("$@")
if [ "${#args[@]}" -eq 0 ] && ! grep -qsi 'HID_ID=0003:00005A17:00004C3[02]' /sys/class/hidraw/*/device/uevent; then
  echo "No mouse or dongle attached: starting on the simulated wired mouse."
  args=(--simulate=wired)
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found; starting under a virtual one (xvfb-run)."
  exec xvfb-run -a ./build-run/app/kestrova-config "${args[@]}"
fi
exec ./build-run/app/kestrova-config "${args[@]}"
