"""The Morvik SMS library for Python: its functions through ctypes.

    import time, morvik
    sms = morvik.load()                      # Morvik.dll / libmorvik.so.1, or load(PATH)
    sms.OpenSms(0)                           # port 0 is COM1
    sms.SendSms(0, 1, b"+4915551234567", "Hello".encode(morvik.TEXT_ENCODING))
    while sms.GetSmsPending(0):              # sending is asynchronous
        time.sleep(0.1)
    print(sms.next_outcome())                # SmsOutcome(port=0, tag=1, outcome=1, ...)
    print(sms.next_received())               # with [Receive] Enabled=1: SmsReceived(...) or None

Each function keeps the library's name and arguments and returns its 32-bit result (1 done
or accepted, 0 refused). Texts are bytes: the library takes the system's ANSI code page on
Windows and UTF-8 on Linux (TEXT_ENCODING names the codec). A str, an integer outside 32
bits or a NUL byte inside a text raises an exception before anything reaches the library.
GetSmsOutcome takes six ctypes.byref(ctypes.c_int32()) (or None each); next_outcome() calls
it and gives the outcome as an SmsOutcome, or None when none waits. The texts that
GetSmsReceived and GetSmsReport write go into ctypes.create_string_buffer(SIZE) buffers (or
None with a size of 0); a size larger than its buffer raises ValueError before the call.
next_received() and next_report() call them and give an SmsReceived or an SmsReport, or None.
port_state(port) calls GetSmsPortState and gives an SmsPortState, or None when it returned 0.
"""
import collections
import ctypes
import enum
import sys

__all__ = ["Error", "Outcome", "SmsOutcome", "SmsReceived", "SmsReport", "SmsPortState", "Library", "load", "FUNCTIONS", "LIBRARY_NAME", "OUTCOMES_KEPT",
           "TEXT_ENCODING"]
__version__ = "1.0.0"

WINDOWS = sys.platform == "win32"
LIBRARY_NAME = "Morvik.dll" if WINDOWS else "libmorvik.so.1"
# "mbcs" is Python's codec of the ANSI code page; its strict mode refuses what the code
# page cannot hold instead of sending "?".
TEXT_ENCODING = "mbcs" if WINDOWS else "utf-8"


class Error(enum.IntEnum):
    """The codes of GetSmsError (one value for the whole process)."""
    NONE = 0                  # no error since the library was loaded
    FREED_BEFORE_START = 1    # FreeSmsRes came before the library ever started
    WORKER_START_FAILED = 2   # the worker thread failed to start
    BAD_PORT = 3              # OpenSms or GetSmsPortState got a port outside 0 to 31
    PORT_OPEN_FAILED = 4      # the serial port failed to open (missing or in use)
    SEND_FAILED = 5           # a piece was written but no OK came
    MODEM_NOT_ANSWERING = 6   # no OK to AT in two tries (the port stays open)
    ENCODING_FAILED = 7       # a piece could not be encoded


class Outcome(enum.IntEnum):
    """How a message ended: the outcome field of GetSmsOutcome."""
    SENT = 1                  # every piece was answered OK
    REFUSED = 2               # the modem answered ERROR or +CMS/+CME ERROR (cause: its number, 0 for ERROR)
    NO_ANSWER = 3             # no answer within the send bound (60 s), or the line took no output
    DEVICE_GONE = 4           # the device went away (an unplugged USB modem)
    NOT_ENCODABLE = 5         # a piece could not be encoded
    DROPPED = 6               # dropped unsent: CloseSms of its port, ClearSmsSendBuf, FreeSmsRes, unload
    CUT_OFF = 7               # written, but a close or the shutdown ended the wait: the modem may have sent it


# The most unread outcomes the library keeps; it drops older ones and counts them
# (GetSmsLostOutcomes).
OUTCOMES_KEPT = 1000

# One message's outcome, as GetSmsOutcome hands it over: port and tag as given to SendSms,
# outcome (a number of Outcome), sent how many of its pieces went out, cause the modem's
# error number for Outcome.REFUSED (else 0).
SmsOutcome = collections.namedtuple("SmsOutcome", "port tag outcome sent pieces cause")

# A received message, as GetSmsReceived hands it over: the port it came in on; sender, text
# (its parts joined) and sent_at (YYYY-MM-DDThh:mm:ss+hh:mm) as bytes in TEXT_ENCODING.
SmsReceived = collections.namedtuple("SmsReceived", "port sender text sent_at")

