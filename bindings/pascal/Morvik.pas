{ Morvik for Delphi and Free Pascal: the library's functions.
  Add this unit to the host's uses clause. On Windows it binds Morvik.dll with stdcall
  (what the 32-bit DLL exports; the 64-bit one has a single convention), elsewhere
  libmorvik.so.1 with cdecl. Integer is 32-bit in Delphi on every platform and in Free
  Pascal's Delphi and ObjFPC modes (this unit sets Delphi mode for itself); LongInt is not
  (Delphi makes it 64-bit on 64-bit Linux and macOS). Texts are PAnsiChar: NUL-terminated
  bytes in the system's ANSI code page on Windows, UTF-8 on Linux, e.g.
  SendSms(0, 0, PAnsiChar(AnsiString('+4915551234567')), PAnsiChar(UTF8Encode(Text))).
  Results: 1 done or accepted, 0 refused. GetSmsOutcome writes the outcome of the oldest
  ended message not read yet into its var parameters and returns 1, or returns 0 and writes
  nothing when none waits. GetSmsReceived and GetSmsReport write their texts into buffers the
  host gives with their sizes in bytes, e.g. var Text: array[0..1023] of AnsiChar passed as
  @Text[0], SizeOf(Text); a negative result of GetSmsReceived is minus the bytes its text
  needs (the message stays: call again with a buffer that large). }
unit Morvik;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}

interface

const
{$IFDEF MSWINDOWS}
  MorvikLibrary = 'Morvik.dll';
{$ELSE}
  MorvikLibrary = 'libmorvik.so.1';
{$ENDIF}

  { The codes of GetSmsError (one value for the whole process). }
  MorvikErrNone = 0;               { no error since the library was loaded }
  MorvikErrFreedBeforeStart = 1;   { FreeSmsRes came before the library ever started }
  MorvikErrWorkerStartFailed = 2;  { the worker thread failed to start }
  MorvikErrBadPort = 3;            { OpenSms or GetSmsPortState got a port outside 0 to 31 }
  MorvikErrPortOpenFailed = 4;     { the serial port failed to open (missing or in use) }
  MorvikErrSendFailed = 5;         { a piece was written but no OK came }
  MorvikErrModemNotAnswering = 6;  { no OK to AT in two tries (the port stays open) }
  MorvikErrEncodingFailed = 7;     { a piece could not be encoded }

  { How a message ended: the Outcome of GetSmsOutcome. }
  MorvikOutcomeSent = 1;           { every piece was answered OK }
  MorvikOutcomeRefused = 2;        { the modem answered ERROR or +CMS/+CME ERROR (Cause: its number, 0 for ERROR) }
  MorvikOutcomeNoAnswer = 3;       { no answer within the send bound (60 s), or the line took no output }
  MorvikOutcomeDeviceGone = 4;     { the device went away (an unplugged USB modem) }
  MorvikOutcomeNotEncodable = 5;   { a piece could not be encoded }
  MorvikOutcomeDropped = 6;        { dropped unsent: CloseSms of its port, ClearSmsSendBuf, FreeSmsRes, unload }
  MorvikOutcomeCutOff = 7;         { written, but a close or the shutdown ended the wait: the modem may have sent it }

  { The most unread outcomes the library keeps; it drops older ones and counts them
    (GetSmsLostOutcomes). }
  MorvikOutcomesKept = 1000;

function OpenSms(Port: Integer): Integer; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external MorvikLibrary;
function CloseSms(Port: Integer): Integer; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external MorvikLibrary;
function GetSmsError: Integer; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external MorvikLibrary;
function GetSmsStatus(Port: Integer): Integer; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external MorvikLibrary;
function SendSms(Port: Integer; Tag: Integer; Phone: PAnsiChar; Text: PAnsiChar): Integer; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external MorvikLibrary;
function SetSmsReadProc(Proc: Pointer; Context: Pointer): Integer; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external MorvikLibrary;
function SetSmsDevType(Port: Integer; DeviceType: Integer): Integer; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external MorvikLibrary;
function ClearSmsSendBuf(Port: Integer): Integer; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external MorvikLibrary;
function ClearSmsRecvBuf(Port: Integer): Integer; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external MorvikLibrary;
function CancelSmsSend(Port: Integer): Integer; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external MorvikLibrary;
function SetSmsNationalMode(Mode: Integer): Integer; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external MorvikLibrary;
function FreeSmsRes: Integer; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external MorvikLibrary;
function GetSmsOutcome(var Port: Integer; var Tag: Integer; var Outcome: Integer; var Sent: Integer; var Pieces: Integer; var Cause: Integer): Integer; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external MorvikLibrary;
function GetSmsPending(Port: Integer): Integer; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external MorvikLibrary;
function GetSmsLostOutcomes: Integer; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external MorvikLibrary;
function GetSmsReceived(var Port: Integer; Sender: PAnsiChar; SenderSize: Integer; Text: PAnsiChar; TextSize: Integer; SentAt: PAnsiChar; SentAtSize: Integer): Integer; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external MorvikLibrary;
function GetSmsReport(var Port: Integer; var Tag: Integer; var Piece: Integer; var Pieces: Integer; var Status: Integer; DoneAt: PAnsiChar; DoneAtSize: Integer): Integer; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external MorvikLibrary;
{ The modem's registration (+CREG <stat>), signal (+CSQ rssi, 99 unknown) and operator's name
  on an open port; holds the caller up to 10 s. }
function GetSmsPortState(Port: Integer; var Registered: Integer; var Signal: Integer; Network: PAnsiChar; NetworkSize: Integer): Integer; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external MorvikLibrary;

implementation

end.
