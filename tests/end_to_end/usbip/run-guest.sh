#!/usr/bin/env bash
# Boots Debian's kernel (guest-kernel.sh) in QEMU under TCG with a small initramfs: busybox,
# the kernel's USB and USB/IP modules, and the given files in /guest, each program with the
# shared libraries it loads. The guest's /init loads the modules, runs /guest/SCRIPT with the
# words after "--", prints "guest: script status N" and powers off. Everything the guest
# prints comes out here.
#
#   run-guest.sh WORK_DIR SCRIPT [FILE...] [-- WORD...]
#
# Exits 77 with the reason on standard error where QEMU, busybox or the kernel is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work=$1
script=$2
shift 2
files=()
while (($#)) && [[ $1 != -- ]]; do
  files+=("$1")
  shift
done
(($#)) && shift

skip() {
  echo "$*" >&2
  exit 77
}

qemu=$(command -v qemu-system-x86_64) || skip "no qemu-system-x86_64 (package qemu-system-x86)"
busybox=/bin/busybox
if [[ ! -x $busybox ]] || ! "$busybox" --list | grep -qx insmod; then
  skip "no busybox with insmod (package busybox-static)"
fi
command -v cpio >/dev/null || skip "no cpio (package cpio)"
kernel=$("$here/guest-kernel.sh")

root=$work/root
rm -rf "$root"
mkdir -p "$root"/{bin,dev,proc,sys,tmp,guest,modules}
cp "$busybox" "$root/bin/busybox"
cp "$kernel"/*.ko "$kernel/modules" "$root/modules/"
cp "$here/guest-init.sh" "$root/init"

# A file at the same path inside the guest as here, so that a program finds its libraries
# where the dynamic loader looks.
copy_as_is() {
  mkdir -p "$root$(dirname "$1")"
  cp -L "$1" "$root$1"
}

for file in "$script" "${files[@]}"; do
  target=$root/guest/$(basename "$file")
  if [[ -x $file && $(head -c 4 "$file") == $'\x7fELF' ]]; then
    # The debugging sections are most of a build's size; the guest needs none of them.
    objcopy --strip-debug "$file" "$target"
    for library in $(ldd "$file" | grep -o '/[^ ]*'); do
      [[ -e $root$library ]] || copy_as_is "$library"
    done
  else
    cp "$file" "$target"
  fi
done
echo "$(basename "$script")" "$@" >"$root/guest/script"

(cd "$root" && find . | cpio -o -H newc --quiet) >"$work/initramfs.cpio"

# TCG: KVM hangs on the machines this runs on. The guest powers off at the end, seconds after
# its start; the time limit only guards against one that does not.
timeout --kill-after=5 120 \
  "$qemu" -machine accel=tcg -m 512 -nographic -no-reboot -nic none \
  -kernel "$kernel/vmlinuz" -initrd "$work/initramfs.cpio" \
  -append "console=ttyS0 quiet panic=-1" </dev/null