# A delivery report, as GetSmsReport hands it over: port and tag of the message, which piece
# (from 1) of how many pieces, status as the network gave it (0-31 delivered, 32-63 still
# tried, 64 and above failed), done_at as bytes; tag, piece and pieces 0 for a piece the
# library does not know.
SmsReport = collections.namedtuple("SmsReport", "port tag piece pieces status done_at")

# A modem's network state, as GetSmsPortState gives it: registered as the <stat> of +CREG
# (1 home, 5 roaming, 2 searching, 3 denied, 0 not registered), signal as the rssi of +CSQ
# (0-31, 99 unknown), network the operator's name as bytes (b"" when none).
SmsPortState = collections.namedtuple("SmsPortState", "registered signal network")


INT32 = ctypes.c_int32
TEXT = ctypes.c_char_p
POINTER = ctypes.c_void_p
INT32_POINTER = ctypes.POINTER(ctypes.c_int32)  # an int32 the library writes into, or None
BUFFER = ctypes.POINTER(ctypes.c_char)          # a text the library writes into, its size next

# Every export with its arguments, in ordinal order; each returns a 32-bit integer.
FUNCTIONS = {
    "OpenSms": (("port", INT32),),
    "CloseSms": (("port", INT32),),
    "GetSmsError": (),
    "GetSmsStatus": (("port", INT32),),
    "SendSms": (("port", INT32), ("tag", INT32), ("phone", TEXT), ("text", TEXT)),
    "SetSmsReadProc": (("proc", POINTER), ("context", POINTER)),
    "SetSmsDevType": (("port", INT32), ("device_type", INT32)),
    "ClearSmsSendBuf": (("port", INT32),),
    "ClearSmsRecvBuf": (("port", INT32),),
    "CancelSmsSend": (("port", INT32),),
    "SetSmsNationalMode": (("mode", INT32),),
    "FreeSmsRes": (),
    "GetSmsOutcome": (("port", INT32_POINTER), ("tag", INT32_POINTER), ("outcome", INT32_POINTER),
                      ("sent", INT32_POINTER), ("pieces", INT32_POINTER), ("cause", INT32_POINTER)),
    "GetSmsPending": (("port", INT32),),
    "GetSmsLostOutcomes": (),
    "GetSmsReceived": (("port", INT32_POINTER), ("sender", BUFFER), ("sender_size", INT32), ("text", BUFFER),
                       ("text_size", INT32), ("sent_at", BUFFER), ("sent_at_size", INT32)),
    "GetSmsReport": (("port", INT32_POINTER), ("tag", INT32_POINTER), ("piece", INT32_POINTER),
                     ("pieces", INT32_POINTER), ("status", INT32_POINTER), ("done_at", BUFFER),
                     ("done_at_size", INT32)),
    "GetSmsPortState": (("port", INT32), ("registered", INT32_POINTER), ("signal", INT32_POINTER),
                        ("network", BUFFER), ("network_size", INT32)),
}


def _check(function, name, kind, value):
    if kind is INT32:
        if not isinstance(value, int):
            raise TypeError(f"{function}: {name} must be an int, not {type(value).__name__}")
        if not -2**31 <= value < 2**31:
            raise OverflowError(f"{function}: {name} {value} does not fit a 32-bit integer")
    elif kind is TEXT:
        if isinstance(value, str):
            raise TypeError(f"{function}: {name} must be bytes, not str; encode it first, "
                            f"for example {name}.encode(morvik.TEXT_ENCODING)")
        if value is not None and not isinstance(value, bytes):
            raise TypeError(f"{function}: {name} must be bytes, not {type(value).__name__}")
        if value is not None and b"\0" in value:
            raise ValueError(f"{function}: {name} holds a NUL byte, where the library's text ends")
    elif kind is BUFFER:
        if value is not None and not isinstance(value, ctypes.Array):
            raise TypeError(f"{function}: {name} must be a ctypes.create_string_buffer() or None, "
                            f"not {type(value).__name__}")


def _check_size(function, name, buffer, size):
    """The library writes up to size bytes into the buffer: they must fit."""
    room = 0 if buffer is None else ctypes.sizeof(buffer)
    if size < 0:
        raise ValueError(f"{function}: {name}_size {size} is negative")
    if size > room:
        raise ValueError(f"{function}: {name}_size {size} is larger than {name}'s {room} bytes")


