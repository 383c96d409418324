#!/usr/bin/env bash
# The house's order: a folder includes only from the floors and rooms below it, never
# from one that uses it. Each line below names a folder and what it may include from
# besides itself; system and library headers are not ours and are not looked at.
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cd "$source_dir"

declare -A may=(
  [device/protocol]=""
  [device/link]="device/protocol"
  [device/files]="device/protocol device/link"
  [device/sim]="device/protocol device/link"
  [device/session]="device/protocol device/link device/files device/sim"
  [device/bus]="device/protocol device/link device/files device/sim device/session"
  [controls]=""
  [dialog]="controls"
  [pages]="controls dialog device/protocol"
  [app]="controls dialog pages service device/protocol device/link device/files device/sim device/session device/bus"
  [ctl]="device/protocol device/link device/files device/sim device/session device/bus"
  [service]="device/protocol device/link device/files device/sim device/session device/bus"
)

failed=0
for folder in "${!may[@]}"; do
  [ -d "$folder" ] || { echo "no folder $folder"; failed=1; continue; }
  allowed=" $folder ${may[$folder]} "
  # One grep for the folder, and the lines taken apart in the shell itself: no program
  # is started per line.
  while IFS= read -r line; do
    file=${line%%:*}
    included=${line#*#include \"}
    included=${included%%\"*}
    # Our headers are named from the repository's root; a path that climbs out of its
    # folder would get past the rule, so none may. Anything else is the folder's own.
    case "$included" in
      ../*|*/../*) echo "$file includes $included: name it from the repository's root"; failed=1; continue ;;
      device/*/*) rest=${included#device/}; from=device/${rest%%/*} ;;
      controls/*|dialog/*|pages/*|app/*|ctl/*|service/*) from=${included%%/*} ;;
      *) continue ;;
    esac
    if [[ "$allowed" != *" $from "* ]]; then
      echo "$file includes $included: $folder may not use $from"
      failed=1
    fi
  done < <(grep -rn --include='*.h' --include='*.cpp' '#include "' "$folder" || true)
done
# Every source of the device floor stands in one of its rooms.
for file in device/*.h device/*.cpp; do
  [ -e "$file" ] && { echo "$file stands in no room of the device floor"; failed=1; }
done
exit $failed
