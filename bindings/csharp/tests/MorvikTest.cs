// The C# declarations against the real library and the simulated modem. Runs in a folder
// that holds the library and its Morvik.ini (COM1 the simulated modem, COM2 a device that
// cannot open); the simulator's record is MORVIK_SIM_RECORD. With the argument "receiving"
// it checks instead that the message run-tests.sh stored on the modem comes through
// GetSmsReceived ([Receive] Enabled=1 in the settings). Prints "N passed, N failed".
using System;
using System.Collections.Generic;
using System.IO;
using System.Text;
using System.Text.RegularExpressions;
using System.Threading;
using Morvik;

static class MorvikTest
{
    static int passed, failed;

    static void Expect<T>(T expected, T actual, string what)
    {
        if (EqualityComparer<T>.Default.Equals(expected, actual)) { ++passed; return; }
        ++failed;
        Console.WriteLine("FAIL {0}: expected {1}, got {2}", what, expected, actual);
    }

    // The "sms" lines of the record past a byte offset, each as (number, text).
    static List<string[]> Messages(string record, long start)
    {
        var found = new List<string[]>();
        byte[] all = File.ReadAllBytes(record);
        string tail = Encoding.UTF8.GetString(all, (int)start, all.Length - (int)start);
        foreach (string line in tail.Split('\n')) {
            if (!line.Contains("\"type\":\"sms\"")) continue;
            string number = Regex.Match(line, "\"number\":\"([^\"]*)\"").Groups[1].Value;
            string text = Regex.Match(line, "\"text\":\"([^\"]*)\"").Groups[1].Value;
            string toa = Regex.Match(line, "\"toa\":\"([^\"]*)\"").Groups[1].Value;
            found.Add(new[] { number, text, toa });
        }
        return found;
    }

    static List<string[]> WaitForMessages(string record, long start, int count)
    {
        DateTime deadline = DateTime.UtcNow.AddSeconds(30);
        List<string[]> found;
        while ((found = Messages(record, start)).Count < count && DateTime.UtcNow < deadline) Thread.Sleep(50);
        return found;
    }

    static string OutcomeNow()
    {
        int port, tag, outcome, sent, pieces, cause;
        return Sms.GetSmsOutcome(out port, out tag, out outcome, out sent, out pieces, out cause) == 0 ? "none" : "outcome for tag " + tag;
    }

    // The next outcome as "port tag outcome sent/pieces cause", or "none" after 30 s.
    static string WaitForOutcome()
    {
        DateTime deadline = DateTime.UtcNow.AddSeconds(30);
        int port, tag, outcome, sent, pieces, cause;
        while (Sms.GetSmsOutcome(out port, out tag, out outcome, out sent, out pieces, out cause) == 0) {
            if (DateTime.UtcNow > deadline) return "none";
            Thread.Sleep(50);
        }
        return string.Format("{0} {1} {2} {3}/{4} {5}", port, tag, (SmsOutcome)outcome, sent, pieces, cause);
    }

    const string StoredText = "Stored for C#: Grüße";

    static void ReceivingTest()
    {
        Expect(1, Sms.OpenSms(0), "OpenSms(0), receiving on");
        int port;
        var sender = new StringBuilder(64);
        var small = new StringBuilder(4);
        var sentAt = new StringBuilder(32);
        DateTime deadline = DateTime.UtcNow.AddSeconds(30);
        int got;
        while ((got = Sms.GetSmsReceived(out port, sender, sender.Capacity, small, small.Capacity, sentAt, sentAt.Capacity)) == 0 && DateTime.UtcNow < deadline)
            Thread.Sleep(50);
        Expect(-(Encoding.UTF8.GetByteCount(StoredText) + 1), got, "GetSmsReceived, a text buffer too small");
        var text = new StringBuilder(-got);
        Expect(1, Sms.GetSmsReceived(out port, sender, sender.Capacity, text, text.Capacity, sentAt, sentAt.Capacity), "GetSmsReceived");
        Expect(0, port, "its port");
        Expect("+4915123456789", sender.ToString(), "its sender");
        Expect(StoredText, text.ToString(), "its text");
        Expect("2026-01-02T03:04:05+01:00", sentAt.ToString(), "its time stamp");
        Expect(0, Sms.GetSmsReceived(out port, null, 0, null, 0, null, 0), "GetSmsReceived once it was taken");
        Expect(1, Sms.FreeSmsRes(), "FreeSmsRes");
    }

