{ The Pascal declarations against the real library and the simulated modem, in Delphi mode.
  Runs in a folder that holds the library and its settings (COM1 the simulated modem, COM2 a
  port that cannot open); the argument is the simulator's record. With a second argument,
  "receiving", it checks instead that the message run-tests.sh stored on the modem comes
  through GetSmsReceived ([Receive] Enabled=1 in the settings). Only the System unit, so
  that a cross build needs no more of the run-time library. Prints "N passed, N failed". }
program MorvikTest;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}
{$IFDEF MSWINDOWS}{$APPTYPE CONSOLE}{$ENDIF}

uses Morvik;

{$IFDEF MSWINDOWS}
procedure Sleep(Milliseconds: Cardinal); stdcall; external 'kernel32.dll';
{$ELSE}
function usleep(Microseconds: Cardinal): Integer; cdecl; external 'c';
procedure Sleep(Milliseconds: Cardinal); begin usleep(Milliseconds * 1000); end;
{$ENDIF}

{$IFDEF CPUI386}
{$ASMMODE INTEL}
{ How far the stack pointer moves across a call. A wrong calling convention leaves it moved
  (the caller and the library both, or neither, take the arguments off), which a frame
  pointer would otherwise hide until the caller returns. }
function StackMoveAcrossCall(Which: Integer): Integer;
var Before, After: Cardinal; P, T, O, S, N, C: Integer;
begin
  asm mov Before, esp end;
  case Which of
    0: SendSms(-1, 0, nil, nil);
    1: GetSmsOutcome(P, T, O, S, N, C);
    2: GetSmsReceived(P, nil, 0, nil, 0, nil, 0);
    3: GetSmsReport(P, T, O, S, N, nil, 0);
  else GetSmsPortState(0, P, T, nil, 0);
  end;
  asm mov After, esp end;
  Result := Integer(After - Before);
end;
{$ENDIF}

var
  Passed, Failed: Integer;
  RecordFile: string;
  StartLine: Integer;

procedure Expect(Expected, Actual: Integer; const What: string); overload;
begin
  if Expected = Actual then Inc(Passed)
  else begin Inc(Failed); WriteLn('FAIL ', What, ': expected ', Expected, ', got ', Actual); end;
end;

procedure Expect(const Expected, Actual: AnsiString; const What: string); overload;
begin
  if Expected = Actual then Inc(Passed)
  else begin Inc(Failed); WriteLn('FAIL ', What, ': expected "', Expected, '", got "', Actual, '"'); end;
end;

{ The value of "key":"..." in a record line. }
function Field(const Line, Key: AnsiString): AnsiString;
var At, Stop: Integer;
begin
  Result := '';
  At := Pos('"' + Key + '":"', Line);
  if At = 0 then Exit;
  At := At + Length(Key) + 4;
  Stop := At;
  while (Stop <= Length(Line)) and (Line[Stop] <> '"') do Inc(Stop);
  Result := Copy(Line, At, Stop - At);
end;

