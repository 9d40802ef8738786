#!/usr/bin/env bash
# One colour page from the bundled device emulator, as a user would scan it:
# the driver registered in a state folder of its own, the emulator described
# there as a network device, and the page written by the host program.
#
#   tools/scan/scan_emulated.sh BUILD_DIR OUTPUT
#
# SCAN_AREA (left,top,width,height in 1/300 inch) changes the window: the
# whole flatbed by default.
set -euo pipefail

build=${1:-build}
output=${2:-scan.png}
root=$(cd "$(dirname "$0")/../.." && pwd)
# Above the range the tests take their addresses from, so no test holds it.
address=127.0.0.251
export QVAIO_ROOT="$root/$build/scan-state"

rm -rf "$QVAIO_ROOT"
mkdir -p "$QVAIO_ROOT/pages"
scan="$root/$build/tools/scan/scan"
qvreg="$root/$build/tools/qvreg/qvreg"
driver=$(ls "$root/$build"/driver/*qvaio_driver* | head -n 1)

"$scan" --driver "$driver" --register

instance='HKLM\SYSTEM\CurrentControlSet\Control\Class\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\0000'
"$qvreg" set "$instance" CreateFileName REG_SZ "network scanner"
"$qvreg" set "$instance\\DeviceData" MovraIOType REG_DWORD 5
"$qvreg" set "$instance\\DeviceData" NetworkDeviceID REG_SZ EMULATED-SCANNER
"$qvreg" set "$instance\\DeviceData" PortID REG_SZ "$address"
"$qvreg" set "$instance\\DeviceData" PortNumber REG_SZ 9500

log="$QVAIO_ROOT/emulator.log"
(cd "$root" && exec python3 -m tools.emulator --address "$address" --device scan2ex --caps flatbed \
    --lifetime 120 --page-dir "$QVAIO_ROOT/pages" --trace "$QVAIO_ROOT/emulator.trace" >"$log" 2>&1) &
emulator=$!
trap 'kill "$emulator" 2>/dev/null || true; wait "$emulator" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    [ -s "$log" ] && break
    kill -0 "$emulator" 2>/dev/null || { cat "$log" >&2; exit 1; }
    sleep 0.1
done

"$scan" --device EMULATED-SCANNER ${SCAN_AREA:+--area "$SCAN_AREA"} --io network --mode colour --resolution 100 --output "$output"
# The page as the emulator meant it, row for row.
python3 - "$output" "$QVAIO_ROOT"/pages/page-1-1.pnm <<'CHECK'
import struct, sys, zlib
png, pnm = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
width, height = struct.unpack(">II", png[16:24])
data, at = b"", 8
while at < len(png):
    length, kind = struct.unpack(">I4s", png[at:at + 8])
    if kind == b"IDAT":
        data += png[at + 8:at + 8 + length]
    at += 12 + length
raw, stride = zlib.decompress(data), width * 3 + 1
rows = b"".join(raw[y * stride + 1:(y + 1) * stride] for y in range(height))
if pnm.split(b"\n", 1)[1] != rows:
    sys.exit("scan: the page differs from the emulator's")
print(f"{width} x {height} pixels, every row as the emulator sent it")
CHECK
echo "The page is in $(cd "$(dirname "$output")" && pwd)/$(basename "$output")"
