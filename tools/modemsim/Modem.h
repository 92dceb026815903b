#pragma once

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "Behaviour.h"
#include "Reception.h"

class Record;
struct SubmitPdu;

// One simulated GSM modem in PDU mode: takes the bytes that its user writes, answers as
// 3GPP TS 27.007/27.005 modems do, and records what it receives. No I/O of its own: the
// bytes to send come out through TakeOutput, each with the delay it must wait.
class Modem {
public:
    struct Output {
        int delayMs;
        std::string bytes;
        int pduId = 0;  // not 0: these bytes end with the final answer to the PDU of that record "id"
        bool urgent = false;  // goes out now, ahead of answers that are still waiting for their time
    };
    // When unsolicited lines (indications, direct deliveries) go out.
    enum class Placement {
        Idle,    // between exchanges: held while a PDU is being entered, queued behind answers
        Now,     // at once, also in the middle of an exchange
        Prompt,  // right after the prompt of the next AT+CMGS
        Info,    // between the information lines and the final result of the next answer that has some
    };

    Modem(int com, Record& record, std::string serviceCentre);

    int Com() const { return com_; }
    void Receive(const char* data, size_t count);
    std::vector<Output> TakeOutput();

    void SetBehaviour(const Behaviour& behaviour);
    const Behaviour& CurrentBehaviour() const { return behaviour_; }
    void SetServiceCentre(const std::string& number);
    // What AT+CREG? (its <stat>), AT+CSQ (its rssi) and AT+COPS? (the operator's name,
    // none when empty) report.
    void SetNetwork(int registration, int signal, const std::string& name);
    // The answers to the next PDUs, one word each, before the behaviour applies again:
    // ok, late:<ms> (prompt at once, the answer after ms), cms:<n>, error, silent (a prompt,
    // then no answer), mute (neither), noprompt (no prompt, then OK). Replaces the script
    // before; no words empty it.
    bool SetScript(const std::vector<std::string>& words, std::string* error);
    // An unsolicited result line, such as +CMTI: "SM",3, sent now.
    void Say(const std::string& line);
    // True once after an AT+CMGS that is to stop the line's output ("stall cmgs").
    bool TakeStallRequest();
    // Back in command state with nothing typed, no text entry, no answer script and no
    // unsolicited line held: what one test left behind reaches no other. Settings, the
    // storage and the network stay.
    void Reset();

    Reception& Receiving() { return reception_; }
    void Deliver(const DeliveryRequest& request) { reception_.Deliver(request, serviceCentre_); }
    void SetPlacement(Placement placement);
    static bool ParsePlacement(const std::string& word, Placement& out);
    // A modem plugged in again keeps its SIM, and what is stored there.
    void KeepStorageOf(Modem& before) { reception_.Storage() = before.reception_.Storage(); }

private:
    enum class State { Command, Pdu };
    struct Scripted {
        enum class Kind { Ok, Late, Cms, Error, Silent, Mute, NoPrompt } kind;
        int value;
    };

    void CommandByte(char c);
    void PduByte(char c);
    void HandleLine(const std::string& line, bool overflow);
    void Dispatch(const std::string& line);
    void StartPdu(int announced);
    void FinishPdu();
    void CancelPdu();

    void Echo(char c);
    void Answer(const std::vector<std::string>& info, const std::string& result, int extraDelayMs = 0);
    void Prompt();
    std::string Decorations();
    void Unsolicited(const std::string& bytes);
    std::string TakeHeld();
    void Submitted(int reference, const SubmitPdu& sms);

    static constexpr size_t kMaxLine = 1024;
    static constexpr size_t kMaxPdu = 2048;

    const int com_;
    Record& record_;
    std::string serviceCentre_;
    int registration_ = 1;
    int signal_ = 20;
    std::string operatorName_ = "Morvik Mobile";
    Behaviour behaviour_;
    bool echo_ = true;
    State state_ = State::Command;
    std::string line_;
    bool lineOverflow_ = false;
    std::string pdu_;
    bool pduOverflow_ = false;
    int announced_ = 0;
    long long pduBegunUs_ = 0;  // when the PDU's first byte came (with the record's stamps)
    int reference_ = 0;
    std::minstd_rand random_;
    std::vector<Output> output_;
    std::deque<Scripted> script_;
    // The scripted answer of the PDU being entered: taken at its AT+CMGS, so that a PDU
    // cancelled with ESC uses up its answer too.
    bool scriptedPdu_ = false;
    Scripted current_{Scripted::Kind::Ok, 0};
    bool stallRequested_ = false;
    bool prompted_ = false;  // the PDU being taken was prompted for
    Reception reception_;
    Placement placement_ = Placement::Idle;
    std::vector<std::string> held_;  // unsolicited lines waiting for their moment
    bool commanding_ = false;        // a storage or indication command is being carried out
};
