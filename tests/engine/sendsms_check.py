#!/usr/bin/python3
"""morvik-send against the modem simulator: its exit statuses, result lines and messages.

Usage (under with-modemsim.sh, which gives MORVIK_SIM_CONTROL, MORVIK_SIM_DEVICES and
MORVIK_SIM_RECORD):
    sendsms_check.py MORVIK_SEND LIBRARY SHORTWAIT_LIBRARY

A table of cases, each a run of the real morvik-send on a copy of the real library: sent,
refused by the modem, a modem silent to a message and silent from the start, the library's
own send bound, a missing and a vanished device, every kind of bad argument, a library
that is missing or is not Morvik's, a batch file, texts from standard input. Every host
directory has the trace log off except the one case that shows the log is written when
asked for: morvik-send must work without it.
"""

import ctypes.util
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

LONG_TEXT = "Hello from Morvik. This text is longer than seventy bytes, so it goes as two messages."
PHONE = "+4915551234567"
RESULT_LINE = re.compile(r"^(\d+)\t([a-z-]+)\t(\d+)/(\d+)\t([^\t]*)\t(.+)$")


class Sim:
    """The simulator's control socket and record."""

    def __init__(self):
        host, port = os.environ["MORVIK_SIM_CONTROL"].rsplit(":", 1)
        self.address = (host, int(port))
        devices = dict(item.split("=", 1) for item in os.environ["MORVIK_SIM_DEVICES"].split(";"))
        self.device = devices["1"]
        self.record = os.environ["MORVIK_SIM_RECORD"]

    def command(self, line):
        with socket.create_connection(self.address, timeout=10) as conn:
            conn.sendall((line + "\n").encode())
            reply = conn.makefile().readline().strip()
        if reply != "OK":
            raise RuntimeError(f"simulator: {line!r} got {reply!r}")

    def reset(self):
        self.command("mode 1 normal")
        self.command("answers 1")
        self.command("network 1 1 20 Morvik Mobile")

    def messages(self):
        """Every SMS the modem received so far."""
        with open(self.record, encoding="utf-8") as record:
            return [r for r in map(json.loads, record) if r.get("type") == "sms"]


class HostDir:
    """A directory with a copy of the library and its Morvik.ini, as a host ships it."""

    def __init__(self, root, name, library, sim, log, text=()):
        self.path = os.path.join(root, name)
        os.makedirs(self.path)
        self.library = os.path.join(self.path, os.path.basename(library))
        shutil.copy(library, self.library)
        lines = ["[OutputInfoToFile]", f"ToFile={1 if log else 0}", "Override=1", "[Devices]",
                 f"COM1={sim.device}"]
        lines += [f"COM{n}={self.path}/no-device" for n in range(2, 33)]
        if text:
            lines += ["[Text]"] + list(text)
        with open(os.path.join(self.path, "Morvik.ini"), "w") as ini:
            ini.write("\n".join(lines) + "\n")

    def log_exists(self):
        return os.path.exists(os.path.join(self.path, "MorvikOut.txt"))


class Case:
    """One run: arguments, what the simulator does, what must come out.

    results: the expected stdout, one regular expression per result line in order (each
    must also have the result-line form); stderr: expressions that must all be found there.
    sends: how many SMS the modem must receive (None: not checked); texts: their texts.
    stdout: instead of result lines, expressions that must all be found on stdout.
    """

    def __init__(self, name, args, status, results=(), stderr=(), sim=(), stdin=None, host="nolog",
                 sends=None, texts=None, during=None, timeout=60, stdout=None):
        self.name, self.args, self.status, self.stdout = name, args, status, stdout
        self.results, self.stderr, self.sim, self.stdin = list(results), list(stderr), list(sim), stdin
        self.host, self.sends, self.texts, self.during, self.timeout = host, sends, texts, during, timeout


