{ Morvik for Delphi and Free Pascal: the library's twelve functions.
  Add this unit to the host's uses clause. On Windows it binds Morvik.dll with stdcall
  (what the 32-bit DLL exports; the 64-bit one has a single convention), elsewhere
  libmorvik.so.1 with cdecl. Integer is 32-bit in Delphi on every platform and in Free
  Pascal's Delphi and ObjFPC modes (this unit sets Delphi mode for itself); LongInt is not
  (Delphi makes it 64-bit on 64-bit Linux and macOS). Texts are PAnsiChar: NUL-terminated
  bytes in the system's ANSI code page on Windows, UTF-8 on Linux, e.g.
  SendSms(0, 0, PAnsiChar(AnsiString('+4915551234567')), PAnsiChar(UTF8Encode(Text))).
  Results: 1 done or accepted, 0 refused. }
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
  MorvikErrBadPort = 3;            { OpenSms got a port outside 0 to 31 }
  MorvikErrPortOpenFailed = 4;     { the serial port failed to open (missing or in use) }
  MorvikErrSendFailed = 5;         { a piece was written but no OK came }
  MorvikErrModemNotAnswering = 6;  { no OK to AT in two tries (the port stays open) }
  MorvikErrEncodingFailed = 7;     { a piece could not be encoded }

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

implementation

end.
