#!/usr/bin/env bash
# Builds the program (not the tests) in every CMake build type with GCC and with clang, warnings
# as errors, so that no compiler's optimiser finds at -O3 or -Os what -O2 did not. The tests'
# build (scripts/test.sh: GCC, RelWithDebInfo) is the one combination left out here.
# Usage: [JOBS=n] scripts/check-build-types.sh [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

for compiler in g++ clang++; do
  for type in Debug Release RelWithDebInfo MinSizeRel; do
    [[ $compiler == g++ && $type == RelWithDebInfo ]] && continue
    folder=build-types/$compiler-$type
    echo "== $compiler $type"
    cmake -S . -B "$folder" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE="$type" \
      -DPELORIN_TESTS=OFF "$@" >/dev/null
    cmake --build "$folder" -j "$jobs" --target pelorin
  done
done