{ The record's lines from StartLine on, and how many of them are messages. }
function ReadMessages(var Numbers, Texts, Types: array of AnsiString): Integer;
var F: TextFile; Line: AnsiString; Index: Integer;
begin
  Result := 0;
  Index := 0;
  AssignFile(F, RecordFile);
  Reset(F);
  while not Eof(F) do begin
    ReadLn(F, Line);
    Inc(Index);
    if (Index > StartLine) and (Pos('"type":"sms"', Line) > 0) and (Result <= High(Numbers)) then begin
      Numbers[Result] := Field(Line, 'number');
      Texts[Result] := Field(Line, 'text');
      Types[Result] := Field(Line, 'toa');
      Inc(Result);
    end;
  end;
  CloseFile(F);
end;

function LineCount: Integer;
var F: TextFile; Line: AnsiString;
begin
  Result := 0;
  AssignFile(F, RecordFile);
  Reset(F);
  while not Eof(F) do begin ReadLn(F, Line); Inc(Result); end;
  CloseFile(F);
end;

function WaitForMessages(Count: Integer; var Numbers, Texts, Types: array of AnsiString): Integer;
var Tries: Integer;
begin
  Tries := 0;
  repeat
    Result := ReadMessages(Numbers, Texts, Types);
    if Result >= Count then Exit;
    Sleep(50);
    Inc(Tries);
  until Tries > 600;
end;

var
  Port, Tag, Outcome, Sent, Pieces, Cause: Integer;

{ Waits for the next outcome (at most 30 s); 1 when one came. }
function WaitForOutcome: Integer;
var Tries: Integer;
begin
  Port := -1; Tag := -1; Outcome := -1; Sent := -1; Pieces := -1; Cause := -1;
  Tries := 0;
  repeat
    Result := GetSmsOutcome(Port, Tag, Outcome, Sent, Pieces, Cause);
    if Result = 1 then Exit;
    Sleep(50);
    Inc(Tries);
  until Tries > 600;
end;

const
  LongText: AnsiString = 'Hello from Pascal: this text is longer than seventy bytes and leaves as two SMS.';
var
  Numbers, Texts, Types: array[0..3] of AnsiString;
  Got, Piece, Status: Integer;
  Sender: array[0..63] of AnsiChar;
  Received: array[0..1023] of AnsiChar;
  SentAt: array[0..31] of AnsiChar;
  Network: array[0..63] of AnsiChar;
  Small: array[0..6] of AnsiChar;
  Registered, Signal: Integer;

const
  StoredText: AnsiString = 'Stored for Pascal';

procedure ReceivingTest;
var Tries: Integer;
begin
  Expect(1, OpenSms(0), 'OpenSms(0), receiving on');
  Tries := 0;
  repeat
    Got := GetSmsReceived(Port, @Sender[0], SizeOf(Sender), @Received[0], 4, @SentAt[0], SizeOf(SentAt));
    if Got <> 0 then Break;
    Sleep(50);
    Inc(Tries);
  until Tries > 600;
  Expect(-(Length(StoredText) + 1), Got, 'GetSmsReceived, a text buffer too small');
  Port := -1;
  Expect(1, GetSmsReceived(Port, @Sender[0], SizeOf(Sender), @Received[0], SizeOf(Received), @SentAt[0], SizeOf(SentAt)),
         'GetSmsReceived');
  Expect(0, Port, 'its port');
  Expect('+4915123456789', AnsiString(PAnsiChar(@Sender[0])), 'its sender');
  Expect(StoredText, AnsiString(PAnsiChar(@Received[0])), 'its text');
  Expect('2026-01-02T03:04:05+01:00', AnsiString(PAnsiChar(@SentAt[0])), 'its time stamp');
  Expect(0, GetSmsReceived(Port, nil, 0, nil, 0, nil, 0), 'GetSmsReceived once it was taken');
  Expect(1, FreeSmsRes, 'FreeSmsRes');
end;

begin
  Passed := 0;
  Failed := 0;
  RecordFile := ParamStr(1);
  StartLine := LineCount;
  if ParamStr(2) = 'receiving' then begin
    ReceivingTest;
    WriteLn(Passed, ' passed, ', Failed, ' failed');
    if Failed > 0 then Halt(1);
    Exit;
  end;
{$IFDEF CPUI386}
  Expect(0, StackMoveAcrossCall(0), 'stack pointer moved across SendSms');
  Expect(0, StackMoveAcrossCall(1), 'stack pointer moved across GetSmsOutcome');
  Expect(0, StackMoveAcrossCall(2), 'stack pointer moved across GetSmsReceived');
  Expect(0, StackMoveAcrossCall(3), 'stack pointer moved across GetSmsReport');
  Expect(0, StackMoveAcrossCall(4), 'stack pointer moved across GetSmsPortState');
{$ENDIF}

  Expect(1, OpenSms(0), 'OpenSms(0)');
  Expect(0, GetSmsOutcome(Port, Tag, Outcome, Sent, Pieces, Cause), 'GetSmsOutcome before any message');
  Expect(1, SendSms(0, 7, '+4915551234567', PAnsiChar(LongText)), 'SendSms');
  Expect(2, GetSmsPending(0), 'GetSmsPending(0) after SendSms');
  Got := WaitForMessages(2, Numbers, Texts, Types);
  Expect(2, Got, 'pieces received');
  Expect('+4915551234567', Numbers[0], 'number');
  Expect(LongText, Texts[0] + Texts[1], 'the text, in its pieces');
  Expect(MorvikErrNone, GetSmsError, 'GetSmsError after sending');
  Expect(1, WaitForOutcome, 'the message''s outcome came');
  Expect(0, Port, 'its port');
  Expect(7, Tag, 'its tag');
  Expect(MorvikOutcomeSent, Outcome, 'its outcome');
  Expect(2, Sent, 'its pieces sent');
  Expect(2, Pieces, 'its pieces');
  Expect(0, Cause, 'its cause');
  Expect(0, GetSmsPending(0), 'GetSmsPending(0) after the outcome');
  Expect(0, GetSmsPending(-1), 'GetSmsPending(-1) after the outcome');
  Expect(-1, GetSmsPending(32), 'GetSmsPending(32)');
  Expect(0, GetSmsLostOutcomes, 'GetSmsLostOutcomes');
  Expect(0, GetSmsOutcome(Port, Tag, Outcome, Sent, Pieces, Cause), 'GetSmsOutcome once the outcome was read');

  { Receiving is off (no [Receive] section): nothing comes. }
  Expect(0, GetSmsReceived(Port, @Sender[0], SizeOf(Sender), @Received[0], SizeOf(Received), @SentAt[0], SizeOf(SentAt)),
         'GetSmsReceived, receiving off');
  Expect(0, GetSmsReceived(Port, nil, 0, nil, 0, nil, 0), 'GetSmsReceived without buffers');
  Expect(0, GetSmsReport(Port, Tag, Piece, Pieces, Status, @SentAt[0], SizeOf(SentAt)), 'GetSmsReport, receiving off');

  { The simulated modem's network state, as it reports it by default. }
  Expect(1, GetSmsPortState(0, Registered, Signal, @Network[0], SizeOf(Network)), 'GetSmsPortState(0)');
  Expect(1, Registered, 'registered at home');
  Expect(20, Signal, 'the signal');
  Expect('Morvik Mobile', AnsiString(PAnsiChar(@Network[0])), 'the operator');
  Expect(1, GetSmsPortState(0, Registered, Signal, @Small[0], SizeOf(Small)), 'GetSmsPortState, a small buffer');
  Expect('Morvik', AnsiString(PAnsiChar(@Small[0])), 'the operator cut to the buffer');
  Expect(0, GetSmsPortState(1, Registered, Signal, nil, 0), 'GetSmsPortState(1), a port not open');

  Expect(1, SetSmsNationalMode(0), 'SetSmsNationalMode(0)');
  Expect(1, SendSms(0, 0, '0301234567', 'Hi'), 'SendSms, national');
  Got := WaitForMessages(3, Numbers, Texts, Types);
  Expect('A1', Types[2], 'national type of address');
  Expect(1, SetSmsNationalMode(1), 'SetSmsNationalMode(1)');

  Expect(0, SendSms(0, 0, nil, 'Hi'), 'SendSms without a phone');
  Expect(0, OpenSms(32), 'OpenSms(32)');
  Expect(MorvikErrBadPort, GetSmsError, 'code after OpenSms(32)');
  Expect(0, OpenSms(1), 'OpenSms(1), a port that does not open');
  Expect(MorvikErrPortOpenFailed, GetSmsError, 'code after OpenSms(1)');
  Expect(-2, GetSmsStatus(0), 'GetSmsStatus');
  Expect(1, SetSmsReadProc(nil, nil), 'SetSmsReadProc');
  Expect(1, SetSmsDevType(0, 1), 'SetSmsDevType');
  Expect(1, ClearSmsRecvBuf(0), 'ClearSmsRecvBuf');
  Expect(1, CancelSmsSend(0), 'CancelSmsSend');
  Expect(1, ClearSmsSendBuf(0), 'ClearSmsSendBuf');
  Expect(1, CloseSms(0), 'CloseSms');
  Expect(1, FreeSmsRes, 'FreeSmsRes');
  Expect(0, SendSms(0, 0, '+4915551234567', 'Hi'), 'SendSms after FreeSmsRes');

  WriteLn(Passed, ' passed, ', Failed, ' failed');
  if Failed > 0 then Halt(1);
end.
