#!/usr/bin/python3
"""Decodes every PDU that morvik-pdu prints with python3-gammu, an independent decoder.

Usage: gammu_decode_check.py [--runner PROGRAM] [--expect-code-page N] MORVIK_PDU

For a table of phone numbers and texts it checks that each piece decodes as an SMS-SUBMIT
to the same number, with a UCS-2 payload and a validity of 10 minutes; that the pieces'
texts joined give back the message; that every piece holds at most 70 bytes in the tool's
code page and the cut took as many whole characters as fit; and that the length printed
is the PDU's octets without the service-centre length.

Exits 77 (skipped) when python3-gammu is missing, when the tool runs with another code
page than --expect-code-page asks for, or, with --runner, when the locale is not installed
(Wine then cannot hand the texts over to the tool as they are).
"""

import argparse
import locale
import os
import re
import subprocess
import sys

SKIPPED = 77
MAX_PIECE = 70

try:
    import gammu
except ImportError:
    print(f"SKIPPED: python3-gammu is not installed for {sys.executable} "
          "(Debian: apt-get install python3-gammu)")
    sys.exit(SKIPPED)

# (phone as given, --national value or None for the default, number as gammu shows it)
NUMBERS = [
    ("+123456789", None, "+123456789"),
    ("123456789", "1", "+123456789"),
    ("+4915112345678", "1", "+4915112345678"),
    ("4915112345678", None, "+4915112345678"),
    ("0123", "0", "0123"),
    ("01511234567", "0", "01511234567"),
    ("+0301234567", "0", "0301234567"),
    ("5", "0", "5"),
]

# (label, text); a text that the code page cannot hold is left out.
TEXTS = [
    ("ascii", "Hello, world!"),
    ("ascii, 150 bytes", "0123456789" * 15),
    ("latin-1", "Grüße aus Köln, café à la crème"),
    ("latin-1, long", "àéîõü" * 16),
    ("euro", "Preis: 10 €"),
    ("cyrillic", "Привет, мир"),
    ("cyrillic, long", "a" + "Ж" * 40),
    ("japanese", "こんにちは世界"),
    ("japanese, long", "日本語のテキスト" * 6),
    ("chinese", "你好世界"),
    ("emoji", "Hi 😀"),
    ("emoji, long", "x" + "😀" * 20),
]

LINE = re.compile(r"^(\d{3,}) ([0-9A-F]+)$")


def codec_of(code_page):
    return "utf-8" if code_page == 65001 else f"cp{code_page}"


class Checker:
    def __init__(self, runner, tool):
        self.command = ([runner] if runner else []) + [tool]
        self.failures = 0
        self.checked = 0

    def run(self, args):
        return subprocess.run(self.command + args, capture_output=True, timeout=120)

    def fail(self, case, message):
        self.failures += 1
        print(f"FAIL {case}: {message}")

    def code_page(self):
        result = self.run(["--code-page"])
        return int(result.stdout.decode().strip())

    def check(self, phone, national, number, text, argument, codec):
        case = f"{phone!r} --national {national} {text!r}"
        args = (["--national", national] if national is not None else []) + [phone, argument]
        result = self.run(args)
        if result.returncode != 0:
            self.fail(case, f"exit {result.returncode}: {result.stderr.decode(errors='replace')}")
            return
        pieces = []
        for line in result.stdout.decode().splitlines():
            match = LINE.match(line)
            if not match:
                self.fail(case, f"line not in the form LENGTH PDU: {line!r}")
                return
            length, pdu = int(match.group(1)), match.group(2)
            if length != len(pdu) // 2 - 1:
                self.fail(case, f"length {length} for a PDU of {len(pdu)} characters")
            try:
                sms = gammu.DecodePDU(bytes.fromhex(pdu), True)
            except gammu.GSMError as error:
                self.fail(case, f"gammu cannot decode {pdu}: {error}")
                return
            expect = {"Type": "Submit", "Number": number, "Coding": "Unicode_No_Compression"}
            for key, value in expect.items():
                if sms[key] != value:
                    self.fail(case, f"{key} is {sms[key]!r}, not {value!r} in {pdu}")
            if sms["SMSC"]["Validity"] != "10M":
                self.fail(case, f"validity {sms['SMSC']['Validity']!r}, not '10M'")
            if sms["UDH"]["Type"] != "NoUDH":
                self.fail(case, f"user-data header {sms['UDH']['Type']!r}")
            pieces.append(sms["Text"])
        self.checked += 1
        if "".join(pieces) != text:
            self.fail(case, f"pieces {pieces!r} do not give back the text")
            return
        if codec is None:
            return
        sizes = [len(piece.encode(codec)) for piece in pieces]
        if any(size == 0 or size > MAX_PIECE for size in sizes):
            self.fail(case, f"piece sizes {sizes} in {codec}")
        for piece, following in zip(pieces, pieces[1:]):
            if len((piece + following[0]).encode(codec)) <= MAX_PIECE:
                self.fail(case, f"piece {piece!r} could have taken {following[0]!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", help="program that runs the tool (Wine)")
    parser.add_argument("--expect-code-page", type=int)
    parser.add_argument("tool")
    options = parser.parse_args()

    if options.runner:
        wanted = os.environ.get("LC_ALL", "")
        try:
            locale.setlocale(locale.LC_ALL, "")
            codeset = locale.nl_langinfo(locale.CODESET)
        except locale.Error:
            codeset = None
        if codeset != "UTF-8":
            print(f"SKIPPED: the UTF-8 locale LC_ALL={wanted} is not installed, so Wine cannot "
                  "pass the texts on (e.g. localedef -i ja_JP -f UTF-8 ja_JP.UTF-8)")
            return SKIPPED

    checker = Checker(options.runner, options.tool)
    code_page = checker.code_page()
    print(f"morvik-pdu reads texts in code page {code_page}")
    if options.expect_code_page is not None and code_page != options.expect_code_page:
        print(f"SKIPPED: the tool runs with code page {code_page}, not "
              f"{options.expect_code_page}: the locale is probably not installed")
        return SKIPPED
    codec = codec_of(code_page)
    # Linux takes the argument's bytes as they are; under Wine the argument goes through the
    # locale's UTF-8 to the code page, so it is handed over as text.
    native = options.runner is None

    rows = []
    for label, text in TEXTS:
        try:
            encoded = text.encode(codec)
        except UnicodeEncodeError:
            print(f"code page {code_page} cannot hold the {label} text: left out")
            continue
        rows.append((text, encoded if native else text, codec))
    if native and code_page == 65001:
        # Bytes that form no character arrive as U+FFFD.
        rows.append(("ab\ufffdcd", b"ab\xffcd", None))
        rows.append(("\ufffd" * 3 + "z", b"\xed\xa0\x80z", None))

    for phone, national, number in NUMBERS:
        checker.check(phone, national, number, "Hi", "Hi", codec)
    for text, argument, text_codec in rows:
        for phone, national, number in (NUMBERS[0], NUMBERS[5]):
            checker.check(phone, national, number, text, argument, text_codec)

    print(f"{checker.checked} messages decoded, {checker.failures} failures")
    return 1 if checker.failures else 0


if __name__ == "__main__":
    sys.exit(main())
