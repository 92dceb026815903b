#!/usr/bin/python3
"""morvik-receive against the modem simulator: its exit statuses, its lines and its ending.

Usage (under with-modemsim.sh, which gives MORVIK_SIM_CONTROL, MORVIK_SIM_DEVICES and
MORVIK_SIM_RECORD):
    receive_check.py MORVIK_RECEIVE LIBRARY

A table of cases, each a run of the real morvik-receive on a copy of the real library in a
host folder of its own, with the trace log off: the help, listening with receiving off (it
prints nothing and ends after --seconds, or at Ctrl-C), a missing device, a library that is
missing or is not Morvik's, every kind of bad argument.
"""

import ctypes.util
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time


class HostDir:
    """A folder with a copy of the library and its Morvik.ini: COM1 the simulated modem,
    COM2 and up devices that do not open."""

    def __init__(self, root, name, library, settings=()):
        self.path = os.path.join(root, name)
        os.makedirs(self.path)
        self.library = os.path.join(self.path, os.path.basename(library))
        shutil.copy(library, self.library)
        devices = dict(item.split("=", 1) for item in os.environ["MORVIK_SIM_DEVICES"].split(";"))
        lines = ["[OutputInfoToFile]", "ToFile=0", "[Devices]", f"COM1={devices['1']}"]
        lines += [f"COM{n}={self.path}/no-device" for n in range(2, 33)] + list(settings)
        with open(os.path.join(self.path, "Morvik.ini"), "w") as ini:
            ini.write("\n".join(lines) + "\n")


class Case:
    """One run: arguments, what must come out. stdout and stderr: expressions that must all
    be found there (stdout None: it must stay empty). interrupt: SIGINT once it listens.
    within: the run must end within this many seconds."""

    def __init__(self, name, args, status, stdout=None, stderr=(), interrupt=False, within=30):
        self.name, self.args, self.status, self.stdout = name, args, status, stdout
        self.stderr, self.interrupt, self.within = list(stderr), interrupt, within


def bad(name, args, message):
    return Case("bad arguments: " + name, args, 2, stderr=[message, r"Nothing was loaded"])


def cases(work):
    not_morvik = ctypes.util.find_library("m") or "libm.so.6"
    return [
        Case("help", ["--help"], 0, stdout=[r"^usage: morvik-receive", r"--json", r"--seconds N", r"^Exit status",
                                          r"received  PORT  SENT_AT  SENDER  TEXT"]),
        Case("receiving off: nothing, and the end after --seconds", ["--seconds", "2", "0"], 0,
             stderr=[r"COM1 is open", r"listening for 2 s", r"stopped: 0 messages and 0 reports printed"], within=20),
        Case("receiving off: one look with --seconds 0, in JSON", ["--json", "--seconds", "0", "0"], 0,
             stderr=[r"listening for 0 s", r"stopped: 0 messages"]),
        Case("Ctrl-C ends it", ["0"], 0, stderr=[r"listening until Ctrl-C", r"stopped: "], interrupt=True),
        Case("missing device", ["--seconds", "1", "0", "1"], 4,
             stderr=[r"COM1 is open", r"COM2 did not open: code 4 \(the serial port failed to open\)", r"\[Devices\]"]),
        Case("library not found", ["--library", os.path.join(work, "nowhere", "libmorvik.so.1"), "0"], 3,
             stderr=[r"cannot use the library .*nowhere/libmorvik\.so\.1", r"--library PATH"]),
        Case("a library that is not Morvik's", ["--library", not_morvik, "0"], 3,
             stderr=[r"it has no function OpenSms"]),
        bad("no port", ["--seconds", "1"], r"missing PORT"),
        bad("port out of range", ["32"], r'PORT "32" is not a port: give 0 to 31'),
        bad("port negative", ["-1"], r'PORT "-1" is not a port'),
        bad("port given twice", ["0", "0"], r"PORT 0 is given twice"),
        bad("--seconds not a number", ["--seconds", "soon", "0"], r'--seconds takes a number of seconds.*"soon"'),
        bad("--seconds without its value", ["0", "--seconds"], r"--seconds needs a value"),
        bad("unknown option", ["--port", "0"], r"unknown option --port"),
    ]


def run(tool, host, case):
    args = [tool] + (case.args if any(a == "--library" for a in case.args) else ["--library", host.library] + case.args)
    process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=host.path, text=True)
    if case.interrupt:
        # Its notes come line by line: wait for the one that says it listens.
        line = ""
        deadline = time.monotonic() + case.within
        while "listening" not in line and time.monotonic() < deadline:
            line = process.stderr.readline()
            if not line:
                break
        process.send_signal(signal.SIGINT)
        stdout, rest = process.communicate(timeout=case.within)
        return process.returncode, stdout, line + rest
    stdout, stderr = process.communicate(timeout=case.within)
    return process.returncode, stdout, stderr


def check(case, status, stdout, stderr):
    problems = []
    if status != case.status:
        problems.append(f"exit status {status}, expected {case.status}")
    if case.stdout is None and stdout:
        problems.append(f"stdout should be empty: {stdout!r}")
    for pattern in case.stdout or []:
        if not re.search(pattern, stdout, re.M):
            problems.append(f"stdout lacks /{pattern}/")
    for pattern in case.stderr:
        if not re.search(pattern, stderr, re.M):
            problems.append(f"stderr lacks /{pattern}/")
    return problems


def main():
    tool, library = sys.argv[1], sys.argv[2]
    passed = failed = 0
    with tempfile.TemporaryDirectory() as work:
        for number, case in enumerate(cases(work)):
            host = HostDir(work, f"host{number}", library)
            try:
                status, stdout, stderr = run(tool, host, case)
                problems = check(case, status, stdout, stderr)
            except subprocess.TimeoutExpired:
                problems, stderr = [f"did not end within {case.within} s"], ""
            if problems:
                failed += 1
                print(f"FAIL {case.name}:")
                for problem in problems:
                    print(f"  {problem}")
                print("  stderr:", stderr.replace("\n", "\n    "))
            else:
                passed += 1
                print(f"ok {case.name}")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
