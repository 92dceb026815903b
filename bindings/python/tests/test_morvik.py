"""The Python declarations against the real library and the simulated modem."""
import ctypes
import os
import re
import time

import pytest

import morvik
from morvik import Error, Outcome, SmsOutcome, SmsPortState, SmsReceived, SmsReport

SCTS = b"2026-01-02T03:04:05+01:00"  # the simulator's time stamp of a delivered message


def wait_for(take, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = take()
        if found is not None:
            return found
        time.sleep(0.05)
    raise AssertionError(f"nothing came from {take.__name__} within {timeout} s")


def wait_for_outcome(sms, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        outcome = sms.next_outcome()
        if outcome is not None:
            return outcome
        time.sleep(0.05)
    raise AssertionError(f"no outcome within {timeout} s, {sms.GetSmsPending(-1)} pieces pending")


def test_a_message_reaches_the_modem_in_pieces(sms, record):
    text = "Grüße aus Python: this text is longer than seventy bytes and leaves as two SMS."
    assert sms.OpenSms(0) == 1
    assert sms.SendSms(0, 7, b"+4915551234567", text.encode(morvik.TEXT_ENCODING)) == 1
    pieces = record.wait_for_sms(2)
    assert [piece["number"] for piece in pieces] == ["+4915551234567"] * 2
    assert all(piece["ok"] for piece in pieces)
    assert "".join(piece["text"] for piece in pieces) == text
    assert sms.GetSmsError() == Error.NONE


def test_the_outcome_of_each_message_is_read_back(sms, record):
    assert sms.OpenSms(0) == 1
    assert sms.next_outcome() is None
    assert sms.SendSms(0, 41, b"+4915551234567", b"x" * 100) == 1
    assert sms.GetSmsPending(0) == 2
    assert wait_for_outcome(sms) == SmsOutcome(port=0, tag=41, outcome=Outcome.SENT, sent=2, pieces=2, cause=0)
    assert (sms.GetSmsPending(0), sms.GetSmsPending(-1)) == (0, 0)
    assert sms.next_outcome() is None

    # The raw function: each pointer may be None.
    assert sms.SendSms(0, 42, b"+4915551234567", b"Hi") == 1
    tag, outcome = ctypes.c_int32(-1), ctypes.c_int32(-1)
    deadline = time.monotonic() + 30
    while sms.GetSmsOutcome(None, ctypes.byref(tag), ctypes.byref(outcome), None, None, None) != 1:
        assert time.monotonic() < deadline, "no outcome came"
        time.sleep(0.05)
    assert (tag.value, outcome.value) == (42, Outcome.SENT)
    assert len(record.wait_for_sms(3)) == 3
    assert sms.GetSmsPending(32) == -1
    assert sms.GetSmsLostOutcomes() == 0


def test_a_refused_message_has_its_cause(sms, sim):
    assert sms.OpenSms(0) == 1
    sim("answers 1 cms:500")
    assert sms.SendSms(0, 5, b"+4915551234567", b"Refused") == 1
    assert wait_for_outcome(sms) == SmsOutcome(port=0, tag=5, outcome=Outcome.REFUSED, sent=0, pieces=1, cause=500)


def test_with_receiving_off_nothing_is_received(sms):
    assert sms.OpenSms(0) == 1
    assert (sms.next_received(), sms.next_report()) == (None, None)
    # The raw functions: each text with its size, or None with 0.
    port, text = ctypes.c_int32(-1), ctypes.create_string_buffer(16)
    assert sms.GetSmsReceived(ctypes.byref(port), None, 0, text, len(text), None, 0) == 0
    assert sms.GetSmsReport(None, None, None, None, None, None, 0) == 0


def test_a_delivered_message_comes_through(receiving, sim):
    assert receiving.OpenSms(0) == 1
    sim("deliver 1 from=Shop text=Gr%C3%BC%C3%9Fe coding=ucs2")
    assert wait_for(receiving.next_received) == SmsReceived(0, b"Shop", "Grüße".encode(morvik.TEXT_ENCODING), SCTS)
    assert receiving.next_received() is None


def test_a_text_longer_than_its_buffer_stays_until_there_is_room(receiving, sim):
    text = "".join(f"{n:03d}," for n in range(75))
    assert receiving.OpenSms(0) == 1
    sim(f"deliver 1 from=+4915123456789 text={text} parts=3 order=2,3,1")
    port, small = ctypes.c_int32(-1), ctypes.create_string_buffer(10)
    deadline = time.monotonic() + 30
    while (result := receiving.GetSmsReceived(ctypes.byref(port), None, 0, small, len(small), None, 0)) == 0:
        assert time.monotonic() < deadline, "no message came"
        time.sleep(0.05)
    assert result == -(len(text) + 1)
    assert receiving.next_received() == SmsReceived(0, b"+4915123456789", text.encode(), SCTS)


def test_a_delivery_report_names_the_tag_and_piece(receiving):
    assert receiving.OpenSms(0) == 1
    assert receiving.SendSms(0, 23, b"+4915551234567", b"x" * 100) == 1
    reports = sorted([wait_for(receiving.next_report), wait_for(receiving.next_report)], key=lambda r: r.piece)
    assert [(r.port, r.tag, r.piece, r.pieces, r.status) for r in reports] == [(0, 23, 1, 2, 0), (0, 23, 2, 2, 0)]
    assert all(re.fullmatch(rb"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+00:00", r.done_at) for r in reports)
    assert isinstance(reports[0], SmsReport)


@pytest.mark.parametrize("args, error", [
    ((None, ctypes.create_string_buffer(8), 9, None, 0, None, 0), r"sender_size 9 is larger than sender's 8 bytes"),
    ((None, None, 1, None, 0, None, 0), r"sender_size 1 is larger than sender's 0 bytes"),
    ((None, None, 0, None, -1, None, 0), r"text_size -1 is negative"),
])
def test_a_size_beyond_its_buffer_is_refused_before_the_call(sms, args, error):
    with pytest.raises(ValueError, match=error):
        sms.GetSmsReceived(*args)


def test_a_text_buffer_is_a_ctypes_buffer(sms):
    with pytest.raises(TypeError, match="create_string_buffer"):
        sms.GetSmsReport(None, None, None, None, None, b"0123456789", 10)


def test_national_mode_reaches_the_pdu(sms, record):
    assert sms.SetSmsNationalMode(0) == 1
    assert sms.SendSms(0, 0, b"0301234567", b"Hi") == 1
    assert record.wait_for_sms(1)[0]["toa"] == "A1"


@pytest.mark.parametrize("phone, text", [("+4915551234567", b"Hi"), (b"+4915551234567", "Hi")])
def test_str_is_a_type_error_and_nothing_is_sent(sms, record, phone, text):
    with pytest.raises(TypeError, match="must be bytes, not str"):
        sms.SendSms(0, 0, phone, text)
    assert record.entries("command") == []


def test_nul_inside_a_text_is_refused(sms):
    with pytest.raises(ValueError, match="NUL"):
        sms.SendSms(0, 0, b"+4915551234567", b"Hi\0there")


@pytest.mark.parametrize("port", [2**32, -2**31 - 1])
def test_an_integer_beyond_32_bits_is_not_cut_down(sms, record, port):
    # Cut to 32 bits, 2**32 would be port 0.
    with pytest.raises(OverflowError):
        sms.OpenSms(port)
    assert record.entries("command") == []


def test_wrong_argument_count_is_a_type_error(sms):
    with pytest.raises(TypeError, match=r"SendSms\(port, tag, phone, text\) takes 4 arguments"):
        sms.SendSms(0, b"+4915551234567", b"Hi")


@pytest.mark.parametrize("stat, rssi, name", [(5, 17, "Python Net"), (3, 99, "")])
def test_the_modems_network_state(sms, sim, stat, rssi, name):
    assert sms.port_state(0) is None  # not open yet
    assert sms.OpenSms(0) == 1
    sim(f"network 1 {stat} {rssi} {name}".rstrip())
    try:
        assert sms.port_state(0) == SmsPortState(registered=stat, signal=rssi, network=name.encode())
        # The raw function: each output may be None, the name with a size of 0.
        assert sms.GetSmsPortState(0, None, None, None, 0) == 1
        small = ctypes.create_string_buffer(4)
        assert sms.GetSmsPortState(0, None, None, small, len(small)) == 1
        assert small.value == name.encode()[:3]
    finally:
        sim("network 1 1 20 Morvik Mobile")
    assert sms.port_state(1) is None  # COM2 is not open
    assert sms.port_state(32) is None
    assert Error(sms.GetSmsError()) is Error.BAD_PORT


def test_refusals_and_error_codes(sms):
    assert sms.OpenSms(32) == 0
    assert Error(sms.GetSmsError()) is Error.BAD_PORT
    assert sms.OpenSms(1) == 0
    assert Error(sms.GetSmsError()) is Error.PORT_OPEN_FAILED


def test_every_function_answers_through_its_declaration(sms):
    assert sms.GetSmsStatus(40) == -2
    assert sms.SetSmsReadProc(None, None) == 1
    assert sms.CloseSms(-1) == 0
    assert sms.FreeSmsRes() == 1
    assert sms.OpenSms(0) == 0
    assert Error(sms.GetSmsError()) is Error.FREED_BEFORE_START
    for function in (sms.ClearSmsSendBuf, sms.ClearSmsRecvBuf, sms.CancelSmsSend):
        assert function(0) == 0, function.__name__
    assert sms.SetSmsDevType(0, 1) == 0
    assert sms.SetSmsNationalMode(1) == 0
    assert sms.SendSms(0, 0, b"+4915551234567", b"Hi") == 0


def test_declarations_match_the_header(sms):
    header = open(os.environ["MORVIK_TEST_HEADER"], encoding="utf-8").read()
    prototypes = re.findall(r"MORVIK_API int32_t MORVIK_CALL (\w+)\(([^)]*)\);", header)
    c_types = {"int32_t": ctypes.c_int32, "int32_t*": ctypes.POINTER(ctypes.c_int32), "const char*": ctypes.c_char_p,
               "char*": ctypes.POINTER(ctypes.c_char), "void*": ctypes.c_void_p}
    declared = {}
    for name, params in prototypes:
        kinds = [] if params.strip() == "void" else [re.sub(r"\s*\w+$", "", p.strip()) for p in params.split(",")]
        declared[name] = [c_types[kind] for kind in kinds]
    assert list(morvik.FUNCTIONS) == list(declared)
    for name, kinds in declared.items():
        assert getattr(sms, name).c_function.argtypes == kinds, name
        assert getattr(sms, name).c_function.restype is ctypes.c_int32, name


def test_a_missing_library_names_the_file(tmp_path):
    with pytest.raises(OSError, match="cannot load the Morvik library .*nowhere"):
        morvik.load(str(tmp_path / "nowhere" / morvik.LIBRARY_NAME))
