#!/usr/bin/python3
"""Checks the golden received PDUs of ReceivedPdus.tsv with python3-gammu, an independent decoder.

Usage: gammu_receive_check.py ReceivedPdus.tsv

For every SMS-DELIVER row: the sender, the service centre's time (gammu gives it without its
zone), the data coding, the concatenation (reference, count, number, 8 or 16 bits) and the
text; for every status report: the message reference, the recipient, both times and the
status. The decoder's own test reads the same rows, so both decoders agree on each.

Exits 77 (skipped) when python3-gammu is missing.
"""

import datetime
import sys

SKIPPED = 77

try:
    import gammu
except ImportError:
    print(f"SKIPPED: python3-gammu is not installed for {sys.executable} "
          "(Debian: apt-get install python3-gammu)")
    sys.exit(SKIPPED)

CODINGS = {"7bit": "Default_No_Compression", "8bit": "8bit", "ucs2": "Unicode_No_Compression"}


def local_time(text):
    """The time of "YYYY-MM-DDThh:mm:ss+hh:mm" without its zone, as gammu gives it."""
    return datetime.datetime.strptime(text[:19], "%Y-%m-%dT%H:%M:%S")


def gammu_text(decoded, coding):
    text = decoded["Text"]
    if coding == "8bit":
        return text.hex().upper()
    # For 7-bit text with extension characters python-gammu hands over as many code units
    # as there were septets: what the decoder wrote ends at its NUL.
    return text.split("\x00")[0] if coding == "7bit" else text


def gammu_part(udh, want):
    if udh["Type"] == "UserUDH" and want != "-":
        # A header of several elements that gammu does not take apart: the table's element
        # must be one of its octet strings.
        reference, count, number, bits = (int(field) for field in want.split("/"))
        element = (bytes([0, 3, reference]) if bits == 8 else bytes([8, 4, reference >> 8, reference & 0xFF]))
        return want if element + bytes([count, number]) in udh["Text"][1:] else f"no {element.hex()} element"
    if udh["Type"] == "NoUDH" or udh["AllParts"] <= 0:
        return "-"
    if udh["ID16bit"] >= 0:
        return f"{udh['ID16bit']}/{udh['AllParts']}/{udh['PartNumber']}/16"
    return f"{udh['ID8bit']}/{udh['AllParts']}/{udh['PartNumber']}/8"


def check(row):
    kind, label, pdu = row[0], row[1], row[2]
    decoded = gammu.DecodePDU(bytes.fromhex(pdu), True)
    if kind == "deliver":
        sender, sent_at, coding, part, text = row[3:8]
        got = {"sender": decoded["Number"], "sent": decoded["DateTime"], "coding": decoded["Coding"],
               "part": gammu_part(decoded["UDH"], part), "text": gammu_text(decoded, coding)}
        want = {"sender": sender, "sent": local_time(sent_at), "coding": CODINGS[coding], "part": part,
                "text": text}
    else:
        reference, recipient, sent_at, done_at, status = row[3:8]
        got = {"type": decoded["Type"], "reference": decoded["MessageReference"],
               "recipient": decoded["Number"], "sent": decoded["DateTime"],
               "done": decoded["SMSCDateTime"], "status": decoded["DeliveryStatus"]}
        want = {"type": "Status_Report", "reference": int(reference), "recipient": recipient,
                "sent": local_time(sent_at), "done": local_time(done_at), "status": int(status)}
    wrong = [f"{key}: gammu {got[key]!r}, table {want[key]!r}" for key in want if got[key] != want[key]]
    for line in wrong:
        print(f"FAIL {label}: {line}")
    return not wrong


def main():
    rows = []
    with open(sys.argv[1], encoding="utf-8") as table:
        for line in table.read().splitlines():
            if not line or line.startswith("#") or line.startswith('R"TABLE(') or line == ')TABLE"':
                continue
            rows.append(line.split("\t"))
    failed = [row[1] for row in rows if not check(row)]
    print(f"{len(rows) - len(failed)} of {len(rows)} golden PDUs decode as the table says")
    return 1 if failed or not rows else 0


if __name__ == "__main__":
    sys.exit(main())
