#!/usr/bin/env bash
# Prints which folder of src/ includes which (with the number of includes) and fails when an
# include climbs a layer or reaches sideways to one that is not below. ARCHITECTURE.md
# describes the layers; the table below is the same rule as data.
set -euo pipefail
cd "$(dirname "$0")/../src"

# The folders each folder may include, besides itself. main.cpp is the top and takes anything.
declare -A allowed=(
  [control]="setup isp image run console timing errors platform"
  [setup]="run console timing errors platform"
  [isp]="run image console timing errors platform"
  [run]="image errors platform"
  [console]="errors platform"
  [timing]="errors platform"
  [image]="errors platform"
  [platform]="errors"
  [platform/linux]="errors platform"
  # The simulated board keeps its memory in a file with the Linux file helpers' safe rules.
  [platform/sim]="errors platform platform/linux"
  [errors]=""
)
# The backend choice knows the backends: the port table and the settings that choose them.
backendChoice="platform/port_backends.cpp platform/settings.h platform/settings.cpp"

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
    if [[ " $backendChoice " == *" ${file#./} "* && $target == platform/* ]]; then continue; fi
    echo "layer violation: ${file#./} includes $included" >&2
    failures=$((failures + 1))
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.cpp' -print0 -o -name '*.h' -print0)

for edge in "${!edges[@]}"; do echo "$edge (${edges[$edge]})"; done | sort
if ((failures)); then exit 1; fi
echo "layers: every include of src/ points down"
