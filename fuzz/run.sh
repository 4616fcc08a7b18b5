#!/usr/bin/env bash
# Builds the fuzz targets and runs them all at once for SECONDS seconds each (default 600); the
# arguments after SECONDS go to the configuration (CI: -DPELORIN_WERROR=ON).
# Each target keeps its corpus in fuzz/corpus-<target>/ (not committed), started from the seeds
# in fuzz/seeds/ and, for the readers of files, the HEX files of the tests and the examples.
# Logs and any crashing inputs go to build-fuzz/findings/<target>/. The status is 0 only when
# every target ran its time without a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
(($#)) && shift
build=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -DPELORIN_FUZZ=ON -DPELORIN_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

targets=(hex_loading parameter_file text_field command_line key_decoder input_line
  terminal_renderer program_sequence flash_file dos_path gpio_claim special_files)
hex_files=(tests/image/fixtures/*.hex tests/image/fixtures/*.ihx examples/*.hex examples/*.ihx)

# The targets take their settings (a read chunk size, field kinds) from the end of the input,
# so a HEX file is seeded with two bytes more, which leave its own bytes whole.
seed_with_hex_files() {
  local corpus=$1 file
  for file in "${hex_files[@]}"; do
    { cat "$file"; printf '\n\n'; } >"$corpus/$(basename "$file").seed"
  done
}

# The longest record file of the whole 8 KB holds about 23 KB.
max_length() {
  case $1 in
    hex_loading | flash_file) echo 32768 ;;
    special_files) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

pids=()
for target in "${targets[@]}"; do
  corpus=fuzz/corpus-$target
  findings=$build/findings/$target
  mkdir -p "$corpus" "$findings"
  cp fuzz/seeds/"$target"/* "$corpus"/ 2>/dev/null || true
  case $target in hex_loading | text_field | flash_file) seed_with_hex_files "$corpus" ;; esac
  "$build/fuzz/${target}_fuzzer" "$corpus" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len="$(max_length "$target")" -print_final_stats=1 \
    -artifact_prefix="$findings/" >"$findings/log.txt" 2>&1 &
  pids+=($!)
done

status=0
for index in "${!targets[@]}"; do
  target=${targets[$index]}
  if wait "${pids[$index]}"; then result=clean; else result=FINDING; status=1; fi
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/findings/$target/log.txt" |
    grep -o '[0-9]*$' || echo '?')
  printf '%-18s %-8s %s executions\n' "$target" "$result" "$runs"
done
exit "$status"
