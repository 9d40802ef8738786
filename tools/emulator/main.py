"""Command line of the device emulator.

    python3 -m tools.emulator --address 127.0.0.N [--port 9500]
        [--service-port P] [--usb-path PATH] [--usb-port P] [--lifeline FILE] [--lifetime S]
        [--byte-order little|big] [--trace FILE] [--fault NAME ...]
        [--device SHAPE] [--caps NAME|FILE] [--page-dir DIR] [--packet-octets N]

Once every listener is up it prints one line on standard output,
"ready tcp A:ROOT service A:P" (and " usb PATH" with --usb-path, " usb-tcp A:P"
with --usb-port), then serves
until its lifetime ends, it is sent SIGTERM or SIGINT, or its lifeline
file is removed; it exits with 0."""

import argparse
import os
import signal
import sys
import threading
import time

if __package__ in (None, ""):  # run as a script: tools/emulator/main.py
    import pathlib
    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2]))
    __package__ = "tools.emulator"

from . import limits  # noqa: E402
from .capability_shapes import SHAPES as CAPABILITY_SHAPES  # noqa: E402
from .cdr import BIG_ENDIAN, LITTLE_ENDIAN  # noqa: E402
from .device_shapes import SHAPES as DEVICE_SHAPES  # noqa: E402
from .emulator import Config, Emulator  # noqa: E402
from .faults import describe, parse_fault  # noqa: E402


def _fault(text):
    try:
        return parse_fault(text)
    except ValueError as e:
        raise argparse.ArgumentTypeError(str(e)) from None


def _stop_without_lifeline(emulator, path):
    """Stops the emulator once the file at `path` is gone: a parent that
    cannot signal it (a Windows program under Wine) removes the file."""
    while os.path.exists(path) and not emulator.stopping.is_set():
        time.sleep(limits.LIFELINE_POLL_SECONDS)
    emulator.stop()


def _lifetime(text):
    value = float(text)
    if not 0 < value <= 24 * 3600:
        raise argparse.ArgumentTypeError("lifetime must be above 0 and at most a day")
    return value


def _packet_octets(text):
    value = int(text)
    if not 1 <= value <= limits.MAX_PACKET_OCTETS:
        raise argparse.ArgumentTypeError(f"packet octets must be 1 to {limits.MAX_PACKET_OCTETS}")
    return value


def _folder(text):
    if not os.path.isdir(text):
        raise argparse.ArgumentTypeError(f"{text} is no folder")
    return text


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog="emulator", description="A scanner device speaking GIOP 1.0 over TCP and a USB stand-in.",
        formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog="faults (NAME[:ARG][@OPERATION][#TIMES]):\n" + describe())
    parser.add_argument("--address", required=True, help="loopback address to listen on, 127.0.0.N")
    parser.add_argument("--port", type=int, default=limits.ROOT_PORT,
                        help="root-reference port (default %(default)s; 0 picks one)")
    parser.add_argument("--service-port", type=int, default=0,
                        help="GIOP service port named in references (default: one the system picks)")
    parser.add_argument("--usb-path", help="Unix-domain socket that stands in for the device path")
    parser.add_argument("--usb-port", type=int,
                        help="serve the device path's frames on this TCP port of the address "
                             "(0 picks one), for a host that cannot reach a Unix-domain socket: a "
                             "Windows program under Wine, through a relay of its own")
    parser.add_argument("--lifeline", metavar="FILE",
                        help="also stop once FILE no longer exists")
    parser.add_argument("--lifetime", type=_lifetime, default=limits.DEFAULT_LIFETIME_SECONDS,
                        help="seconds after which the emulator stops by itself (default %(default)s)")
    parser.add_argument("--byte-order", choices=("little", "big"), default="little",
                        help="byte order of replies and references")
    parser.add_argument("--trace", help="file that receives one line per event")
    parser.add_argument("--fault", type=_fault, action="append", default=[], metavar="NAME",
                        help="switch a fault on (repeatable)")
    parser.add_argument("--device", choices=tuple(DEVICE_SHAPES), default="probe",
                        help="what the root reference names and QueryInterface answers "
                             "(default: the test object alone)")
    parser.add_argument("--caps", default="flatbed", metavar="NAME|FILE",
                        help=f"capability shape: {', '.join(CAPABILITY_SHAPES)}, or a JSON file "
                             "(default %(default)s)")
    parser.add_argument("--page-dir", type=_folder,
                        help="folder that receives each page as the driver should deliver it "
                             "(page-JOB-N.pnm), its raw rows as sent (.sent.pnm) or its JFIF (.jpg)")
    parser.add_argument("--packet-octets", type=_packet_octets,
                        default=limits.DEFAULT_PACKET_OCTETS,
                        help="page octets per packet (default %(default)s)")
    return parser.parse_args(argv)


def main(argv=None):
    args = parse_arguments(sys.argv[1:] if argv is None else argv)
    config = Config(address=args.address, root_port=args.port, service_port=args.service_port,
                    usb_path=args.usb_path, usb_port=args.usb_port, lifetime=args.lifetime,
                    faults=args.fault,
                    trace_path=args.trace,
                    byte_order=BIG_ENDIAN if args.byte_order == "big" else LITTLE_ENDIAN,
                    device=args.device, caps=args.caps, page_dir=args.page_dir,
                    packet_octets=args.packet_octets)
    try:
        emulator = Emulator(config)
    except (OSError, ValueError) as e:
        print(f"emulator: capability shape {args.caps}: {e}", file=sys.stderr)
        return 2
    try:
        line = emulator.start()
    except OSError as e:
        print(f"emulator: cannot listen: {e}", file=sys.stderr)
        return 1
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, lambda *_: emulator.stop())
    if args.lifeline:
        threading.Thread(target=_stop_without_lifeline, args=(emulator, args.lifeline), daemon=True).start()
    print(line, flush=True)
    emulator.wait(config.lifetime)
    emulator.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
