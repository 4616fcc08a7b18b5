#!/usr/bin/env bash
# Prints which folder of src/ includes which (with the number of includes) and fails when an
# include climbs a layer or reaches sideways to one that is not below. ARCHITECTURE.md
# describes the layers; the table below is the same rule as data.
set -euo pipefail
cd "$(dirname "$0")/../src"

# The folders each folder may include, besides itself. main.cpp is the top and takes anything.
declare -A allowed=(
  [control]="setup isp image run console timing errors platform util"
  [setup]="run console timing errors platform util"
  [isp]="run image console timing errors platform util"
  [run]="image errors platform util"
  [console]="errors platform util"
  [timing]="errors platform util"
  [image]="errors platform util"
  # The Linux machine assembled: the settings, the backend table and runOnLinux.
  [linux]="terminal files links links/parallel links/gpio links/sim links/arduino links/usbasp os errors platform util"
  # The trace opens its file by the file layer's rules.
  [links]="files os errors platform util"
  [links/parallel]="links os errors platform util"
  [links/gpio]="links os errors platform util"
  [links/arduino]="links os errors platform util"
  [links/usbasp]="links os errors platform util"
  # The simulated board keeps its memory in a file with the file layer's safe rules, as
  # Intel HEX through the image layer's one reader and writer.
  [links/sim]="links image files os errors platform util"
  [terminal]="os errors platform util"
  [files]="os errors platform util"
  [os]="errors platform util"
  [platform]="errors util"
  [errors]="util"
  [util]=""
)

declare -A edges=()
failures=0
while IFS= read -r -d '' file; do
  folder=$(dirname "$file")
  folder=${folder#./}
  while IFS= read -r included; do
    target=$(dirname "$included")
    [[ $target == "$folder" || $target == . ]] && continue
    name="${folder/#./(main)}"
    edges["$name -> $target"]=$((${edges["$name -> $target"]:-0} + 1))
    [[ $folder == . ]] && continue
    [[ " ${allowed[$folder]-} " == *" $target "* ]] && continue
    echo "layer violation: ${file#./} includes $included" >&2
    failures=$((failures + 1))
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.cpp' -print0 -o -name '*.h' -print0)

for edge in "${!edges[@]}"; do echo "$edge (${edges[$edge]})"; done | sort
if ((failures)); then exit 1; fi
echo "layers: every include of src/ points down"