    static int Main(string[] args)
    {
        if (args.Length > 0 && args[0] == "receiving") {
            ReceivingTest();
            Console.WriteLine("{0} passed, {1} failed", passed, failed);
            return failed == 0 ? 0 : 1;
        }
        string record = Environment.GetEnvironmentVariable("MORVIK_SIM_RECORD");
        long start = new FileInfo(record).Length;

        string text = "Grüße aus C#: this text is longer than seventy bytes and leaves as two SMS.";
        Expect(1, Sms.OpenSms(0), "OpenSms(0)");
        Expect("none", OutcomeNow(), "GetSmsOutcome before any message");
        Expect(1, Sms.SendSms(0, 7, "+4915551234567", text), "SendSms");
        Expect(2, Sms.GetSmsPending(0), "GetSmsPending(0) after SendSms");
        List<string[]> pieces = WaitForMessages(record, start, 2);
        Expect(2, pieces.Count, "pieces received");
        if (pieces.Count == 2) {
            Expect("+4915551234567", pieces[0][0], "number");
            Expect(text, pieces[0][1] + pieces[1][1], "the text, in its pieces");
        }
        Expect((int)SmsError.None, Sms.GetSmsError(), "GetSmsError after sending");
        Expect("0 7 Sent 2/2 0", WaitForOutcome(), "the message's outcome");
        Expect(0, Sms.GetSmsPending(0), "GetSmsPending(0) after the outcome");
        Expect(0, Sms.GetSmsPending(-1), "GetSmsPending(-1) after the outcome");
        Expect(-1, Sms.GetSmsPending(32), "GetSmsPending(32)");
        Expect(0, Sms.GetSmsLostOutcomes(), "GetSmsLostOutcomes");
        Expect("none", OutcomeNow(), "GetSmsOutcome once the outcome was read");

        // Receiving is off (no [Receive] section): nothing comes, and nothing is written.
        int receivedPort = -1, reportPort = -1, tag, piece, reportPieces, status;
        var sender = new StringBuilder(64);
        var received = new StringBuilder(1024);
        var sentAt = new StringBuilder(32);
        Expect(0, Sms.GetSmsReceived(out receivedPort, sender, sender.Capacity, received, received.Capacity, sentAt, sentAt.Capacity), "GetSmsReceived, receiving off");
        Expect(0, Sms.GetSmsReceived(out receivedPort, null, 0, null, 0, null, 0), "GetSmsReceived without buffers");
        Expect(0, Sms.GetSmsReport(out reportPort, out tag, out piece, out reportPieces, out status, sentAt, sentAt.Capacity), "GetSmsReport, receiving off");

        // The simulated modem's network state, as it reports it by default.
        int registered = -1, signal = -1;
        var network = new StringBuilder(64);
        Expect(1, Sms.GetSmsPortState(0, out registered, out signal, network, network.Capacity), "GetSmsPortState(0)");
        Expect("1 20 Morvik Mobile", registered + " " + signal + " " + network, "the modem's registration, signal and operator");
        var small = new StringBuilder(7);
        Expect(1, Sms.GetSmsPortState(0, out registered, out signal, small, small.Capacity), "GetSmsPortState, a small buffer");
        Expect("Morvik", small.ToString(), "the operator cut to the buffer");
        Expect(0, Sms.GetSmsPortState(1, out registered, out signal, null, 0), "GetSmsPortState(1), a port not open");

        Expect(1, Sms.SetSmsNationalMode(0), "SetSmsNationalMode(0)");
        Expect(1, Sms.SendSms(0, 0, "0301234567", "Hi"), "SendSms, national");
        pieces = WaitForMessages(record, start, 3);
        Expect("A1", pieces.Count == 3 ? pieces[2][2] : "none", "national type of address");
        Expect(1, Sms.SetSmsNationalMode(1), "SetSmsNationalMode(1)");

        Expect(0, Sms.SendSms(0, 0, null, "Hi"), "SendSms without a phone");
        Expect(0, Sms.OpenSms(32), "OpenSms(32)");
        Expect((int)SmsError.BadPort, Sms.GetSmsError(), "code after OpenSms(32)");
        Expect(0, Sms.OpenSms(1), "OpenSms(1), a device that does not open");
        Expect((int)SmsError.PortOpenFailed, Sms.GetSmsError(), "code after OpenSms(1)");
        Expect(-2, Sms.GetSmsStatus(0), "GetSmsStatus");
        Expect(1, Sms.SetSmsReadProc(IntPtr.Zero, IntPtr.Zero), "SetSmsReadProc");
        Expect(1, Sms.SetSmsDevType(0, 1), "SetSmsDevType");
        Expect(1, Sms.ClearSmsRecvBuf(0), "ClearSmsRecvBuf");
        Expect(1, Sms.CancelSmsSend(0), "CancelSmsSend");
        Expect(1, Sms.ClearSmsSendBuf(0), "ClearSmsSendBuf");
        Expect(1, Sms.CloseSms(0), "CloseSms");
        Expect(1, Sms.FreeSmsRes(), "FreeSmsRes");
        Expect(0, Sms.SendSms(0, 0, "+4915551234567", "Hi"), "SendSms after FreeSmsRes");

        Console.WriteLine("{0} passed, {1} failed", passed, failed);
        return failed == 0 ? 0 : 1;
    }
}