def bad(name, args, message, stdin=None):
    """A bad argument: status 2, the message, no result line, nothing sent."""
    return Case("bad arguments: " + name, args, 2, stderr=[message, "Nothing was sent"], stdin=stdin, sends=0)


def hang_up_after_first_pdu(sim, sent_before):
    """While morvik-send waits: once the modem has the PDU, it hangs up like an unplugged one."""
    deadline = time.monotonic() + 20
    while len(sim.messages()) <= sent_before and time.monotonic() < deadline:
        time.sleep(0.05)
    sim.command("mode 1 hangup")


def cases(work):
    batch = os.path.join(work, "batch.txt")
    with open(batch, "w") as f:
        f.write("# the first line is a comment, the third is empty\n+111\tFirst\n\n+222\tSecond\n+333\tThird\r\n")
    bad_batch = os.path.join(work, "bad-batch.txt")
    with open(bad_batch, "w") as f:
        f.write("+111\tGood\n+1,+2\tA list\nno tab here\n+444\t\n")
    empty_batch = os.path.join(work, "empty-batch.txt")
    with open(empty_batch, "w") as f:
        f.write("# nothing but a comment\n\n")
    bom_batch = os.path.join(work, "bom-batch.txt")
    with open(bom_batch, "wb") as f:
        f.write("\ufeff+111\tWith a mark\r\n+222\tSecond\r\n".encode("utf-8"))
    bad_bytes_batch = os.path.join(work, "bad-bytes-batch.txt")
    with open(bad_bytes_batch, "wb") as f:
        f.write(b"+111\tFine\n+222\tBad \xff byte\n")
    not_morvik = ctypes.util.find_library("m") or "libm.so.6"

    return [
        Case("help", ["--help"], 0, sends=0,
             stdout=[r"^Examples:$", r"--file FILE", r"^Exit status"] + [rf"^  {n}  " for n in range(7)]),
        Case("sent, two pieces, with the trace log on", ["0", PHONE, LONG_TEXT], 0, host="log",
             results=[rf"^1\tsent\t2/2\t\{PHONE}\tthe modem answered OK to each of its 2 pieces$"],
             stderr=[r"opening port 0 \(COM1\); a modem that does not answer holds this for about 10 s",
                     r"COM1 is open and the modem answered", r"queued the message for \+4915551234567: 86 bytes",
                     r"1 of 1 message sent$"],
             sends=2, texts=[LONG_TEXT[:70], LONG_TEXT[70:]]),
        Case("sent with the trace log off", ["0", PHONE, "Log off"], 0,
             results=[rf"^1\tsent\t1/1\t\{PHONE}\tthe modem answered OK$"], sends=1, texts=["Log off"]),
        Case("national number", ["--national", "0", "0", "0305551234", "National"], 0,
             results=[r"^1\tsent\t1/1\t0305551234\t"], sends=1, texts=["National"]),
        Case("refused by the modem with a cause", ["0", PHONE, "Refused"], 1, sim=["mode 1 cms 500"],
             results=[r"^1\trefused\t0/1\t.*\trefused by the modem: ERROR 500 \(unknown error\)$"],
             stderr=[r"0 of 1 message sent; the library's last error: code 5 \(a piece was written"], sends=1),
        Case("refused by the modem, plain ERROR", ["0", PHONE, "Refused"], 1, sim=["answers 1 error"],
             results=[r"^1\trefused\t0/1\t.*\trefused by the modem: ERROR, no cause given$"]),
        Case("refused in its second piece", ["0", PHONE, LONG_TEXT], 1, sim=["answers 1 ok cms:38"],
             results=[r"^1\trefused\t1/2\t.*ERROR 38 \(network out of order\); 1 of its 2 pieces went out$"],
             sends=2),
        Case("silent to the message, --wait-ms ends the wait", ["--wait-ms", "1500", "0", PHONE, "Silent"], 5,
             sim=["answers 1 silent"],
             results=[r"^1\tcut-off\t0/1\t.*no answer came within 1500 ms \(--wait-ms\); the modem may still send it$"],
             stderr=[r"no piece ended within 1500 ms \(--wait-ms\): the modem on COM1 does not answer; giving up"],
             sends=1),
        Case("silent to the message, the library's bound ends the wait", ["--wait-ms", "30000", "0", PHONE, "Bound"],
             5, sim=["answers 1 silent"], host="shortwait",
             results=[r"^1\tno-answer\t0/1\t.*did not answer a piece within the library's bound"]),
        Case("silent modem from the start", ["0", PHONE, "Nobody there"], 5, sim=["mode 1 silent"],
             results=[r"^1\tnot-sent\t0/0\t.*code 6 \(the modem gave no OK to AT in two tries\)"],
             stderr=[r"about 10 s", r"the modem on COM1 did not answer: code 6 .*after \d+\.\d s",
                     r"is it switched on"], sends=0),
        Case("missing device", ["1", PHONE, "Nowhere"], 4,
             results=[r"^1\tnot-sent\t0/0\t.*COM2 did not open: code 4 \(the serial port failed to open\)"],
             stderr=[r"COM2 did not open: code 4", r"\[Devices\]",
                     r"the device /\S+/no-device does not open: No such file or directory \(error 2\)"], sends=0),
        Case("library not found", ["--library", os.path.join(work, "nowhere", "libmorvik.so.1"), "0", PHONE, "x"], 3,
             stderr=[r"cannot use the library .*nowhere/libmorvik\.so\.1", r"--library PATH; nothing was sent"],
             sends=0),
        Case("a library that is not Morvik's", ["--library", not_morvik, "0", PHONE, "x"], 3,
             stderr=[r"it has no function OpenSms"], sends=0),
        bad("port not a number", ["COM1", PHONE, "x"], r'PORT "COM1" is not a number: give 0 to 31'),
        bad("port out of range", ["32", PHONE, "x"], r"PORT 32 is out of range: 0 to 31"),
        bad("port negative", ["-1", PHONE, "x"], r"PORT -1 is out of range"),
        bad("no arguments", [], r"missing PORT, PHONE and TEXT"),
        bad("missing phone", ["0"], r"missing PHONE and TEXT"),
        bad("missing text", ["0", PHONE], r"missing TEXT \(- reads it from standard input\)"),
        bad("too many arguments", ["0", PHONE, "two", "words"], r"too many arguments: quote a TEXT"),
        bad("empty phone", ["0", "", "x"], r"PHONE is empty"),
        bad("phone with a comma", ["0", "+111,+222", "x"], r'PHONE "\+111,\+222" has a comma: one number per message'),
        bad("phone with a control character", ["0", "+49\n5551", "x"],
            r'PHONE "\+49\\x0A5551" has a control character \(0x0A\) at position 4'),
        bad("phone with a blank", ["0", "+49 5551", "x"], r"has a blank at position 4: no blanks, dashes"),
        bad("phone with a letter", ["0", "+49555x", "x"], r"has 'x' at position 7"),
        bad("phone with a plus inside", ["0", "49+555", "x"], r"has '\+' at position 3"),
        bad("phone without digits", ["0", "+", "x"], r'PHONE "\+" has no digits'),
        bad("phone too long", ["0", "+" + "1" * 21, "x"], r"has 21 digits, more than an address holds"),
        bad("empty text", ["0", PHONE, ""], r"TEXT is empty$"),
        bad("empty text from standard input", ["0", PHONE, "-"], r"TEXT is empty \(read from standard input\)",
            stdin="\n"),
        bad("unknown option", ["--port", "0", PHONE, "x"], r"unknown option --port"),
        bad("option without its value", ["0", PHONE, "x", "--wait-ms"], r"--wait-ms needs a value"),
        bad("--wait-ms not a number", ["--wait-ms", "soon", "0", PHONE, "x"], r"--wait-ms takes a number"),
        bad("--national not 0 or 1", ["--national", "2", "0", PHONE, "x"], r"--national takes 0 or 1"),
        bad("batch file missing", ["--file", os.path.join(work, "none.txt"), "0"], r"cannot open the batch file"),
        bad("batch file without messages", ["--file", empty_batch, "0"], r"empty-batch\.txt has no messages"),
        bad("batch with extra arguments", ["--file", batch, "0", PHONE], r"with --file, give PORT only"),
        Case("bad lines in a batch: each named, nothing sent", ["--file", bad_batch, "0"], 2,
             stderr=[r"bad-batch\.txt:2: PHONE \"\+1,\+2\" has a comma", r"bad-batch\.txt:3: no TAB between PHONE and TEXT",
                     r"bad-batch\.txt:4: TEXT is empty", r"Nothing was sent"], sends=0),
        Case("batch file: one result per line, paired by line number", ["--file", batch, "0"], 1,
             sim=["answers 1 ok cms:38 ok"],
             results=[r"^2\tsent\t1/1\t\+111\t", r"^4\trefused\t0/1\t\+222\t.*ERROR 38",
                      r"^5\tsent\t1/1\t\+333\t"],
             stderr=[r"queued line 2 for \+111", r"queued line 4 for \+222", r"queued line 5 for \+333",
                     r"2 of 3 messages sent"], sends=3, texts=["First", "Second", "Third"]),
        Case("batch from standard input", ["--file", "-", "0"], 0, stdin="+111\tOne\n+222\tTwo\n",
             results=[r"^1\tsent\t1/1\t\+111\t", r"^2\tsent\t1/1\t\+222\t"], sends=2, texts=["One", "Two"]),
        Case("batch saved with a byte-order mark", ["--file", bom_batch, "0"], 0,
             results=[r"^1\tsent\t1/1\t\+111\t", r"^2\tsent\t1/1\t\+222\t"], sends=2,
             texts=["With a mark", "Second"]),
        Case("a text that is not all UTF-8: a warning, sent with a replacement character",
             ["--file", bad_bytes_batch, "0"], 0,
             results=[r"^1\tsent\t1/1\t\+111\t", r"^2\tsent\t1/1\t\+222\t"],
             stderr=[r"^morvik-send: warning: .*bad-bytes-batch\.txt:2: TEXT is not all UTF-8: the byte 0xFF at "
                     r"position 5 is not a character of it"],
             sends=2, texts=["Fine", "Bad \ufffd byte"]),
        Case("a text beyond 255 parts: the library's reason", ["0", PHONE, "x" * (255 * 67 + 1)], 6, host="concat",
             results=[r"^1\tnot-queued\t0/0\t.*\tthe library refused it: the text needs more than 255 parts, more "
                      r"than one concatenated message holds \(\[Text\] Concatenate=1\)"],
             stderr=[r"could not queue the message: the library refused it: the text needs more than 255 parts"],
             sends=0),
        Case("text from standard input", ["0", PHONE, "-"], 0, stdin="Typed in\nover two lines\n",
             results=[r"^1\tsent\t1/1\t"], sends=1, texts=["Typed in\nover two lines"]),
        Case("text starting with - after --", ["0", PHONE, "--", "-5 degrees"], 0, results=[r"^1\tsent\t"],
             sends=1, texts=["-5 degrees"]),
        Case("--state: the modem's network state on one line", ["--state", "0"], 0, sim=["network 1 5 17 Roam Net"],
             stdout=[r"\A5\t17\tRoam Net\n\Z"], stderr=[r"opening port 0 \(COM1\)"], sends=0),
        Case("--state: no operator", ["--state", "0"], 0, sim=["network 1 3 99"], stdout=[r"\A3\t99\t\n\Z"]),
        Case("--state: a silent modem", ["--state", "0"], 5, sim=["mode 1 silent"], stdout=[r"\A\Z"],
             stderr=[r"the modem on COM1 did not answer: code 6"]),
        Case("--state: a missing device", ["--state", "1"], 4, stdout=[r"\A\Z"],
             stderr=[r"COM2 did not open: code 4"]),
        bad("--state with a phone", ["--state", "0", PHONE], r"too many arguments: with --state, give PORT only"),
        bad("--state with --file", ["--state", "--file", batch, "0"], r"--state sends nothing: give it no --file"),
        # Last: the simulated modem stays gone.
        Case("device gone while sending", ["0", PHONE, "Unplugged"], 4, sim=["answers 1 mute"],
             results=[r"^1\tdevice-gone\t0/1\t.*the device went away"], during=hang_up_after_first_pdu, sends=1),
    ]


