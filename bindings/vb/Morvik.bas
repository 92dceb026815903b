Attribute VB_Name = "Morvik"
' Morvik for VB6 and VBA: the library's functions. Import this module into the project
' (File > Import File). Long is 32-bit here, what the library takes and returns; every
' argument is ByVal (a ByRef Long would pass its address) except those of GetSmsOutcome,
' which are ByRef: the library writes the outcome of the oldest ended message not read yet
' into those Long variables and returns 1, or returns 0 and writes nothing when none waits.
' A String argument goes as a NUL-terminated copy in the system's ANSI code page. Results:
' 1 done or accepted, 0 refused. GetSmsReceived and GetSmsReport write their texts into
' String buffers that the host sizes first, ByVal (VB copies what the library wrote back):
' Text = String$(1024, vbNullChar), pass Text and Len(Text), and keep what comes before the
' first vbNullChar. A negative result of GetSmsReceived is minus the bytes its text needs
' (the message stays: size the buffer so and call again).
'
' VB6 and 32-bit Office use the 32-bit Morvik.dll (__stdcall, which Declare expects);
' 64-bit Office uses the 64-bit one. Windows looks for "Morvik.dll" in the program's folder
' (for VBA that is Office's), the current folder and PATH: put the DLL beside the VB6 program,
' or write the full path in each Lib clause, e.g. Lib "C:\Modem\Morvik.dll".
Option Explicit

' The codes of GetSmsError (one value for the whole process).
Public Const MORVIK_ERR_NONE As Long = 0                 ' no error since the library was loaded
Public Const MORVIK_ERR_FREED_BEFORE_START As Long = 1   ' FreeSmsRes came before the library ever started
Public Const MORVIK_ERR_WORKER_START_FAILED As Long = 2  ' the worker thread failed to start
Public Const MORVIK_ERR_BAD_PORT As Long = 3             ' OpenSms or GetSmsPortState got a port outside 0 to 31
Public Const MORVIK_ERR_PORT_OPEN_FAILED As Long = 4     ' the serial port failed to open (missing or in use)
Public Const MORVIK_ERR_SEND_FAILED As Long = 5          ' a piece was written but no OK came
Public Const MORVIK_ERR_MODEM_NOT_ANSWERING As Long = 6  ' no OK to AT in two tries (the port stays open)
Public Const MORVIK_ERR_ENCODING_FAILED As Long = 7      ' a piece could not be encoded

' How a message ended: the Outcome of GetSmsOutcome.
Public Const MORVIK_OUTCOME_SENT As Long = 1             ' every piece was answered OK
Public Const MORVIK_OUTCOME_REFUSED As Long = 2          ' the modem answered ERROR or +CMS/+CME ERROR (Cause: its number, 0 for ERROR)
Public Const MORVIK_OUTCOME_NO_ANSWER As Long = 3        ' no answer within the send bound (60 s), or the line took no output
Public Const MORVIK_OUTCOME_DEVICE_GONE As Long = 4      ' the device went away (an unplugged USB modem)
Public Const MORVIK_OUTCOME_NOT_ENCODABLE As Long = 5    ' a piece could not be encoded
Public Const MORVIK_OUTCOME_DROPPED As Long = 6          ' dropped unsent: CloseSms of its port, ClearSmsSendBuf, FreeSmsRes, unload
Public Const MORVIK_OUTCOME_CUT_OFF As Long = 7          ' written, but a close or the shutdown ended the wait: the modem may have sent it

' The most unread outcomes the library keeps; it drops older ones and counts them
' (GetSmsLostOutcomes).
Public Const MORVIK_OUTCOMES_KEPT As Long = 1000

