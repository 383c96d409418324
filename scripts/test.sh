#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test.
# Extra arguments go to CMake (for example -DKESTROVA_SANITIZE=ON, or -DKESTROVA_BUILD_BENCH=ON to
# build the benchmarks too; bench/run.sh builds its own). The tests have
# their own build directory, and every option is set on each run, so a build left by
# the start command can never switch the tests off.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${KESTROVA_BUILD_DIR:-build}"
bash scripts/install-deps.sh test build
source scripts/install-beside-build.sh
install_beside_build test "$build_dir/install-deps-run.log"
[ -f "$build_dir/build.ninja" ] || echo "A first build in $build_dir: about three minutes on two cores (under two from ccache's cache)."
cmake -S . -B "$build_dir" -G Ninja -DKESTROVA_BUILD_TESTS=ON -DKESTROVA_BUILD_BENCH=OFF \
  -DKESTROVA_SANITIZE=OFF -DKESTROVA_WERROR=OFF "$@"
echo "Building in $build_dir ($(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt") build)."
cmake --build "$build_dir"
wait_for_install_beside_build
export QT_QPA_PLATFORM=offscreen
# The tests run side by side, one job per core; those that cannot share the machine say
# so in their properties (RUN_SERIAL).
ctest --test-dir "$build_dir" --output-on-failure --no-tests=error --timeout 300 -j "$(nproc)"
