# shellcheck shell=dash
# The checks that run in the guest (run-guest.sh), in /tmp, with the programs and the image
# (an Intel HEX file) in /guest:
#   usbasp-checks.sh runs IMAGE    the USBasp served to the kernel through USB/IP, its node
#                                  found, the program run against it, refused, and kept out
#                                  while another run holds it, and the part's memory at the
#                                  end
#   usbasp-checks.sh faults IMAGE  a USBasp that hangs mid-run, and one that is unplugged
#                                  mid-run
# Each result is a line "guest: WHAT ..." that the test on the host reads; the outputs follow
# with their runs' names before each line.
image=$2
controller=/sys/devices/platform/vhci_hcd.0
# The first device on the USB/IP controller's first bus, where port 0 puts it.
device=/sys/bus/usb/devices/1-1

# plug NAME [OPTION...]: a USBasp served with the options, and the node the kernel made for it.
plug() {
  name=$1
  shift
  /guest/usbip_usbasp "$@" >"$name.out" 2>&1 &
  server=$!
  tries=0
  while [ ! -e $device/devnum ] && [ $tries -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  node=/dev/bus/usb/$(printf '%03d/%03d' "$(cat $device/busnum)" "$(cat $device/devnum)")
  tries=0
  while [ ! -c "$node" ] && [ $tries -lt 50 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  echo "guest: $name node $(ls "$node" 2>&1)"
}

# unplug NAME: the port detached (unless the USBasp left it already), the server's end.
unplug() {
  [ -e $device ] && echo 0 >$controller/detach
  wait $server
  echo "guest: $1 server status $?"
  sed "s/^/$1: /" "$1.out"
  while [ -e $device ]; do sleep 0.1; done
}

# A sanitized build's finding ends the program with a status of its own, never with the 1 that
# the refusals and the faults here end with.
export ASAN_OPTIONS=exitcode=86 UBSAN_OPTIONS=halt_on_error=1:exitcode=86

# run NAME INPUT [SETTING...]: the program on the image with the input piped and the settings.
run() {
  name=$1 input=$2
  shift 2
  start=$(cut -d ' ' -f 1 /proc/uptime)
  printf '%s' "$input" | env PELORIN_PORT=usbasp "$@" /guest/pelorin "/guest/$image" \
    >"$name.out" 2>&1
  echo "guest: $name status $? from $start to $(cut -d ' ' -f 1 /proc/uptime)"
  sed "s/^/$name: /" "$name.out"
}

# hold: a run that has claimed the USBasp and waits at its first question, its answers never
# coming; release: a stop signal to it.
hold() {
  mkfifo answers
  PELORIN_PORT=usbasp /guest/pelorin "/guest/$image" <answers >holding.out 2>&1 &
  holder=$!
  exec 3>answers
  # The kernel binds the vendor interface to usbfs once a program claims it.
  tries=0
  while [ ! -e $device:1.0/driver ] && [ $tries -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  echo "guest: interface 0 claimed by $(basename "$(readlink $device:1.0/driver)")"
}
release() {
  kill -TERM $holder
  wait $holder
  echo "guest: holding status $?"
  exec 3>&-
  sed "s/^/holding: /" holding.out
}

case $1 in
  runs)
    plug usbasp
    echo "guest: device $(cat $device/idVendor):$(cat $device/idProduct)" \
      "$(cat $device/manufacturer) $(cat $device/product) serial $(cat $device/serial)" \
      "speed $(cat $device/speed)"
    run program jn
    run refused-part jn PELORIN_DEVICE=at89s8252
    run unknown-serial jn PELORIN_USB=9999
    hold
    run busy jn
    release
    unplug usbasp
    ;;
  faults)
    plug hanging --hang-at=100
    run hung jn
    unplug hanging
    plug leaving --unplug-at=100
    run unplugged jn
    unplug leaving
    ;;
  *)
    echo "guest: no checks named \"$1\""
    exit 2
    ;;
esac
