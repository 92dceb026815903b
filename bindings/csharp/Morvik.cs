// Morvik for C#: P/Invoke declarations of the library's functions. Add this file to the
// host's project; Morvik.Sms.OpenSms(0) and so on call Morvik.dll on Windows (beside the
// program, 32-bit __stdcall or 64-bit) and libmorvik.so.1 on Linux (beside the program or
// installed), with no configuration file. Texts go as ANSI strings: the system's ANSI code
// page on Windows (a character it cannot hold throws ArgumentException instead of becoming
// "?"), UTF-8 on Linux. Results: 1 done or accepted, 0 refused. GetSmsOutcome gives the
// outcome of the oldest ended message not read yet through its out parameters and returns
// 1, or returns 0 when none waits (the out values then mean nothing). GetSmsReceived and
// GetSmsReport write their texts into StringBuilder buffers: give each one's Capacity as its
// size (new StringBuilder(1024) and 1024); a negative result of GetSmsReceived is minus the
// bytes its text needs (text.EnsureCapacity(-result), then call again).
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Morvik
{
    /// <summary>The codes of Sms.GetSmsError (one value for the whole process).</summary>
    public enum SmsError
    {
        None = 0,                // no error since the library was loaded
        FreedBeforeStart = 1,    // FreeSmsRes came before the library ever started
        WorkerStartFailed = 2,   // the worker thread failed to start
        BadPort = 3,             // OpenSms or GetSmsPortState got a port outside 0 to 31
        PortOpenFailed = 4,      // the serial port failed to open (missing or in use)
        SendFailed = 5,          // a piece was written but no OK came
        ModemNotAnswering = 6,   // no OK to AT in two tries (the port stays open)
        EncodingFailed = 7,      // a piece could not be encoded
    }

    /// <summary>How a message ended: the outcome of Sms.GetSmsOutcome.</summary>
    public enum SmsOutcome
    {
        Sent = 1,                // every piece was answered OK
        Refused = 2,             // the modem answered ERROR or +CMS/+CME ERROR (cause: its number, 0 for ERROR)
        NoAnswer = 3,            // no answer within the send bound (60 s), or the line took no output
        DeviceGone = 4,          // the device went away (an unplugged USB modem)
        NotEncodable = 5,        // a piece could not be encoded
        Dropped = 6,             // dropped unsent: CloseSms of its port, ClearSmsSendBuf, FreeSmsRes, unload
        CutOff = 7,              // written, but a close or the shutdown ended the wait: the modem may have sent it
    }

    public static class Sms
    {
        /// <summary>The most unread outcomes the library keeps; it drops older ones and counts them (GetSmsLostOutcomes).</summary>
        public const int OutcomesKept = 1000;

        static readonly bool Windows = Environment.OSVersion.Platform == PlatformID.Win32NT;

        public static int OpenSms(int port) { return Windows ? Win.OpenSms(port) : Posix.OpenSms(port); }
        public static int CloseSms(int port) { return Windows ? Win.CloseSms(port) : Posix.CloseSms(port); }
        public static int GetSmsError() { return Windows ? Win.GetSmsError() : Posix.GetSmsError(); }
        public static int GetSmsStatus(int port) { return Windows ? Win.GetSmsStatus(port) : Posix.GetSmsStatus(port); }
        public static int SendSms(int port, int tag, string phone, string text) { return Windows ? Win.SendSms(port, tag, phone, text) : Posix.SendSms(port, tag, phone, text); }
        public static int SetSmsReadProc(IntPtr proc, IntPtr context) { return Windows ? Win.SetSmsReadProc(proc, context) : Posix.SetSmsReadProc(proc, context); }
        public static int SetSmsDevType(int port, int deviceType) { return Windows ? Win.SetSmsDevType(port, deviceType) : Posix.SetSmsDevType(port, deviceType); }
        public static int ClearSmsSendBuf(int port) { return Windows ? Win.ClearSmsSendBuf(port) : Posix.ClearSmsSendBuf(port); }
        public static int ClearSmsRecvBuf(int port) { return Windows ? Win.ClearSmsRecvBuf(port) : Posix.ClearSmsRecvBuf(port); }
        public static int CancelSmsSend(int port) { return Windows ? Win.CancelSmsSend(port) : Posix.CancelSmsSend(port); }
        public static int SetSmsNationalMode(int mode) { return Windows ? Win.SetSmsNationalMode(mode) : Posix.SetSmsNationalMode(mode); }
        public static int FreeSmsRes() { return Windows ? Win.FreeSmsRes() : Posix.FreeSmsRes(); }
        public static int GetSmsOutcome(out int port, out int tag, out int outcome, out int sent, out int pieces, out int cause) { return Windows ? Win.GetSmsOutcome(out port, out tag, out outcome, out sent, out pieces, out cause) : Posix.GetSmsOutcome(out port, out tag, out outcome, out sent, out pieces, out cause); }
        public static int GetSmsPending(int port) { return Windows ? Win.GetSmsPending(port) : Posix.GetSmsPending(port); }
        public static int GetSmsLostOutcomes() { return Windows ? Win.GetSmsLostOutcomes() : Posix.GetSmsLostOutcomes(); }
        public static int GetSmsReceived(out int port, StringBuilder sender, int senderSize, StringBuilder text, int textSize, StringBuilder sentAt, int sentAtSize) { return Windows ? Win.GetSmsReceived(out port, sender, senderSize, text, textSize, sentAt, sentAtSize) : Posix.GetSmsReceived(out port, sender, senderSize, text, textSize, sentAt, sentAtSize); }
        public static int GetSmsReport(out int port, out int tag, out int piece, out int pieces, out int status, StringBuilder doneAt, int doneAtSize) { return Windows ? Win.GetSmsReport(out port, out tag, out piece, out pieces, out status, doneAt, doneAtSize) : Posix.GetSmsReport(out port, out tag, out piece, out pieces, out status, doneAt, doneAtSize); }
        // The modem's registration (+CREG <stat>), signal (+CSQ rssi, 99 unknown) and operator's
        // name on an open port; holds the caller up to 10 s.
        public static int GetSmsPortState(int port, out int registered, out int signal, StringBuilder network, int networkSize) { return Windows ? Win.GetSmsPortState(port, out registered, out signal, network, networkSize) : Posix.GetSmsPortState(port, out registered, out signal, network, networkSize); }

        // The same declarations twice: a DllImport names one file, and the runtimes differ in
        // how they map names (Mono's dllmap, .NET's resolver), so each platform gets its own.
        static class Win
        {
            const string Library = "Morvik.dll";
            const CallingConvention Call = CallingConvention.StdCall;
            [DllImport(Library, CallingConvention = Call)] public static extern int OpenSms(int port);
            [DllImport(Library, CallingConvention = Call)] public static extern int CloseSms(int port);
            [DllImport(Library, CallingConvention = Call)] public static extern int GetSmsError();
            [DllImport(Library, CallingConvention = Call)] public static extern int GetSmsStatus(int port);
            [DllImport(Library, CallingConvention = Call, CharSet = CharSet.Ansi, BestFitMapping = false, ThrowOnUnmappableChar = true)]
            public static extern int SendSms(int port, int tag, [MarshalAs(UnmanagedType.LPStr)] string phone, [MarshalAs(UnmanagedType.LPStr)] string text);
            [DllImport(Library, CallingConvention = Call)] public static extern int SetSmsReadProc(IntPtr proc, IntPtr context);
            [DllImport(Library, CallingConvention = Call)] public static extern int SetSmsDevType(int port, int deviceType);
            [DllImport(Library, CallingConvention = Call)] public static extern int ClearSmsSendBuf(int port);
            [DllImport(Library, CallingConvention = Call)] public static extern int ClearSmsRecvBuf(int port);
            [DllImport(Library, CallingConvention = Call)] public static extern int CancelSmsSend(int port);
            [DllImport(Library, CallingConvention = Call)] public static extern int SetSmsNationalMode(int mode);
            [DllImport(Library, CallingConvention = Call)] public static extern int FreeSmsRes();
            [DllImport(Library, CallingConvention = Call)] public static extern int GetSmsOutcome(out int port, out int tag, out int outcome, out int sent, out int pieces, out int cause);
            [DllImport(Library, CallingConvention = Call)] public static extern int GetSmsPending(int port);
            [DllImport(Library, CallingConvention = Call)] public static extern int GetSmsLostOutcomes();
            [DllImport(Library, CallingConvention = Call, CharSet = CharSet.Ansi, BestFitMapping = false)]
            public static extern int GetSmsReceived(out int port, [MarshalAs(UnmanagedType.LPStr)] StringBuilder sender, int senderSize, [MarshalAs(UnmanagedType.LPStr)] StringBuilder text, int textSize, [MarshalAs(UnmanagedType.LPStr)] StringBuilder sentAt, int sentAtSize);
            [DllImport(Library, CallingConvention = Call, CharSet = CharSet.Ansi, BestFitMapping = false)]
            public static extern int GetSmsReport(out int port, out int tag, out int piece, out int pieces, out int status, [MarshalAs(UnmanagedType.LPStr)] StringBuilder doneAt, int doneAtSize);
            [DllImport(Library, CallingConvention = Call, CharSet = CharSet.Ansi, BestFitMapping = false)]
            public static extern int GetSmsPortState(int port, out int registered, out int signal, [MarshalAs(UnmanagedType.LPStr)] StringBuilder network, int networkSize);
        }

        static class Posix
        {
            const string Library = "libmorvik.so.1";
            const CallingConvention Call = CallingConvention.Cdecl;
            [DllImport(Library, CallingConvention = Call)] public static extern int OpenSms(int port);
            [DllImport(Library, CallingConvention = Call)] public static extern int CloseSms(int port);
            [DllImport(Library, CallingConvention = Call)] public static extern int GetSmsError();
            [DllImport(Library, CallingConvention = Call)] public static extern int GetSmsStatus(int port);
            [DllImport(Library, CallingConvention = Call, CharSet = CharSet.Ansi)]
            public static extern int SendSms(int port, int tag, [MarshalAs(UnmanagedType.LPStr)] string phone, [MarshalAs(UnmanagedType.LPStr)] string text);
            [DllImport(Library, CallingConvention = Call)] public static extern int SetSmsReadProc(IntPtr proc, IntPtr context);
            [DllImport(Library, CallingConvention = Call)] public static extern int SetSmsDevType(int port, int deviceType);
            [DllImport(Library, CallingConvention = Call)] public static extern int ClearSmsSendBuf(int port);
            [DllImport(Library, CallingConvention = Call)] public static extern int ClearSmsRecvBuf(int port);
            [DllImport(Library, CallingConvention = Call)] public static extern int CancelSmsSend(int port);
            [DllImport(Library, CallingConvention = Call)] public static extern int SetSmsNationalMode(int mode);
            [DllImport(Library, CallingConvention = Call)] public static extern int FreeSmsRes();
            [DllImport(Library, CallingConvention = Call)] public static extern int GetSmsOutcome(out int port, out int tag, out int outcome, out int sent, out int pieces, out int cause);
            [DllImport(Library, CallingConvention = Call)] public static extern int GetSmsPending(int port);
            [DllImport(Library, CallingConvention = Call)] public static extern int GetSmsLostOutcomes();
            [DllImport(Library, CallingConvention = Call, CharSet = CharSet.Ansi)]
            public static extern int GetSmsReceived(out int port, [MarshalAs(UnmanagedType.LPStr)] StringBuilder sender, int senderSize, [MarshalAs(UnmanagedType.LPStr)] StringBuilder text, int textSize, [MarshalAs(UnmanagedType.LPStr)] StringBuilder sentAt, int sentAtSize);
            [DllImport(Library, CallingConvention = Call, CharSet = CharSet.Ansi)]
            public static extern int GetSmsReport(out int port, out int tag, out int piece, out int pieces, out int status, [MarshalAs(UnmanagedType.LPStr)] StringBuilder doneAt, int doneAtSize);
            [DllImport(Library, CallingConvention = Call, CharSet = CharSet.Ansi)]
            public static extern int GetSmsPortState(int port, out int registered, out int signal, [MarshalAs(UnmanagedType.LPStr)] StringBuilder network, int networkSize);
        }
    }
}
