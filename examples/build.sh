#!/bin/sh
# Builds the example programs for the target: runlight.ihx with sdcc, blinker.hex with as31.
# Debian packages: sdcc, as31. The built files are kept in the repository beside their sources.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The AT89S8252 holds 8 KB of code; sdcc refuses a program that does not fit.
sdcc -mmcs51 --code-size 8192 -o "$work/" runlight.c
cp "$work/runlight.ihx" runlight.ihx

cp blinker.asm "$work/"
as31 -Fhex -O"$PWD/blinker.hex" "$work/blinker.asm" >/dev/null
