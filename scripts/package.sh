#!/usr/bin/env bash
# Builds the Debian package of the programs, build-package/kestrova-config_<version>_amd64.deb,
# and checks it: what it holds and needs, its metainfo, the programs' hardening, lintian.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh package build
source scripts/install-beside-build.sh
install_beside_build package build-package/install-deps-run.log
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_BUILD_TESTS=OFF \
  -DKESTROVA_BUILD_BENCH=OFF -DKESTROVA_SANITIZE=OFF -DKESTROVA_TSAN=OFF -DKESTROVA_FUZZ=OFF
cmake --build build-package
wait_for_install_beside_build
(cd build-package && cpack -G DEB)
deb=$(ls -t build-package/kestrova-config_*_amd64.deb | head -n 1)
bash tests/package_test.sh "$deb" ON
echo "$deb"