def run(case, send, hosts, sim):
    """The problems of one case; empty when it passed."""
    sim.reset()
    for command in case.sim:
        sim.command(command)
    sent_before = len(sim.messages())
    args = [send] + ([] if "--library" in case.args else ["--library", hosts[case.host].library]) + case.args
    process = subprocess.Popen(args, stdin=subprocess.PIPE if case.stdin is not None else subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if case.during:
        case.during(sim, sent_before)
    try:
        stdout, stderr = process.communicate(input=case.stdin, timeout=case.timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        stdout, stderr = process.communicate()
        return [f"no end within {case.timeout} s"], stdout, stderr
    problems = []
    if process.returncode != case.status:
        problems.append(f"exit status {process.returncode}, expected {case.status}")
    lines = stdout.splitlines()
    if case.stdout is not None:
        problems += [f"standard output lacks {p!r}" for p in case.stdout if not re.search(p, stdout, re.MULTILINE)]
    else:
        for line in lines:
            if not RESULT_LINE.match(line):
                problems.append(f"not a result line: {line!r}")
        if len(lines) != len(case.results):
            problems.append(f"{len(lines)} result lines, expected {len(case.results)}")
        for line, pattern in zip(lines, case.results):
            if not re.search(pattern, line):
                problems.append(f"result line {line!r} does not match {pattern!r}")
    for pattern in case.stderr:
        if not re.search(pattern, stderr, re.MULTILINE):
            problems.append(f"standard error lacks {pattern!r}")
    received = sim.messages()[sent_before:]
    if case.sends is not None and len(received) != case.sends:
        problems.append(f"the modem received {len(received)} messages, expected {case.sends}")
    if case.texts is not None and [r.get("text") for r in received] != case.texts:
        problems.append(f"the modem received {[r.get('text') for r in received]}, expected {case.texts}")
    return problems, stdout, stderr


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    send, library, shortwait = sys.argv[1:]
    sim = Sim()
    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="morvik-send-") as work:
        hosts = {
            "nolog": HostDir(work, "nolog", library, sim, log=False),
            "log": HostDir(work, "log", library, sim, log=True),
            "shortwait": HostDir(work, "shortwait", shortwait, sim, log=False),
            "concat": HostDir(work, "concat", library, sim, log=False, text=["Concatenate=1"]),
        }
        for case in cases(work):
            start = time.monotonic()
            problems, stdout, stderr = run(case, send, hosts, sim)
            if case.host == "log" and not hosts["log"].log_exists():
                problems.append("the trace log was asked for but not written")
            took = time.monotonic() - start
            if problems:
                failed += 1
                print(f"FAIL {case.name} ({took:.1f} s)")
                for problem in problems:
                    print(f"    {problem}")
                print("    stdout: " + stdout.replace("\n", "\n            "))
                print("    stderr: " + stderr.replace("\n", "\n            "))
            else:
                passed += 1
                print(f"ok   {case.name} ({took:.1f} s)")
        for name in ("nolog", "shortwait", "concat"):
            if hosts[name].log_exists():
                failed += 1
                print(f"FAIL the trace log of the {name} host was written although it is off")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
