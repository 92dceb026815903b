#!/usr/bin/env python3
"""Runs morvik-pdu over a table of command lines and checks exit status and output.

Usage: pdu_tool_check.py [--runner PROGRAM] MORVIK_PDU
"""

import argparse
import subprocess
import sys

# A message in three 7-bit parts (tests/encoding/ReceivedPdus.tsv).
PARTS = [
    "0791947122723033400D91945111325476F8000062214281035040120500032A0301A8E5341B544EBBE72C10",
    "0791947122723033400D91945111325476F8000062214281036040120500032A0302A8E5341BA4BF97D32C10",
    "0791947122723033400D91945111325476F8000062214281037040110500032A0303A8E5341B449697D32E",
]

# (arguments, exit status, exact standard output or None, text expected on stderr)
ROWS = [
    (["+123456789", "Hi"], 0, "017 001100099121436587F90008010400480069\n", ""),
    (["--national", "1", "+123456789", "Hi"], 0, "017 001100099121436587F90008010400480069\n", ""),
    (["--national", "0", "0123", "Hi"], 0, "014 00110004A110320008010400480069\n", ""),
    (["0123", "--national", "0", "Hi"], 0, "014 00110004A110320008010400480069\n", ""),
    (["--", "12", "-x"], 0, "013 001100029121000801" "04" "002D0078\n", ""),
    (["12", "a" * 71], 0,
     "149 001100029121000801" + "8C" + "0061" * 70 + "\n011 001100029121000801020061\n", ""),
    ([], 2, "", "missing PHONE or TEXT"),
    (["12"], 2, "", "missing PHONE or TEXT"),
    (["12", "a", "b"], 2, "", "too many arguments"),
    (["--national"], 2, "", "--national needs a value"),
    (["--national", "2", "12", "Hi"], 2, "", "--national takes 0 or 1"),
    (["--national", "", "12", "Hi"], 2, "", "--national takes 0 or 1"),
    (["--national", "01", "12", "Hi"], 2, "", "--national takes 0 or 1"),
    (["--bogus", "12", "Hi"], 2, "", "unknown option --bogus"),
    (["", "Hi"], 2, "", "PHONE is empty"),
    (["12", ""], 2, "", "TEXT is empty"),
    (["1,2", "Hi"], 2, "", "PHONE must be digits"),
    (["+12a4", "Hi"], 2, "", "PHONE must be digits"),
    (["1" * 21, "Hi"], 2, "", "PHONE must be digits"),
    (["--help"], 0, None, ""),
    # The [Text] choices: 7-bit, concatenated parts with their header, more than 255 parts.
    (["--alphabet", "1", "+123456789", "Hi"], 0, "015 001100099121436587F900000102C834\n", ""),
    (["--alphabet", "0", "--concatenate", "0", "+123456789", "Hi"], 0,
     "017 001100099121436587F90008010400480069\n", ""),
    (["--concatenate", "1", "--reference", "42", "12", "a" * 71], 0,
     "149 005100029121000801" + "8C" + "0500032A0201" + "0061" * 67 + "\n"
     "023 005100029121000801" + "0E" + "0500032A0202" + "0061" * 4 + "\n", ""),
    (["--concatenate", "1", "12", "a" * 70], 0, "149 001100029121000801" + "8C" + "0061" * 70 + "\n", ""),
    (["--concatenate", "1", "12", "`" * (255 * 67 + 1)], 1, "", "more than 255 parts"),
    (["--alphabet"], 2, "", "--alphabet needs a value"),
    (["--concatenate", "2", "12", "Hi"], 2, "", "--concatenate takes 0 or 1"),
    (["--reference", "256", "12", "Hi"], 2, "", "--reference takes a number from 0 to 255"),
    (["--reference", "-1", "12", "Hi"], 2, "", "--reference takes a number from 0 to 255"),
    (["--reference"], 2, "", "--reference takes a number from 0 to 255"),
    # Received PDUs: the parts of one message, out of order, joined; a status report; a PDU
    # that does not decode (the others are still shown).
    (["--decode", PARTS[2], PARTS[0], PARTS[1]], 0,
     "1 deliver from:+4915112345678 at:2026-12-24T18:30:07+01:00 coding:7-bit part:3/3 reference:42 [Teil drei.]\n"
     "2 deliver from:+4915112345678 at:2026-12-24T18:30:05+01:00 coding:7-bit part:1/3 reference:42 [Teil eins, ]\n"
     "3 deliver from:+4915112345678 at:2026-12-24T18:30:06+01:00 coding:7-bit part:2/3 reference:42 [Teil zwei, ]\n"
     "message from:+4915112345678 at:2026-12-24T18:30:05+01:00 parts:3 [Teil eins, Teil zwei, Teil drei.]\n", ""),
    (["--decode", PARTS[0], "0006050B811015214365F7621020304050006210203040600A00", "00ZZ"], 1,
     "1 deliver from:+4915112345678 at:2026-12-24T18:30:05+01:00 coding:7-bit part:1/3 reference:42 [Teil eins, ]\n"
     "2 report reference:5 recipient:01511234567 status:0 sent:2026-01-02T03:04:05+00:00 done:2026-01-02T03:04:06-05:00\n"
     "3 undecodable: the PDU has a character that is no hexadecimal digit at 2\n"
     "message from:+4915112345678 at:2026-12-24T18:30:05+01:00 parts:3 missing:2,3 [Teil eins, ]\n", ""),
    (["--decode"], 2, "", "--decode needs at least one PDU"),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner")
    parser.add_argument("tool")
    options = parser.parse_args()
    command = ([options.runner] if options.runner else []) + [options.tool]

    failures = 0
    for args, status, stdout, stderr in ROWS:
        result = subprocess.run(command + args, capture_output=True, timeout=120)
        out = result.stdout.decode(errors="replace").replace("\r\n", "\n")
        err = result.stderr.decode(errors="replace")
        problems = []
        if result.returncode != status:
            problems.append(f"exit {result.returncode}, not {status}")
        if stdout is not None and out != stdout:
            problems.append(f"stdout {out!r}, not {stdout!r}")
        if stderr not in err:
            problems.append(f"stderr {err!r} lacks {stderr!r}")
        if status == 2 and "--help" not in err:
            problems.append("a refusal should point to --help")
        if problems:
            failures += 1
            print(f"FAIL {args!r}: " + "; ".join(problems))

    result = subprocess.run(command + ["--help"], capture_output=True, timeout=120)
    help_text = result.stdout.decode(errors="replace")
    for needed in ("Usage: morvik-pdu", "--national 0|1", "--concatenate 0|1", "--alphabet 0|1", "--reference N",
                   "LENGTH PDU", "AT+CMGS=%03d"):
        if needed not in help_text:
            failures += 1
            print(f"FAIL --help lacks {needed!r}")

    print(f"{len(ROWS)} command lines, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
