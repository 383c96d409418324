#!/usr/bin/env bash
# Builds the Debian package from this build tree and checks what it holds and needs.
set -euo pipefail
build_dir=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build_dir" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/kestrova-config_*_amd64.deb)
files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for wanted in ./usr/bin/kestrova-config ./usr/bin/kestrova-ctl \
    ./usr/lib/udev/rules.d/70-kestrova-config.rules ./usr/share/applications/kestrova-config.desktop \
    ./usr/share/icons/hicolor/128x128/apps/kestrova-config.png ./usr/share/man/man1/kestrova-config.1 \
    ./usr/share/man/man1/kestrova-ctl.1 ./usr/share/bash-completion/completions/kestrova-ctl; do
  grep -qxF "$wanted" <<<"$files" || { echo "missing from the package: $wanted"; exit 1; }
done
if grep -q '/usr/lib/x86_64-linux-gnu\|\.a$\|_test$' <<<"$files"; then
  echo "the package holds files it should not:"; grep '\.a$\|_test$' <<<"$files"; exit 1
fi
depends=$(dpkg-deb -f "$deb" Depends)
for wanted in libqt6widgets6 libhidapi-hidraw0 libudev1 qt6-qpa-plugins; do
  grep -q "$wanted" <<<"$depends" || { echo "the dependency line lacks $wanted: $depends"; exit 1; }
done
dpkg-deb -I "$deb" postinst | grep -q 'udevadm trigger' || { echo "no post-install step"; exit 1; }
echo "package ok: $(basename "$deb")"
