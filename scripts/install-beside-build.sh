# Sourced by the scripts that build: installs what only running needs while the build
# compiles. apt spends most of its time unpacking and in its triggers, one core's worth,
# while configuring and compiling need none of those packages.
#
#   install_beside_build PURPOSE LOG   starts `install-deps.sh PURPOSE run` in the background
#   wait_for_install_beside_build      waits for it; if it failed (sudo would have asked for a
#                                      password, say), shows its log and installs in the foreground
install_beside_build() {
  install_purpose=$1
  install_log=$2
  mkdir -p "$(dirname "$install_log")"
  bash scripts/install-deps.sh "$install_purpose" run --log "$install_log" &
  install_pid=$!
  # A build that fails (or Ctrl-C, which apt in the background ignores) ends the script; apt is
  # let finish rather than left holding dpkg's lock or a package half installed.
  trap 'if kill -0 "$install_pid" 2>/dev/null; then
          echo "Waiting for the packages installing beside the build (apt'"'"'s output: $install_log)."
        fi
        wait "$install_pid" 2>/dev/null || true' EXIT
}

wait_for_install_beside_build() {
  if ! wait "$install_pid"; then
    echo "Installing beside the build failed; apt's output ($install_log) ends:"
    tail -n 15 "$install_log"
    bash scripts/install-deps.sh "$install_purpose" run
  fi
  trap - EXIT
}
