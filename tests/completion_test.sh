#!/usr/bin/env bash
# The bash completion of kestrova-ctl, as bash calls it: each line typed so far, with
# the words split the way bash splits them (at blanks and at '='), and what it offers.
set -uo pipefail
build_dir=$1
source_dir=$(cd "$(dirname "$0")/.." && pwd)
export PATH="$build_dir/ctl:$PATH"
# Only bash's own completion may call compopt: the options asked for are kept instead.
options=()
compopt() { local IFS=' '; options+=("$*"); }
source "$source_dir/resources/kestrova-ctl.bash-completion"
failed=0

# offers LINE WORD... -- EXPECTED...: the words of LINE as bash splits them, then what
# the completion must offer, in order.
offers() {
    local line=$1
    shift
    COMP_WORDS=()
    while [ "$1" != -- ]; do COMP_WORDS+=("$1"); shift; done
    shift
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _kestrova_ctl
    local got="${COMPREPLY[*]}" wanted="$*"
    if [ "$got" != "$wanted" ]; then
        echo "\"$line\": offered \"$got\", expected \"$wanted\""
        failed=1
    fi
}

offers "kestrova-ctl st" kestrova-ctl st -- status
offers "kestrova-ctl --simulate=do" kestrova-ctl --simulate = do -- dongle dongle-asleep dongle-unpaired
offers "kestrova-ctl --simulate=" kestrova-ctl --simulate = "" -- $(kestrova-ctl --list-scenarios)
offers "kestrova-ctl set angle-snapping=" kestrova-ctl set angle-snapping = "" -- on off
offers "kestrova-ctl set report-rate=2" kestrova-ctl set report-rate = 2 -- 2000
offers "kestrova-ctl set spdt.left=s" kestrova-ctl set spdt.left = s -- speed safe
offers "kestrova-ctl set button.back=vol" kestrova-ctl set button.back = vol -- 'VOLUME\ UP' 'VOLUME\ DOWN'
offers "kestrova-ctl set cpi.1=" kestrova-ctl set cpi.1 = "" --
offers "kestrova-ctl set angle-s" kestrova-ctl set angle-s -- angle-snapping=
dir=$(mktemp -d)
touch "$dir/backup.json"
offers "kestrova-ctl --hid-log=$dir/ba" kestrova-ctl --hid-log = "$dir/ba" -- "$dir/backup.json"
offers "kestrova-ctl import $dir/ba" kestrova-ctl import "$dir/ba" -- "$dir/backup.json"
# A file name with a space stays one word: bash quotes what is completed as a file name.
touch "$dir/my backup.json"
options=()
offers "kestrova-ctl import $dir/my" kestrova-ctl import "$dir/my" -- "$dir/my backup.json"
[[ " ${options[*]} " == *" -o filenames "* ]] ||
  { echo "import: the file name is not completed as one (bash splits \"my backup.json\" in two)"; failed=1; }
# Rules name saved configurations, and remove takes the applications that have one.
export XDG_CONFIG_HOME=$dir/config XDG_RUNTIME_DIR=$dir
kestrova-ctl --simulate=wired --simulate-clock=virtual profile save "Game night" >/dev/null
kestrova-ctl rule add steam_app_1 "Game night" >/dev/null
offers "kestrova-ctl rule a" kestrova-ctl rule a -- add
offers "kestrova-ctl rule add " kestrova-ctl rule add "" --
offers "kestrova-ctl rule add steam G" kestrova-ctl rule add steam G -- 'Game\ night'
offers "kestrova-ctl rule default " kestrova-ctl rule default "" -- 'Game\ night'
offers "kestrova-ctl rule remove s" kestrova-ctl rule remove s -- steam_app_1
rm -rf "$dir"
[ "$failed" -eq 0 ] && echo "completion ok"
exit "$failed"
