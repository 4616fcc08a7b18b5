#!/usr/bin/env bash
# Makes the Debian package from a build folder (cpack -G DEB), unpacks it into a temporary root
# and checks it: the files it holds, the dependencies dpkg-shlibdeps found, the maintainer
# scripts that reload udev's rules, that apt would take it here, the udev rule as udev parses
# it, the manual page as man and lexgrog read it, and the program's --version.
# Usage: scripts/check-package.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")

fail() {
  echo "check-package: $*" >&2
  exit 1
}

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
(cd "$build" && cpack -G DEB >"$root/cpack.log" 2>&1) || { cat "$root/cpack.log"; fail "cpack failed"; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
package=$build/pelorin_${version}_$(dpkg --print-architecture).deb
[[ -f $package ]] || fail "no $package"

dpkg-deb -x "$package" "$root/files"
dpkg-deb -e "$package" "$root/control"

expected='usr/bin/pelorin
usr/lib/udev/rules.d/60-pelorin.rules
usr/share/bash-completion/completions/pelorin
usr/share/doc/pelorin/README.md
usr/share/doc/pelorin/arduino-firmware.md
usr/share/doc/pelorin/crystal.md
usr/share/doc/pelorin/examples/README.md
usr/share/doc/pelorin/examples/blinker.asm
usr/share/doc/pelorin/examples/blinker.hex
usr/share/doc/pelorin/examples/build.sh
usr/share/doc/pelorin/examples/runlight.c
usr/share/doc/pelorin/examples/runlight.ihx
usr/share/doc/pelorin/production-database.md
usr/share/doc/pelorin/production-line.md
usr/share/doc/pelorin/timing.md
usr/share/doc/pelorin/trace.md
usr/share/doc/pelorin/usbasp.md
usr/share/man/man1/pelorin.1.gz
usr/share/pelorin/pelorin-arduino.hex'
held=$(cd "$root/files" && find . -type f -printf '%P\n' | LC_ALL=C sort)
diff <(echo "$expected") <(echo "$held") || fail "the package holds other files (< expected, > held)"

depends=$(dpkg-deb -f "$package" Depends)
[[ $depends == *libc6* && $depends == *libstdc++6* ]] || fail "Depends is \"$depends\""
for script in postinst postrm; do
  [[ -x $root/control/$script ]] || fail "no executable $script"
  grep -q 'udevadm control --reload-rules' "$root/control/$script" || fail "$script reloads no rules"
  sh -n "$root/control/$script" || fail "$script is no shell script"
done
apt-get install --simulate --no-install-recommends "$package" >/dev/null ||
  fail "apt would not install $package"

# udev parses the rule as it would at boot, in a mount namespace where its rules folder holds
# this rule alone; an unknown key or group is named in its log.
rules=$root/files/usr/lib/udev/rules.d
if unshare -m true 2>/dev/null; then
  log=$(unshare -m sh -c "mount --bind '$rules' /etc/udev/rules.d && udevadm test /sys/class/net/lo" 2>&1)
  grep -q 'Reading rules file: /etc/udev/rules.d/60-pelorin.rules' <<<"$log" ||
    fail "udev did not read the rule"
  if grep -i '60-pelorin.rules:' <<<"$log"; then fail "udev finds fault with the rule"; fi
else
  echo "check-package: no mount namespace here, the udev rule is not parsed"
fi

manual=$root/files/usr/share/man/man1/pelorin.1.gz
warnings=$(MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "man warns: $warnings"
page=$(MANWIDTH=80 MAN_KEEP_FORMATTING= man -l "$manual" 2>/dev/null | col -b)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS PROGRAMMERS ENVIRONMENT FILES 'EXIT STATUS' \
  EXAMPLES 'SEE ALSO'; do
  grep -qx "$section" <<<"$page" || fail "the manual page has no section $section"
done
lexgrog "$manual" | grep -q '"pelorin - ' || fail "lexgrog finds no NAME line"

answer=$("$root/files/usr/bin/pelorin" --version)
[[ $answer == "pelorin $version" ]] || fail "--version says \"$answer\""
echo "check-package: $(basename "$package") ($depends) is good"
