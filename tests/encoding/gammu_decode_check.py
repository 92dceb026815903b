#!/usr/bin/python3
"""Decodes every PDU that morvik-pdu prints with python3-gammu, an independent decoder.

Usage: gammu_decode_check.py [--runner PROGRAM] [--expect-code-page N] MORVIK_PDU

For a table of phone numbers and texts it checks that each piece decodes as an SMS-SUBMIT
to the same number, with a UCS-2 payload and a validity of 10 minutes; that the pieces'
texts joined give back the message; that every piece holds at most 70 bytes in the tool's
code page and the cut took as many whole characters as fit; and that the length printed
is the PDU's octets without the service-centre length.

Then, with the choices of the [Text] settings (--concatenate, --alphabet), for a second
table of texts: the number of SMS and their data coding; for concatenated parts the
reference, count and numbers in each header, and the message that gammu's LinkSMS and
DecodeSMS join from them; for separate pieces the joined texts; and that every cut took
as much as fits one SMS.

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
    ("+12", "1", "+12"),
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

SEVEN_BIT = "Default_No_Compression"
UCS2 = "Unicode_No_Compression"
EXTENSION = set("\f^{}\\[~]|€")

# The choices of [Text] as morvik-pdu options, and the reference given to the parts.
BOTH, CONCATENATE, SEVEN_BIT_ONLY = "both", "concatenate", "alphabet"
MODES = {
    BOTH: (["--concatenate", "1", "--alphabet", "1", "--reference", "201"], 201),
    CONCATENATE: (["--concatenate", "1"], 0),
    SEVEN_BIT_ONLY: (["--alphabet", "1"], None),
}
ENGLISH = ("Long messages used to arrive as separate texts, cut in the middle of a word. "
           "Now the parts carry a header, so the phone joins them into one message, and "
           "plain text goes in the 7-bit alphabet: 160 characters fit one SMS and each "
           "part of a longer message holds 153. This text has 300 characters in all.")
assert len(ENGLISH) == 300

# (label, text, {mode: (SMS, coding)}); a mode left out gets the classic pieces (checked
# as above). A text that the code page cannot hold is left out.
PART_TEXTS = [
    ("ascii", "Hello, world!", {BOTH: (1, SEVEN_BIT), CONCATENATE: (1, UCS2), SEVEN_BIT_ONLY: (1, SEVEN_BIT)}),
    # Only 7-bit: gammu's UCS-2 decoding takes "~" for an escape of its own.
    ("ascii extension characters", "a[b]c{d}e~f^g|h\\i\f" * 9, {BOTH: (2, SEVEN_BIT), SEVEN_BIT_ONLY: (2, SEVEN_BIT)}),
    ("euro", "Preis: 10 € oder 12 €", {BOTH: (1, SEVEN_BIT), SEVEN_BIT_ONLY: (1, SEVEN_BIT)}),
    ("latin-1 of the alphabet", "Grüße aus Köln: café, Ørsted, Åse, Æbleskiver, ¿qué? ¡Olé! § Ç ñ à ù ì ò",
     {BOTH: (1, SEVEN_BIT), CONCATENATE: (2, UCS2), SEVEN_BIT_ONLY: (1, SEVEN_BIT)}),
    ("latin-1 outside the alphabet", "Façade, naïve, Ærø", {BOTH: (1, UCS2), SEVEN_BIT_ONLY: (None, UCS2)}),
    ("greek capitals", "ΔΦΓΛΩΠΨΣΘΞ" * 17, {BOTH: (2, SEVEN_BIT), CONCATENATE: (3, UCS2)}),
    ("cyrillic", "Привет, мир! " * 12, {BOTH: (3, UCS2), CONCATENATE: (3, UCS2)}),
    ("cjk", "日本語のテキストです。" * 7, {BOTH: (2, UCS2), CONCATENATE: (2, UCS2)}),
    ("emoji across a part boundary", "x" * 66 + "😀" + "y" * 10, {BOTH: (2, UCS2), CONCATENATE: (2, UCS2)}),
    ("160 septets", "s" * 160, {BOTH: (1, SEVEN_BIT), CONCATENATE: (3, UCS2), SEVEN_BIT_ONLY: (1, SEVEN_BIT)}),
    ("161 septets", "s" * 161, {BOTH: (2, SEVEN_BIT), CONCATENATE: (3, UCS2), SEVEN_BIT_ONLY: (2, SEVEN_BIT)}),
    ("153 x 2 septets", "t" * 306, {BOTH: (2, SEVEN_BIT), SEVEN_BIT_ONLY: (2, SEVEN_BIT)}),
    ("153 x 2 + 1 septets", "t" * 307, {BOTH: (3, SEVEN_BIT), SEVEN_BIT_ONLY: (2, SEVEN_BIT)}),
    ("escape at a part boundary", "e" * 152 + "[" + "f" * 10, {BOTH: (2, SEVEN_BIT), SEVEN_BIT_ONLY: (2, SEVEN_BIT)}),
    ("70 characters", "`" * 70, {BOTH: (1, UCS2), CONCATENATE: (1, UCS2)}),
    ("71 characters", "`" * 71, {BOTH: (2, UCS2), CONCATENATE: (2, UCS2)}),
    ("67 x 2 characters", "`" * 134, {BOTH: (2, UCS2), CONCATENATE: (2, UCS2)}),
    ("300 English characters", ENGLISH,
     {BOTH: (2, SEVEN_BIT), CONCATENATE: (5, UCS2), SEVEN_BIT_ONLY: (2, SEVEN_BIT)}),
]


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

    def decode(self, case, args):
        """The decoded PDUs that morvik-pdu prints for args, or None after a failure."""
        result = self.run(args)
        if result.returncode != 0:
            self.fail(case, f"exit {result.returncode}: {result.stderr.decode(errors='replace')}")
            return None
        decoded = []
        for line in result.stdout.decode().splitlines():
            match = LINE.match(line)
            if not match:
                self.fail(case, f"line not in the form LENGTH PDU: {line!r}")
                return None
            length, pdu = int(match.group(1)), match.group(2)
            if length != len(pdu) // 2 - 1:
                self.fail(case, f"length {length} for a PDU of {len(pdu)} characters")
            try:
                decoded.append(gammu.DecodePDU(bytes.fromhex(pdu), True))
            except gammu.GSMError as error:
                self.fail(case, f"gammu cannot decode {pdu}: {error}")
                return None
        return decoded

    def check_parts(self, label, text, argument, mode, expected):
        options, reference = MODES[mode]
        case = f"{label} ({mode})"
        count, coding = expected
        decoded = self.decode(case, options + ["+123456789", argument])
        if decoded is None:
            return
        self.checked += 1
        if count is not None and len(decoded) != count:
            self.fail(case, f"{len(decoded)} SMS, not {count}")
        texts = []
        for sms in decoded:
            if sms["Number"] != "+123456789" or sms["Type"] != "Submit":
                self.fail(case, f"{sms['Type']} to {sms['Number']!r}")
            if sms["Coding"] != coding:
                self.fail(case, f"coding {sms['Coding']!r}, not {coding!r}")
            # The binding reads as many characters as the 7-bit user data has septets: an
            # escaped character leaves the rest after gammu's terminating NUL.
            texts.append(sms["Text"].split("\0")[0])
        if "".join(texts) != text:
            self.fail(case, f"the pieces {texts!r} do not give back the text")
        if reference is None and coding == UCS2:
            return  # the classic pieces, checked above
        capacity = self.capacity(decoded, coding)
        sizes = [self.cost(piece, coding) for piece in texts]
        if any(size == 0 or size > capacity for size in sizes):
            self.fail(case, f"sizes {sizes} beyond {capacity}")
        for piece, following in zip(texts, texts[1:]):
            if self.cost(piece + following[0], coding) <= capacity:
                self.fail(case, f"piece {piece!r} could have taken {following[0]!r}")
        headers = [sms["UDH"] for sms in decoded]
        if reference is None or len(decoded) == 1:
            if any(udh["Type"] != "NoUDH" for udh in headers):
                self.fail(case, f"user-data headers {headers!r}")
            return
        for number, udh in enumerate(headers, 1):
            want = {"Type": "ConcatenatedMessages", "ID8bit": reference, "AllParts": len(decoded),
                    "PartNumber": number}
            if any(udh[key] != value for key, value in want.items()):
                self.fail(case, f"header {udh!r}, not {want!r}")
        linked = gammu.LinkSMS([[sms] for sms in reversed(decoded)])
        if len(linked) != 1 or len(linked[0]) != len(decoded):
            self.fail(case, f"LinkSMS makes {[len(group) for group in linked]} of {len(decoded)} parts")
            return
        joined = gammu.DecodeSMS(linked[0])
        if joined is None or joined["Entries"][0]["Buffer"] != text:
            self.fail(case, f"DecodeSMS joins {joined!r}")

    @staticmethod
    def capacity(decoded, coding):
        concatenated = decoded[0]["UDH"]["Type"] != "NoUDH"
        if coding == SEVEN_BIT:
            return 153 if concatenated else 160
        return 67 if concatenated else 70

    @staticmethod
    def cost(text, coding):
        if coding == SEVEN_BIT:
            return sum(2 if c in EXTENSION else 1 for c in text)
        return len(text.encode("utf-16-le")) // 2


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

    for label, text, expectations in PART_TEXTS:
        try:
            encoded = text.encode(codec)
        except UnicodeEncodeError:
            print(f"code page {code_page} cannot hold the {label} text: left out")
            continue
        for mode, expected in expectations.items():
            checker.check_parts(label, text, encoded if native else text, mode, expected)

    print(f"{checker.checked} messages decoded, {checker.failures} failures")
    return 1 if checker.failures else 0


if __name__ == "__main__":
    sys.exit(main())
