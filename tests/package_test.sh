#!/usr/bin/env bash
# Checks what a built Debian package holds and needs: package_test.sh DEB [ON|OFF], the second
# saying whether the programs in it were built with the distribution's hardening (not under
# the sanitizers). scripts/package.sh runs it on every package it builds.
set -euo pipefail
deb=$1
hardened=${2:-ON}
[ -f "$deb" ] || { echo "no package at $deb"; exit 1; }
out=$(mktemp -d)
lint=
trap '[ -z "$lint" ] || kill "$lint" 2>/dev/null; rm -rf "$out"' EXIT
# What distributions check: lintian without any error. It takes longest of the checks here,
# and runs while the others do.
lintian --fail-on error --tag-display-limit 0 "$deb" >"$out/lintian.txt" 2>&1 &
lint=$!
files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for wanted in ./usr/bin/kestrova-config ./usr/bin/kestrova-ctl ./usr/bin/kestrova-service \
    ./usr/share/dbus-1/services/io.kestrova.Config1.service ./usr/lib/systemd/user/kestrova-service.service \
    ./usr/share/man/man1/kestrova-service.1.gz \
    ./usr/lib/udev/rules.d/70-kestrova-config.rules ./usr/share/applications/kestrova-config.desktop \
    ./usr/share/icons/hicolor/64x64/apps/kestrova-config.png ./usr/share/icons/hicolor/128x128/apps/kestrova-config.png \
    ./usr/share/icons/hicolor/256x256/apps/kestrova-config.png ./usr/share/icons/hicolor/scalable/apps/kestrova-config.svg \
    ./usr/share/man/man1/kestrova-config.1.gz \
    ./usr/share/man/man1/kestrova-ctl.1.gz ./usr/share/bash-completion/completions/kestrova-ctl \
    ./usr/share/doc/kestrova-config/copyright ./usr/share/doc/kestrova-config/changelog.gz \
    ./usr/share/metainfo/io.github.kestrova_config.kestrova_config.metainfo.xml \
    ./usr/share/kwin/scripts/kestrova-config-focus/metadata.json \
    ./usr/share/kwin/scripts/kestrova-config-focus/contents/code/main.js \
    ./usr/share/gnome-shell/extensions/focus@kestrova.io/metadata.json \
    ./usr/share/gnome-shell/extensions/focus@kestrova.io/extension.js \
    ./usr/share/gnome-shell/extensions/focus@kestrova.io/stylesheet.css \
    ./usr/share/gnome-shell/extensions/switch-by-app@kestrova.io/metadata.json \
    ./usr/share/gnome-shell/extensions/switch-by-app@kestrova.io/extension.js \
    ./usr/share/gnome-shell/extensions/switch-by-app@kestrova.io/stylesheet.css; do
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
dpkg-deb -I "$deb" postrm | grep -q 'udevadm control --reload' || { echo "no post-removal step"; exit 1; }
for wanted in qt6-wayland bash-completion; do
  grep -q "$wanted" <<<"$(dpkg-deb -f "$deb" Recommends)" || { echo "$wanted is not recommended"; exit 1; }
done
# The metainfo that software centres read.
meta=$(mktemp -d)
dpkg-deb -x "$deb" "$meta"
# The whole tree, as software centres find it: the metainfo named for its component, the
# desktop entry it launches.
appstreamcli validate-tree --no-net "$meta" >/dev/null ||
  { appstreamcli validate-tree --no-net "$meta"; rm -rf "$meta"; exit 1; }
# Software centres find the tool by its keywords; the icons are the sizes they say.
grep -q '^Keywords=.*mouse' "$meta/usr/share/applications/kestrova-config.desktop" || { echo "no keywords"; rm -rf "$meta"; exit 1; }
for size in 64 128 256; do
  file "$meta/usr/share/icons/hicolor/${size}x$size/apps/kestrova-config.png" | grep -q "$size x $size" ||
    { echo "the ${size}-pixel icon is not $size pixels square"; rm -rf "$meta"; exit 1; }
done
# Both programs are built with the distribution's hardening: bound at start-up,
# position-independent, with fortified calls.
for program in kestrova-config kestrova-ctl kestrova-service; do
  [ "$hardened" = ON ] || break
  binary="$meta/usr/bin/$program"
  # Read whole before grep looks: grep -q stops early, which pipefail counts as failing.
  dynamic=$(readelf -d "$binary"); header=$(readelf -h "$binary"); symbols=$(readelf -W --dyn-syms "$binary")
  grep -q 'FLAGS_1.*NOW' <<<"$dynamic" || { echo "$program is not bound at start-up"; rm -rf "$meta"; exit 1; }
  grep -q 'DYN (Position-Independent' <<<"$header" || { echo "$program is not position-independent"; rm -rf "$meta"; exit 1; }
  grep -q '__[a-z_]*_chk@' <<<"$symbols" || { echo "$program has no fortified calls"; rm -rf "$meta"; exit 1; }
done
rm -rf "$meta"
status=0
wait "$lint" || status=$?
lint=
grep -v 'root privileges' "$out/lintian.txt" || true
[ "$status" = 0 ] || { echo "lintian found errors (status $status)"; exit 1; }
echo "package ok: $(basename "$deb")"