def _declare(dll, function, params):
    c_function = getattr(dll, function)
    c_function.argtypes = [kind for _, kind in params]
    c_function.restype = INT32

    def call(*args):
        if len(args) != len(params):
            names = ", ".join(name for name, _ in params)
            raise TypeError(f"{function}({names}) takes {len(params)} arguments, {len(args)} given")
        for (name, kind), value in zip(params, args):
            _check(function, name, kind, value)
        for at, ((name, kind), value) in enumerate(zip(params, args)):
            if kind is BUFFER:
                _check_size(function, name, value, args[at + 1])
        return c_function(*args)

    call.__name__ = call.__qualname__ = function
    call.__doc__ = f"{function}({', '.join(name for name, _ in params)}) -> int"
    call.c_function = c_function
    return call


class Library:
    """One loaded Morvik library; its exports are methods of the same names."""

    # The buffers next_received() and next_report() give; a longer text gets its own size.
    sender_size, text_size, time_size, network_size = 64, 1024, 32, 64

    def __init__(self, path=None):
        self.path = path or LIBRARY_NAME
        loader = ctypes.WinDLL if WINDOWS else ctypes.CDLL
        try:
            self.dll = loader(self.path)
        except OSError as error:
            raise OSError(f"cannot load the Morvik library {self.path!r} ({error}); give its path: "
                          f"morvik.load('/path/to/{LIBRARY_NAME}')") from error
        for function, params in FUNCTIONS.items():
            setattr(self, function, _declare(self.dll, function, params))

    def next_outcome(self):
        """The outcome of the oldest ended message not read yet, as an SmsOutcome (GetSmsOutcome
        returned 1), or None when none waits (it returned 0)."""
        fields = [ctypes.c_int32() for _ in SmsOutcome._fields]
        if self.GetSmsOutcome(*(ctypes.byref(field) for field in fields)) != 1:
            return None
        return SmsOutcome(*(field.value for field in fields))

    def next_received(self):
        """The oldest received message not taken yet, as an SmsReceived (GetSmsReceived returned
        1), or None when none waits. A text longer than the buffer is asked for again with the
        size the library names; the message stays in the library until then."""
        port = ctypes.c_int32()
        sender, sent_at = ctypes.create_string_buffer(self.sender_size), ctypes.create_string_buffer(self.time_size)
        size = self.text_size
        while True:
            text = ctypes.create_string_buffer(size)
            result = self.GetSmsReceived(ctypes.byref(port), sender, self.sender_size, text, size, sent_at,
                                         self.time_size)
            if result >= 0:
                break
            if -result <= size:
                raise RuntimeError(f"GetSmsReceived asked for {-result} bytes of text, and {size} were given")
            size = -result
        if result != 1:
            return None
        return SmsReceived(port.value, sender.value, text.value, sent_at.value)

    def next_report(self):
        """The oldest delivery report not taken yet, as an SmsReport (GetSmsReport returned 1),
        or None when none waits."""
        fields = [ctypes.c_int32() for _ in SmsReport._fields[:-1]]
        done_at = ctypes.create_string_buffer(self.time_size)
        if self.GetSmsReport(*(ctypes.byref(field) for field in fields), done_at, self.time_size) != 1:
            return None
        return SmsReport(*(field.value for field in fields), done_at.value)

    def port_state(self, port):
        """The network state of the modem on the open port, as an SmsPortState (GetSmsPortState
        returned 1), or None (it returned 0). Holds the caller up to 10 s."""
        registered, signal = ctypes.c_int32(), ctypes.c_int32()
        network = ctypes.create_string_buffer(self.network_size)
        if self.GetSmsPortState(port, ctypes.byref(registered), ctypes.byref(signal), network,
                                self.network_size) != 1:
            return None
        return SmsPortState(registered.value, signal.value, network.value)


def load(path=None):
    """Loads the library from PATH, or by its usual name through the system's search
    (Linux: LD_LIBRARY_PATH and the installed libraries; Windows: Python's DLL search,
    which since Python 3.8 leaves out the current directory and PATH: give the full path
    or use os.add_dll_directory). The library reads Morvik.ini beside its own file."""
    return Library(path)
