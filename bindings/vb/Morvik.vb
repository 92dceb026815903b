' Morvik for VB.NET: the library's functions. Add this file to the project; call
' Morvik.Sms.OpenSms(0) and so on. Integer is 32-bit in VB.NET (Long is 64-bit, unlike
' VB6): the library takes and returns Integer. StdCall is the convention of the 32-bit
' Morvik.dll (the 64-bit one has a single convention). Each String goes as a NUL-terminated
' copy in the system's ANSI code page; a character the code page cannot hold throws
' ArgumentException instead of becoming "?". Morvik.dll goes beside the program.
' Results: 1 done or accepted, 0 refused. GetSmsOutcome writes the outcome of the oldest
' ended message not read yet into its ByRef arguments and returns 1, or returns 0 and
' writes nothing when none waits. GetSmsReceived and GetSmsReport write their texts into
' StringBuilder buffers: give each one's Capacity as its size (New StringBuilder(1024) and
' 1024); a negative result of GetSmsReceived is minus the bytes its text needs
' (text.EnsureCapacity(-result), then call again).
Imports System
Imports System.Runtime.InteropServices
Imports System.Text

Namespace Morvik

    ''' <summary>The codes of Sms.GetSmsError (one value for the whole process).</summary>
    Public Enum SmsError As Integer
        None = 0                 ' no error since the library was loaded
        FreedBeforeStart = 1     ' FreeSmsRes came before the library ever started
        WorkerStartFailed = 2    ' the worker thread failed to start
        BadPort = 3              ' OpenSms or GetSmsPortState got a port outside 0 to 31
        PortOpenFailed = 4       ' the serial port failed to open (missing or in use)
        SendFailed = 5           ' a piece was written but no OK came
        ModemNotAnswering = 6    ' no OK to AT in two tries (the port stays open)
        EncodingFailed = 7       ' a piece could not be encoded
    End Enum

    ''' <summary>How a message ended: the outcome of Sms.GetSmsOutcome.</summary>
    Public Enum SmsOutcome As Integer
        Sent = 1                 ' every piece was answered OK
        Refused = 2              ' the modem answered ERROR or +CMS/+CME ERROR (cause: its number, 0 for ERROR)
        NoAnswer = 3             ' no answer within the send bound (60 s), or the line took no output
        DeviceGone = 4           ' the device went away (an unplugged USB modem)
        NotEncodable = 5         ' a piece could not be encoded
        Dropped = 6              ' dropped unsent: CloseSms of its port, ClearSmsSendBuf, FreeSmsRes, unload
        CutOff = 7               ' written, but a close or the shutdown ended the wait: the modem may have sent it
    End Enum

    Public Module Sms
        Private Const Library As String = "Morvik.dll"

        ''' <summary>The most unread outcomes the library keeps; it drops older ones and counts them (GetSmsLostOutcomes).</summary>
        Public Const OutcomesKept As Integer = 1000

        <DllImport(Library, CallingConvention:=CallingConvention.StdCall)> Public Function OpenSms(ByVal port As Integer) As Integer
        End Function
        <DllImport(Library, CallingConvention:=CallingConvention.StdCall)> Public Function CloseSms(ByVal port As Integer) As Integer
        End Function
        <DllImport(Library, CallingConvention:=CallingConvention.StdCall)> Public Function GetSmsError() As Integer
        End Function
        <DllImport(Library, CallingConvention:=CallingConvention.StdCall)> Public Function GetSmsStatus(ByVal port As Integer) As Integer
        End Function
        <DllImport(Library, CallingConvention:=CallingConvention.StdCall, CharSet:=CharSet.Ansi, BestFitMapping:=False, ThrowOnUnmappableChar:=True)> Public Function SendSms(ByVal port As Integer, ByVal tag As Integer, <MarshalAs(UnmanagedType.LPStr)> ByVal phone As String, <MarshalAs(UnmanagedType.LPStr)> ByVal text As String) As Integer
        End Function
        <DllImport(Library, CallingConvention:=CallingConvention.StdCall)> Public Function SetSmsReadProc(ByVal proc As IntPtr, ByVal context As IntPtr) As Integer
        End Function
        <DllImport(Library, CallingConvention:=CallingConvention.StdCall)> Public Function SetSmsDevType(ByVal port As Integer, ByVal deviceType As Integer) As Integer
        End Function
        <DllImport(Library, CallingConvention:=CallingConvention.StdCall)> Public Function ClearSmsSendBuf(ByVal port As Integer) As Integer
        End Function
        <DllImport(Library, CallingConvention:=CallingConvention.StdCall)> Public Function ClearSmsRecvBuf(ByVal port As Integer) As Integer
        End Function
        <DllImport(Library, CallingConvention:=CallingConvention.StdCall)> Public Function CancelSmsSend(ByVal port As Integer) As Integer
        End Function
        <DllImport(Library, CallingConvention:=CallingConvention.StdCall)> Public Function SetSmsNationalMode(ByVal mode As Integer) As Integer
        End Function
        <DllImport(Library, CallingConvention:=CallingConvention.StdCall)> Public Function FreeSmsRes() As Integer
        End Function
        <DllImport(Library, CallingConvention:=CallingConvention.StdCall)> Public Function GetSmsOutcome(ByRef port As Integer, ByRef tag As Integer, ByRef outcome As Integer, ByRef sent As Integer, ByRef pieces As Integer, ByRef cause As Integer) As Integer
        End Function
        <DllImport(Library, CallingConvention:=CallingConvention.StdCall)> Public Function GetSmsPending(ByVal port As Integer) As Integer
        End Function
        <DllImport(Library, CallingConvention:=CallingConvention.StdCall)> Public Function GetSmsLostOutcomes() As Integer
        End Function
        <DllImport(Library, CallingConvention:=CallingConvention.StdCall, CharSet:=CharSet.Ansi, BestFitMapping:=False)> Public Function GetSmsReceived(ByRef port As Integer, <MarshalAs(UnmanagedType.LPStr)> ByVal sender As StringBuilder, ByVal senderSize As Integer, <MarshalAs(UnmanagedType.LPStr)> ByVal text As StringBuilder, ByVal textSize As Integer, <MarshalAs(UnmanagedType.LPStr)> ByVal sentAt As StringBuilder, ByVal sentAtSize As Integer) As Integer
        End Function
        <DllImport(Library, CallingConvention:=CallingConvention.StdCall, CharSet:=CharSet.Ansi, BestFitMapping:=False)> Public Function GetSmsReport(ByRef port As Integer, ByRef tag As Integer, ByRef piece As Integer, ByRef pieces As Integer, ByRef status As Integer, <MarshalAs(UnmanagedType.LPStr)> ByVal doneAt As StringBuilder, ByVal doneAtSize As Integer) As Integer
        End Function
        ' The modem's registration (+CREG <stat>), signal (+CSQ rssi, 99 unknown) and operator's
        ' name on an open port; holds the caller up to 10 s.
        <DllImport(Library, CallingConvention:=CallingConvention.StdCall, CharSet:=CharSet.Ansi, BestFitMapping:=False)> Public Function GetSmsPortState(ByVal port As Integer, ByRef registered As Integer, ByRef signal As Integer, <MarshalAs(UnmanagedType.LPStr)> ByVal network As StringBuilder, ByVal networkSize As Integer) As Integer
        End Function
    End Module

End Namespace
