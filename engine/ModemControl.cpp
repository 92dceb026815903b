// The engine's AT conversation with a modem: the opening of a port, the AT test, the wait
// for an answer and the sending of one queued piece.
#include <cstdio>

#include "encoding/PartEncoder.h"
#include "encoding/PduEncoder.h"
#include "engine/ATComm.h"
#include "engine/EngineLimits.h"
#include "serial/ModemPort.h"
#include "support/Platform.h"
#include "support/SettingsFile.h"
#include "support/TraceLog.h"

namespace {

constexpr uint32_t PollPauseMs = 100;
constexpr uint32_t DefaultPolls = 50;
constexpr int32_t Unlimited = -1;
constexpr int TerminatorCR = 0;
constexpr int TerminatorCtrlZ = 1;

char ParityLetter(int32_t parity)
{
    switch (parity) {
    case 1: return 'O';
    case 2: return 'E';
    default: return 'N';
    }
}

// The service-centre number: 13 characters from 9 after the start of "+CSCA:", which for
// the usual answer +CSCA: "+<number>",<type> are the first 13 digits of the number.
bool MessageCenter(const std::string& answer, std::string& number)
{
    const size_t at = answer.find("+CSCA:");
    if (at == std::string::npos) return false;
    const size_t from = at + 9;
    number = from < answer.size() ? answer.substr(from, 13) : std::string();
    return true;
}

}  // namespace

// Out of memory for the ModemPort: the slot stays empty and the port counts as not opened,
// 0 with LastError 4, as a serial port that cannot be opened.
int32_t ATComm::OpenPort(int32_t port)
{
    TraceLog& log = TraceLog::Instance();
    PortSlot& slot = PortTable[port];
    LockHolder hold(slot.Exchange);

    ModemPort* modem = slot.Port.load();
    if (modem == nullptr) {
        try {
            modem = new ModemPort;
        } catch (...) {
            LastError.store(4);
            return 0;
        }
        slot.Port.store(modem);
    }

    const char* settings = SettingsPath.c_str();
    const int32_t baud = SettingsFile::ReadInt("Port", "baud", 9600, settings);
    const int32_t parity = SettingsFile::ReadInt("Port", "parity", 0, settings);
    const int32_t dataBits = SettingsFile::ReadInt("Port", "databit", 8, settings);
    const int32_t stopBits = SettingsFile::ReadInt("Port", "stopbit", 1, settings);
    if (!modem->Open(port, baud, ParityLetter(parity), dataBits, stopBits)) {
        CloseSlotLocked(port);
        LastError.store(4);
        return 0;
    }

    if (!TestAT(port)) {
        log.Print("Test AT Cmd Fail");
        LastError.store(6);
        return 1;
    }

    std::string answer;
    for (const char* command : {"ATE0", "AT+CGMI", "AT+CGMM", "AT+CSCA?"}) {
        modem->WriteCommand(command, TerminatorCR);
        ResponseWait(port, answer, 0);
    }
    std::string number;
    if (MessageCenter(answer, number)) log.Print("Message Center = %s ", number.c_str());
    for (const char* command : {"AT+CMGF=0", "AT+CSCS=\"GSM\"", "AT+CSMP=17,167,0,8"}) {
        modem->WriteCommand(command, TerminatorCR);
        ResponseWait(port, answer, 0);
    }
    log.Print("Open Port %d Success ", port);
    return 1;
}

// The caller holds the port's exchange lock.
bool ATComm::TestAT(int32_t port)
{
    ModemPort* modem = PortTable[port].Port.load();
    std::string answer;
    for (int attempt = 0; attempt < 2; ++attempt) {
        modem->WriteCommand("AT", TerminatorCR);
        if (ResponseWait(port, answer, 0)) return true;
    }
    return false;
}

// Takes one answer line per poll until a line holds "OK" (true) or "ERROR", or the poll limit
// runs out: 0 allows 50 polls, -1 any number, n 10 * n polls. The caller holds the port's
// exchange lock. The wait also ends, false, on the engine's shutdown, on a close request for
// the port, and when nothing is queued and the driver knows its device is gone: no answer can
// come any more.
bool ATComm::ResponseWait(int32_t port, std::string& answer, int32_t pollLimit)
{
    const uint32_t allowed = pollLimit == 0 ? DefaultPolls : static_cast<uint32_t>(pollLimit) * 10u;
    PortSlot& slot = PortTable[port];
    std::string text;
    bool result = false;
    uint32_t polls = 0;
    for (;;) {
        ModemPort* modem = slot.Port.load();
        if (ShuttingDown.load() != 0 || modem == nullptr || slot.Closing.load() != 0) break;
        const std::string line = modem->TakeLine();
        if (!line.empty()) {
            text += line;
            text += " | ";
            if (line.find("OK") != std::string::npos) {
                result = true;
                break;
            }
            if (line.find("ERROR") != std::string::npos) break;
        } else if (modem->DeviceGone()) {
            break;
        }
        ++polls;
        if (pollLimit != Unlimited && polls >= allowed) break;
        Platform::SleepMs(PollPauseMs);
    }
    if (!text.empty()) TraceLog::Instance().Print("READ: %s", text.c_str());
    answer.swap(text);
    return result;
}

bool ATComm::SendOneItem()
{
    SendItem item;
    {
        LockHolder hold(EngineLock);
        if (SendQueue.empty()) return false;
        item = std::move(SendQueue.front());
        SendQueue.pop_front();
    }
    if (ShuttingDown.load() != 0 || item.Phone.empty() || item.Piece.empty() || !ValidPort(item.Port) ||
        !IsPortOpen(item.Port)) {
        return false;
    }

    PortSlot& slot = PortTable[item.Port];
    LockHolder hold(slot.Exchange);
    ModemPort* modem = slot.Port.load();
    // A port closed, or being closed, while this waited for it: its pieces go silently.
    if (modem == nullptr || slot.Closing.load() != 0) return false;

    TraceLog& log = TraceLog::Instance();
    std::string pdu;
    if (!EncodePart(item.Phone.c_str(), item.Piece.c_str(), item.Coding, NationalMode.load(), pdu) || pdu.empty()) {
        log.Print("EncodeSMS port:%d phone:%s msg:%s FAIL!", item.Port, item.Phone.c_str(), item.Piece.c_str());
        LastError.store(7);
        return false;
    }
    char command[32];
    std::snprintf(command, sizeof command, "AT+CMGS=%03d", CmgsLength(pdu));
    modem->WriteCommand(command, TerminatorCR);
    modem->WriteCommand(pdu.c_str(), TerminatorCtrlZ);

    std::string answer;
    if (ResponseWait(item.Port, answer, SendWaitSeconds)) {
        log.Print("Send Msg %s [%s] Success", item.Phone.c_str(), item.Piece.c_str());
        return true;
    }
    LastError.store(5);
    log.Print("Send Msg %s [%s] Fail", item.Phone.c_str(), item.Piece.c_str());
    return false;
}
