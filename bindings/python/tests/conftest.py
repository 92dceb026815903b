"""Fixtures: a fresh copy of the library beside its own Morvik.ini, whose COM1 is the
simulated modem that with-modemsim.sh started (MORVIK_SIM_DEVICES, MORVIK_SIM_RECORD,
MORVIK_SIM_CONTROL). MORVIK_TEST_LIBRARY names the library file to copy (the installed one
in CI)."""
import json
import os
import shutil
import socket
import time

import pytest

import morvik


def _device():
    first = os.environ["MORVIK_SIM_DEVICES"].split(";")[0]
    return first.split("=", 1)[1]


@pytest.fixture
def host_dir(tmp_path):
    """A host's folder: the library and its settings; COM2 and up cannot be opened."""
    shutil.copy(os.environ["MORVIK_TEST_LIBRARY"], tmp_path / morvik.LIBRARY_NAME)
    lines = ["[OutputInfoToFile]", "ToFile=1", "[Devices]", f"COM1={_device()}"]
    lines += [f"COM{n}={tmp_path}/no-device" for n in range(2, 33)]
    (tmp_path / "Morvik.ini").write_text("\n".join(lines) + "\n")
    return tmp_path


@pytest.fixture
def sms(host_dir):
    library = morvik.load(str(host_dir / morvik.LIBRARY_NAME))
    yield library
    library.FreeSmsRes()


@pytest.fixture
def receiving(host_dir):
    """The library with receiving and delivery reports on, and a modem with nothing stored:
    a message taken just before a test's end may still be on it (it is deleted after it was
    taken, and handed over again at the next opening when that did not happen yet)."""
    assert _control("storage 1 empty") == "OK"
    with open(host_dir / "Morvik.ini", "a") as ini:
        ini.write("[Receive]\nEnabled=1\nReports=1\n")
    library = morvik.load(str(host_dir / morvik.LIBRARY_NAME))
    yield library
    library.FreeSmsRes()


class Record:
    """The simulator's record, read from where the test started."""

    def __init__(self, path):
        self.path = path
        self.start = os.path.getsize(path) if os.path.exists(path) else 0

    def entries(self, kind):
        with open(self.path, "rb") as file:
            file.seek(self.start)
            found = [json.loads(line) for line in file.read().decode("utf-8").splitlines()]
        return [entry for entry in found if entry.get("type") == kind]

    def wait_for_sms(self, count, timeout=30.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            messages = self.entries("sms")
            if len(messages) >= count:
                return messages
            time.sleep(0.05)
        raise AssertionError(f"{count} messages expected, the modem got {self.entries('sms')}")


@pytest.fixture
def record():
    return Record(os.environ["MORVIK_SIM_RECORD"])


def _control(line):
    host, port = os.environ["MORVIK_SIM_CONTROL"].rsplit(":", 1)
    with socket.create_connection((host, int(port)), timeout=10) as connection:
        connection.sendall(line.encode() + b"\n")
        return connection.makefile("r", encoding="utf-8").readline().strip()


@pytest.fixture
def sim():
    """Sends a control command to the simulator (asserting its OK, which may carry a count);
    afterwards the modem's scripted answers are emptied again."""
    def command(line):
        reply = _control(line)
        assert reply.split(" ")[0] == "OK", f"{line!r}: {reply}"
    yield command
    _control("answers 1")
