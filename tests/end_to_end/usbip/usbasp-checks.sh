# The checks that run in the guest (run-guest.sh), in /tmp, with the programs and the image in
# /guest (the one Intel HEX file there is the image): the USBasp served to the kernel through USB/IP, its node found, the program run
# against it, and the part's memory at the end. Each result is a line "guest: WHAT ..." that
# the test on the host reads; the outputs follow with their runs' names before each line.
image=$(cd /guest && ls -- *.hex *.ihx 2>/dev/null | head -n 1)

/guest/usbip_usbasp >server.out 2>&1 &
server=$!

# The first device on the USB/IP controller's first bus; the kernel names it as it enumerates.
device=/sys/bus/usb/devices/1-1
node=/dev/bus/usb/001/002
tries=0
while [ ! -c $node ] && [ $tries -lt 100 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
echo "guest: node $(ls $node 2>&1)"
echo "guest: device $(cat $device/idVendor):$(cat $device/idProduct)" \
  "$(cat $device/manufacturer) $(cat $device/product) serial $(cat $device/serial)" \
  "speed $(cat $device/speed)"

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

run program jn
run refused-part jn PELORIN_DEVICE=at89s8252
run unknown-serial jn PELORIN_USB=9999

echo 0 >/sys/devices/platform/vhci_hcd.0/detach
wait $server
echo "guest: server status $?"
cat server.out
