#!/usr/bin/python3
"""morvik-receive against the modem simulator: its exit statuses, its lines and its ending.

Usage (under with-modemsim.sh, which gives MORVIK_SIM_CONTROL, MORVIK_SIM_DEVICES and
MORVIK_SIM_RECORD):
    receive_check.py MORVIK_RECEIVE LIBRARY

A table of cases, each a run of the real morvik-receive on a copy of the real library in a
host folder of its own, with the trace log off: the help; with receiving off it prints
nothing and ends after --seconds, or at Ctrl-C; with receiving on, messages stored before the
opening and delivered while it listens (international, national and alphanumeric senders,
7-bit, UCS-2, a multipart message out of order, texts with tabs, line ends, quotes and
backslashes) and a delivery report, tab-separated and as JSON; a missing device, a library
that is missing or is not Morvik's, every kind of bad argument.
"""

import ctypes.util
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time


RECEIVING = ["[Receive]", "Enabled=1"]
SCTS = "2026-01-02T03:04:05+01:00"  # the simulator's time stamp of a delivered message
# A status report as a modem hands it over directly (+CDS: 26 and this PDU): reference 1, for
# +4915551234567, TP-ST 70 (failed), discharged 2026-12-25 18:44:57 UTC. This process sent
# nothing, so it is a report for no piece the library knows.
REPORT_PDU = "07915155100000F006010D91945155214365F7622152814455006221528144750046"
LONG_TEXT = "".join(f"{n:03d}," for n in range(75))  # 300 characters, three parts


def control(line):
    """A command to the simulator; its answer starts with OK."""
    host, port = os.environ["MORVIK_SIM_CONTROL"].rsplit(":", 1)
    with socket.create_connection((host, int(port)), timeout=10) as connection:
        connection.sendall(line.encode() + b"\n")
        reply = connection.makefile("r", encoding="utf-8").readline().strip()
    if not reply.startswith("OK"):
        raise RuntimeError(f"simulator: {line!r} got {reply!r}")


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
    be found there (stdout None: it must stay empty); lines: instead, the exact stdout, line
    by line (with --json, each line's object, in any order: a report and a message come by
    different roads). settings: more lines of Morvik.ini. before:
    simulator commands before the run; during: once it listens. interrupt: SIGINT once it
    listens. closed: its standard output is a pipe closed before the run.
    within: the run must end within this many seconds."""

    def __init__(self, name, args, status, stdout=None, stderr=(), lines=None, settings=(), before=(), during=(),
                 interrupt=False, closed=False, within=30):
        self.name, self.args, self.status, self.stdout, self.lines = name, args, status, stdout, lines
        self.stderr, self.settings, self.before, self.during = list(stderr), list(settings), list(before), list(during)
        self.interrupt, self.closed, self.within = interrupt, closed, within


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
        Case("receiving on: stored before the opening and delivered while it listens", ["--seconds", "4", "0"], 0,
             settings=RECEIVING,
             before=["deliver 1 from=+4915123456789 text=Stored%20before%20the%20opening"],
             during=["deliver 1 from=0301234567 text=Tab%09and%0Aline%5Cend",
                     "deliver 1 from=Shop text=Gr%C3%BC%C3%9Fe%20%E2%82%AC coding=ucs2",
                     f"deliver 1 from=+4915123456789 text={LONG_TEXT} parts=3 refbits=16 order=3,1,2"],
             lines=[f"received\t0\t{SCTS}\t+4915123456789\tStored before the opening",
                    f"received\t0\t{SCTS}\t0301234567\tTab\\tand\\nline\\\\end",
                    f"received\t0\t{SCTS}\tShop\tGrüße €",
                    f"received\t0\t{SCTS}\t+4915123456789\t{LONG_TEXT}"],
             stderr=[r"stopped: 4 messages and 0 reports printed"]),
        Case("receiving on, JSON: a message and a report for no known piece", ["--json", "--seconds", "3", "0"], 0,
             settings=RECEIVING + ["Reports=1"],
             during=["deliver 1 from=Shop text=%22Quoted%22%20%5C%20%01%20%C3%A9 coding=ucs2",
                     "say 1 +CDS: 26", f"say 1 {REPORT_PDU}"],
             lines=[{"type": "received", "port": 0, "sender": "Shop", "sent_at": SCTS, "text": '"Quoted" \\ \x01 é'},
                    {"type": "report", "port": 0, "tag": 0, "piece": 0, "pieces": 0, "status": 70, "state": "failed",
                     "done_at": "2026-12-25T18:44:57+00:00"}],
             stderr=[r"stopped: 1 message and 1 report printed"]),
        # A message taken in the last look is gone from the modem when the run ends: the
        # next run does not print it again.
        Case("receiving on: --seconds 0 takes what is stored", ["--seconds", "0", "0"], 0, settings=RECEIVING,
             before=["deliver 1 from=+4915123456789 text=Taken%20once"],
             lines=[f"received\t0\t{SCTS}\t+4915123456789\tTaken once"]),
        Case("receiving on: the next run does not print it again", ["--seconds", "0", "0"], 0, settings=RECEIVING,
             lines=[]),
        Case("receiving on: an output closed before the message is written", ["--seconds", "0", "0"], 6,
             settings=RECEIVING, before=["deliver 1 from=+4915123456789 text=Kept%20on%20standard%20error"],
             closed=True,
             stderr=[r"standard output failed; this was taken from the library and is not on it: "
                     rf"received\t0\t{re.escape(SCTS)}\t\+4915123456789\tKept on standard error"]),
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
    for command in case.before:
        control(command)
    if case.closed:
        reader, writer = os.pipe()
        os.close(reader)
        process = subprocess.Popen(args, stdout=writer, stderr=subprocess.PIPE, cwd=host.path, text=True,
                                   encoding="utf-8")
        os.close(writer)
        _, stderr = process.communicate(timeout=case.within)
        return process.returncode, "", stderr
    process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=host.path, text=True,
                               encoding="utf-8")
    notes = ""
    if case.interrupt or case.during:
        # Its notes come line by line: wait for the one that says it listens.
        deadline = time.monotonic() + case.within
        while "listening" not in notes and time.monotonic() < deadline:
            line = process.stderr.readline()
            if not line:
                break
            notes += line
        for command in case.during:
            control(command)
        if case.interrupt:
            process.send_signal(signal.SIGINT)
    stdout, rest = process.communicate(timeout=case.within)
    return process.returncode, stdout, notes + rest


def check(case, status, stdout, stderr):
    problems = []
    if status != case.status:
        problems.append(f"exit status {status}, expected {case.status}")
    if case.lines is not None:
        got, want = stdout.splitlines(), case.lines
        if want and isinstance(want[0], dict):
            try:
                got = sorted((json.loads(line) for line in got), key=json.dumps)
            except ValueError as error:
                problems.append(f"a line is not JSON ({error}): {stdout!r}")
            want = sorted(want, key=json.dumps)
        if got != want:
            problems.append(f"stdout lines {got}, expected {want}")
    elif case.stdout is None and stdout:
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
            host = HostDir(work, f"host{number}", library, case.settings)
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
