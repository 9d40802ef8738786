"""The emulator as a process: the readiness line, its bounded life, its errors."""

import os
import re
import signal
import subprocess
import sys
import unittest

from .client import ADDRESS, connect

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
BOUND = 20  # seconds any of these processes may take at most


def start(*args):
    return subprocess.Popen([sys.executable, "-m", "tools.emulator", "--address", ADDRESS,
                             "--port", "0", *args],
                            cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


class CommandLineTest(unittest.TestCase):
    def test_ready_line_then_stops_by_itself(self):
        proc = start("--lifetime", "1")
        line = proc.stdout.readline()
        self.assertRegex(line, r"^ready tcp 127\.0\.0\.1:\d+ service 127\.0\.0\.1:\d+\n$")
        port = int(re.search(r"service [\d.]+:(\d+)", line).group(1))
        connect(port).close()
        self.assertEqual(proc.wait(BOUND), 0)
        proc.stdout.close()
        proc.stderr.close()

    def test_a_scanner_shape_starts(self):
        proc = start("--lifetime", "0.5", "--device", "scan2ex", "--caps", "adapter")
        out, _ = proc.communicate(timeout=BOUND)
        self.assertTrue(out.startswith("ready tcp"))
        self.assertEqual(proc.returncode, 0)
        proc.stderr.close()

    def test_sigterm_stops_it(self):
        proc = start("--lifetime", "60")
        self.assertTrue(proc.stdout.readline().startswith("ready"))
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(BOUND), 0)
        proc.stdout.close()
        proc.stderr.close()

    def test_bad_arguments(self):
        cases = [("unknown fault", ["--fault", "no-such"], 2, "no fault 'no-such'"),
                 ("argument on a fault without one", ["--fault", "root-silent:3"], 2, "no argument"),
                 ("operation on a root fault", ["--fault", "root-silent@add"], 2, "@OPERATION"),
                 ("unknown exception kind", ["--fault", "system-exception:Oops"], 2, "Oops"),
                 ("address not local", ["--address", "192.0.2.1"], 1, "cannot listen"),
                 ("unknown device shape", ["--device", "scan3"], 2, "invalid choice"),
                 ("capability file missing", ["--device", "scan2", "--caps", "/nonexistent.json"],
                  2, "capability shape"),
                 ("device result without operation", ["--fault", "device-result:3"], 2,
                  "needs @OPERATION"),
                 ("page folder missing", ["--page-dir", "/nonexistent"], 2, "no folder"),
                 ("packets of no octets", ["--packet-octets", "0"], 2, "packet octets")]
        for name, args, code, text in cases:
            with self.subTest(name):
                proc = start(*args)
                out, err = proc.communicate(timeout=BOUND)
                self.assertEqual((proc.returncode, out), (code, ""))
                self.assertIn(text, err)

    def test_runs_as_a_script(self):
        proc = subprocess.Popen([sys.executable, "tools/emulator/main.py", "--address", ADDRESS,
                                 "--port", "0", "--lifetime", "0.5"],
                                cwd=ROOT, stdout=subprocess.PIPE, text=True)
        out, _ = proc.communicate(timeout=BOUND)
        self.assertTrue(out.startswith("ready tcp"))
        self.assertEqual(proc.returncode, 0)


if __name__ == "__main__":
    unittest.main()
