#!/usr/bin/env bash
# Finds Debian's kernel for the USB/IP guest: the package that linux-image-amd64 depends on,
# fetched once with apt-get download into a cache outside the clone (PELORIN_GUEST_CACHE,
# /var/cache/pelorin-guest by default), and from it vmlinuz and the modules that the kernel's
# USB/IP host controller needs, uncompressed (bookworm's are plain, later kernels' .ko.xz). Prints the folder that holds them.
#
# Exits 77 with the reason on standard error where the kernel can't be had (no apt lists, no
# network, a cache that can't be written): the test that boots the guest is then skipped.
set -euo pipefail

cache=${PELORIN_GUEST_CACHE:-/var/cache/pelorin-guest}
# The order they are loaded in: each needs the ones before it. Debian builds USB as modules.
modules=(usb-common usbcore usbip-core vhci-hcd)

skip() {
  echo "$*" >&2
  exit 77
}

if ! mkdir -p "$cache" 2>/dev/null || [[ ! -w $cache ]]; then
  skip "the cache $cache can't be written"
fi
exec 9>"$cache/.lock"
flock 9

# Unpacked once per package; the folder appears whole or not at all.
unpack() {
  local deb=$1 folder=$2 staging
  staging=$(mktemp -d "$cache/.unpack.XXXXXX")
  dpkg-deb --fsys-tarfile "$deb" |
    tar -x -C "$staging" --wildcards './boot/vmlinuz-*' './lib/modules/*/kernel/drivers/usb/*'
  mkdir -p "$staging/kernel"
  cp "$staging"/boot/vmlinuz-* "$staging/kernel/vmlinuz"
  local module file
  for module in "${modules[@]}"; do
    file=$(find "$staging/lib/modules" -name "$module.ko*" | head -n 1)
    [[ -n $file ]] || skip "$deb has no module $module"
    case $file in
      *.ko.xz) xz -dc "$file" >"$staging/kernel/$module.ko" ;;
      *) cp "$file" "$staging/kernel/$module.ko" ;;
    esac
  done
  printf '%s\n' "${modules[@]}" >"$staging/kernel/modules"
  mv "$staging/kernel" "$folder"
  rm -rf "$staging"
}

folder=$(find "$cache" -maxdepth 2 -path "$cache/linux-image-*/vmlinuz" -printf '%h\n' |
  sort -V | tail -n 1)
if [[ -z $folder ]]; then
  command -v apt-cache >/dev/null || skip "no apt-cache: Debian's kernel can't be fetched"
  package=$(apt-cache depends linux-image-amd64 2>/dev/null |
    awk '/Depends: linux-image-[0-9]/ { print $2; exit }' || true)
  [[ -n $package ]] ||
    skip "apt knows no linux-image-amd64 (apt-get update has not run): no kernel for the guest"
  (cd "$cache" && apt-get download -qq -o APT::Sandbox::User=root "$package" >&2) ||
    skip "apt-get download $package failed (no network?): no kernel for the guest"
  deb=$(find "$cache" -maxdepth 1 -name "${package}_*.deb" | sort -V | tail -n 1)
  folder="$cache/$(basename "$deb" .deb)"
  unpack "$deb" "$folder"
fi
echo "$folder"
