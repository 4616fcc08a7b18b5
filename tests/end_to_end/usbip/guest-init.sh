#!/bin/busybox sh
# shellcheck shell=dash
# The guest's first process: the file systems, the console, the kernel's USB and USB/IP
# modules, then the test's script in /guest with its words, whose status is printed before the
# power goes off.
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1

while read -r module; do
  insmod "/modules/$module.ko" || echo "guest: insmod $module failed"
done </modules/modules

# How long the boot took, by the guest's clock.
echo "guest: up after $(cut -d ' ' -f 1 /proc/uptime) s"
cd /tmp || echo "guest: no /tmp"
read -r script words </guest/script
# shellcheck disable=SC2086 # the words are the script's arguments, one each
sh "/guest/$script" $words
echo "guest: script status $?"
poweroff -f