#If VBA7 Then
Public Declare PtrSafe Function OpenSms Lib "Morvik.dll" (ByVal Port As Long) As Long
Public Declare PtrSafe Function CloseSms Lib "Morvik.dll" (ByVal Port As Long) As Long
Public Declare PtrSafe Function GetSmsError Lib "Morvik.dll" () As Long
Public Declare PtrSafe Function GetSmsStatus Lib "Morvik.dll" (ByVal Port As Long) As Long
Public Declare PtrSafe Function SendSms Lib "Morvik.dll" (ByVal Port As Long, ByVal Tag As Long, ByVal Phone As String, ByVal Text As String) As Long
Public Declare PtrSafe Function SetSmsReadProc Lib "Morvik.dll" (ByVal Proc As LongPtr, ByVal Context As LongPtr) As Long
Public Declare PtrSafe Function SetSmsDevType Lib "Morvik.dll" (ByVal Port As Long, ByVal DeviceType As Long) As Long
Public Declare PtrSafe Function ClearSmsSendBuf Lib "Morvik.dll" (ByVal Port As Long) As Long
Public Declare PtrSafe Function ClearSmsRecvBuf Lib "Morvik.dll" (ByVal Port As Long) As Long
Public Declare PtrSafe Function CancelSmsSend Lib "Morvik.dll" (ByVal Port As Long) As Long
Public Declare PtrSafe Function SetSmsNationalMode Lib "Morvik.dll" (ByVal Mode As Long) As Long
Public Declare PtrSafe Function FreeSmsRes Lib "Morvik.dll" () As Long
Public Declare PtrSafe Function GetSmsOutcome Lib "Morvik.dll" (ByRef Port As Long, ByRef Tag As Long, ByRef Outcome As Long, ByRef Sent As Long, ByRef Pieces As Long, ByRef Cause As Long) As Long
Public Declare PtrSafe Function GetSmsPending Lib "Morvik.dll" (ByVal Port As Long) As Long
Public Declare PtrSafe Function GetSmsLostOutcomes Lib "Morvik.dll" () As Long
Public Declare PtrSafe Function GetSmsReceived Lib "Morvik.dll" (ByRef Port As Long, ByVal Sender As String, ByVal SenderSize As Long, ByVal Text As String, ByVal TextSize As Long, ByVal SentAt As String, ByVal SentAtSize As Long) As Long
Public Declare PtrSafe Function GetSmsReport Lib "Morvik.dll" (ByRef Port As Long, ByRef Tag As Long, ByRef Piece As Long, ByRef Pieces As Long, ByRef Status As Long, ByVal DoneAt As String, ByVal DoneAtSize As Long) As Long
Public Declare PtrSafe Function GetSmsPortState Lib "Morvik.dll" (ByVal Port As Long, ByRef Registered As Long, ByRef Signal As Long, ByVal Network As String, ByVal NetworkSize As Long) As Long
#Else
Public Declare Function OpenSms Lib "Morvik.dll" (ByVal Port As Long) As Long
Public Declare Function CloseSms Lib "Morvik.dll" (ByVal Port As Long) As Long
Public Declare Function GetSmsError Lib "Morvik.dll" () As Long
Public Declare Function GetSmsStatus Lib "Morvik.dll" (ByVal Port As Long) As Long
Public Declare Function SendSms Lib "Morvik.dll" (ByVal Port As Long, ByVal Tag As Long, ByVal Phone As String, ByVal Text As String) As Long
Public Declare Function SetSmsReadProc Lib "Morvik.dll" (ByVal Proc As Long, ByVal Context As Long) As Long
Public Declare Function SetSmsDevType Lib "Morvik.dll" (ByVal Port As Long, ByVal DeviceType As Long) As Long
Public Declare Function ClearSmsSendBuf Lib "Morvik.dll" (ByVal Port As Long) As Long
Public Declare Function ClearSmsRecvBuf Lib "Morvik.dll" (ByVal Port As Long) As Long
Public Declare Function CancelSmsSend Lib "Morvik.dll" (ByVal Port As Long) As Long
Public Declare Function SetSmsNationalMode Lib "Morvik.dll" (ByVal Mode As Long) As Long
Public Declare Function FreeSmsRes Lib "Morvik.dll" () As Long
Public Declare Function GetSmsOutcome Lib "Morvik.dll" (ByRef Port As Long, ByRef Tag As Long, ByRef Outcome As Long, ByRef Sent As Long, ByRef Pieces As Long, ByRef Cause As Long) As Long
Public Declare Function GetSmsPending Lib "Morvik.dll" (ByVal Port As Long) As Long
Public Declare Function GetSmsLostOutcomes Lib "Morvik.dll" () As Long
Public Declare Function GetSmsReceived Lib "Morvik.dll" (ByRef Port As Long, ByVal Sender As String, ByVal SenderSize As Long, ByVal Text As String, ByVal TextSize As Long, ByVal SentAt As String, ByVal SentAtSize As Long) As Long
Public Declare Function GetSmsReport Lib "Morvik.dll" (ByRef Port As Long, ByRef Tag As Long, ByRef Piece As Long, ByRef Pieces As Long, ByRef Status As Long, ByVal DoneAt As String, ByVal DoneAtSize As Long) As Long
Public Declare Function GetSmsPortState Lib "Morvik.dll" (ByVal Port As Long, ByRef Registered As Long, ByRef Signal As Long, ByVal Network As String, ByVal NetworkSize As Long) As Long
#End If
