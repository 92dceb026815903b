/*
 * Turns the bytes a host writes into a modem's answers, each queued in output_ with its delay
 * until TakeOutput() collects it. Receive() sorts bytes by state_: in command state they build a
 * line for Dispatch(), and AT+CMGS switches to PDU state, where they build pdu_ until Ctrl-Z or
 * ESC switches back. Commands that Dispatch() does not know go on to reception_, which sends
 * unsolicited lines back through Unsolicited(). placement_ decides whether those are queued at
 * once or wait in held_. A script entry overrides behaviour_ for the prompt and answer of one PDU.
 */
#include "Modem.h"

#include <cctype>
#include <cstdlib>

#include "JsonLine.h"
#include "PduDecoder.h"
#include "Record.h"

namespace {

constexpr char kCtrlZ = 26;
constexpr char kEsc = 27;
constexpr char kBackspace = 8;

// Every PDU of the simulator's run has its own "id" in the record, on every modem and
// across replugs, so that its "answered" line names it.
int g_lastPduId = 0;

std::string Upper(const std::string& s) {
    std::string u = s;
    // toupper is undefined for a negative char, so a byte above 0x7F must pass through unsigned
    // char.
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

bool AllDigits(const std::string& s, size_t from) {
    if (from >= s.size()) return false;
    for (size_t i = from; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// The text between the first pair of double quotes, or the whole argument.
std::string Unquote(const std::string& arg) {
    // Without quotes the text ends at the first comma: +1555,145 gives +1555. With only an opening
    // quote, everything after it is taken.
    size_t open = arg.find('"');
    if (open == std::string::npos) return arg.substr(0, arg.find(','));
    size_t close = arg.find('"', open + 1);
    return arg.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

}  // namespace

// The seed depends on the COM number alone (COM2 gives 15839), so the same exchanges bring the
// same garbage again. The callback keeps this, so a Modem must stay at its address, and reception_
// must not call it while being constructed: placement_ and held_ are declared later.
Modem::Modem(int com, Record& record, std::string serviceCentre)
    : com_(com), record_(record), serviceCentre_(std::move(serviceCentre)),
      random_(static_cast<unsigned>(com) * 7919u + 1u),
      reception_(com, record, [this](const std::string& bytes) { Unsolicited(bytes); }) {}

bool Modem::ParsePlacement(const std::string& word, Placement& out) {
    if (word == "idle") out = Placement::Idle;
    else if (word == "now") out = Placement::Now;
    else if (word == "prompt") out = Placement::Prompt;
    else if (word == "info") out = Placement::Info;
    else return false;
    return true;
}

void Modem::SetPlacement(Placement placement) {
    placement_ = placement;
    // Lines already waiting follow the new placement: Now sends them ahead of pending answers,
    // Idle queues them unless a PDU is being entered, in which case FinishPdu() or CancelPdu()
    // lets them go. Prompt and Info leave them held for their moment.
    if (held_.empty()) return;
    if (placement == Placement::Now) output_.push_back({0, TakeHeld(), 0, true});
    else if (placement == Placement::Idle && state_ != State::Pdu) output_.push_back({0, TakeHeld()});
}

void Modem::Unsolicited(const std::string& bytes) {
    // A silent modem drops the line for good instead of holding it. In Idle, commanding_ holds
    // back what a command sets off, so that it cannot get ahead of that command's own answer.
    if (behaviour_.silent) return;
    if (placement_ == Placement::Now) output_.push_back({0, bytes, 0, true});
    else if (placement_ == Placement::Idle && state_ != State::Pdu && !commanding_) output_.push_back({0, bytes});
    else held_.push_back(bytes);
}

std::string Modem::TakeHeld() {
    std::string out;
    for (const std::string& bytes : held_) out += bytes;
    held_.clear();
    return out;
}

void Modem::Submitted(int reference, const SubmitPdu& sms) { reception_.Submitted(reference, sms, serviceCentre_); }

std::vector<Modem::Output> Modem::TakeOutput() {
    std::vector<Output> out;
    // The swap empties output_, so each piece is handed out once; waiting out delayMs is left to
    // the caller.
    out.swap(output_);
    return out;
}

void Modem::SetBehaviour(const Behaviour& behaviour) {
    behaviour_ = behaviour;
    behaviour_.hangup = false;
}

void Modem::SetServiceCentre(const std::string& number) { serviceCentre_ = number; }

void Modem::SetNetwork(int registration, int signal, const std::string& name) {
    registration_ = registration;
    signal_ = signal;
    operatorName_ = name;
}

bool Modem::SetScript(const std::vector<std::string>& words, std::string* error) {
    // Built aside and swapped in only when every word has parsed, so a bad word leaves the script
    // before in force. An answer that StartPdu() has already taken into current_ is not touched
    // either way.
    std::deque<Scripted> script;
    for (const std::string& word : words) {
        const size_t colon = word.find(':');
        const std::string name = word.substr(0, colon);
        int value = 0;
        if (colon != std::string::npos) {
            const std::string number = word.substr(colon + 1);
            if (number.empty() || !AllDigits(number, 0) || number.size() > 7) {
                *error = "bad number in " + word;
                return false;
            }
            value = std::atoi(number.c_str());
        }
        const bool needsValue = name == "late" || name == "cms";
        // The colon must be there exactly when the word needs a value: late:500 passes, late and
        // ok:1 do not.
        if (needsValue != (colon != std::string::npos)) {
            *error = needsValue ? word + " needs :<number>" : word + " takes no number";
            return false;
        }
        using K = Scripted::Kind;
        K kind;
        if (name == "ok") kind = K::Ok;
        else if (name == "late") kind = K::Late;
        else if (name == "cms") kind = K::Cms;
        else if (name == "error") kind = K::Error;
        else if (name == "silent") kind = K::Silent;
        else if (name == "mute") kind = K::Mute;
        else if (name == "noprompt") kind = K::NoPrompt;
        else {
            *error = "unknown answer: " + word;
            return false;
        }
        script.push_back({kind, value});
    }
    script_.swap(script);
    return true;
}

void Modem::Say(const std::string& line) { output_.push_back({0, "\r\n" + line + "\r\n"}); }

bool Modem::TakeStallRequest() {
    const bool requested = stallRequested_;
    stallRequested_ = false;
    return requested;
}

// Echo, behaviour, placement and the last message reference survive. Only what is still in output_
// is dropped here; what TakeOutput() has handed out is the caller's to discard.
void Modem::Reset() {
    state_ = State::Command;
    line_.clear();
    lineOverflow_ = false;
    pdu_.clear();
    pduOverflow_ = false;
    scriptedPdu_ = false;
    script_.clear();
    stallRequested_ = false;
    held_.clear();
    output_.clear();
}

void Modem::Receive(const char* data, size_t count) {
    // The state is looked at for each byte because one write can hold both a command and its PDU:
    // the CR of AT+CMGS=17 switches to PDU state, and the next byte already belongs to the PDU.
    for (size_t i = 0; i < count; ++i) {
        if (state_ == State::Pdu) PduByte(data[i]);
        else CommandByte(data[i]);
    }
}

void Modem::CommandByte(char c) {
    // CR alone ends a line; a host that sends CR LF would otherwise start its next command with a
    // stray LF.
    if (c == '\n') {
        Echo(c);
        return;
    }
    if (c == kCtrlZ || c == kEsc) {
        // Ends nothing in command state: whatever was typed is thrown away.
        line_.clear();
        lineOverflow_ = false;
        return;
    }
    Echo(c);
    if (c == kBackspace) {
        if (!line_.empty()) line_.pop_back();
        return;
    }
    if (c != '\r') {
        // From the 1025th character on the rest is lost, and the flag makes HandleLine() refuse
        // the line rather than run its beginning.
        if (line_.size() < kMaxLine) line_ += c;
        else lineOverflow_ = true;
        return;
    }
    std::string line;
    line.swap(line_);
    bool overflow = lineOverflow_;
    lineOverflow_ = false;
    HandleLine(line, overflow);
}

void Modem::HandleLine(const std::string& line, bool overflow) {
    if (line.empty()) return;  // modems ignore empty lines
    JsonLine entry;
    entry.Add("com", com_).Add("type", "command").Add("text", line);
    if (overflow) entry.Add("overflow", true);
    record_.Add(entry.Text());
    if (overflow) {
        Answer({}, "ERROR");
        return;
    }
    Dispatch(line);
}

void Modem::Dispatch(const std::string& line) {
    const std::string up = Upper(line);
    if (up.compare(0, 2, "AT") != 0) {
        Answer({}, "ERROR");
        return;
    }
    // cmd is upper case for matching, arg keeps the case as typed; both have lost the leading AT,
    // so an offset into one fits the other.
    const std::string cmd = up.substr(2);
    const std::string arg = line.size() > 2 ? line.substr(2) : std::string();

    // Comes before the errorAll check: even a modem that refuses every command must enter PDU
    // state, or the PDU sent anyway would be read as a command.
    if (cmd.compare(0, 6, "+CMGS=") == 0 && cmd != "+CMGS=?") {
        // At most six digits, so atoi stays within int; a missing number is refused as well.
        if (!AllDigits(cmd, 6) || cmd.size() > 6 + 6) {
            Answer({}, "ERROR");
            return;
        }
        if (behaviour_.stallCmgs) stallRequested_ = true;
        StartPdu(std::atoi(cmd.c_str() + 6));
        return;
    }
    if (behaviour_.errorAll) {
        Answer({}, "ERROR");
        return;
    }

    const auto ok = [this](std::vector<std::string> info = {}) { Answer(info, "OK"); };
    if (cmd.empty() || cmd == "Z" || cmd == "Z0" || cmd == "&F" || cmd == "&F0") {
        if (!cmd.empty()) echo_ = true;
        ok();
    } else if (cmd == "E0" || cmd == "E") {
        echo_ = false;
        ok();
    } else if (cmd == "E1") {
        echo_ = true;
        ok();
    } else if (cmd == "V1" || cmd == "Q0" || cmd == "&C1" || cmd == "&D0" || cmd == "&D1" || cmd == "&D2") {
        ok();
    } else if (cmd == "I" || (cmd.size() == 2 && cmd[0] == 'I' && std::isdigit(static_cast<unsigned char>(cmd[1])))) {
        ok({"Morvik ModemSim 1.0"});
    } else if (cmd == "+CGMI" || cmd == "+GMI") {
        ok({"Morvik"});
    } else if (cmd == "+CGMM" || cmd == "+GMM") {
        ok({"ModemSim"});
    } else if (cmd == "+CGMR" || cmd == "+GMR") {
        ok({"1.0"});
    } else if (cmd == "+CGSN" || cmd == "+GSN") {
        ok({"350000000000006"});
    } else if (cmd == "+CIMI") {
        ok({"001010000000001"});
    } else if (cmd == "+CFUN=1" || cmd == "+CFUN=1,0") {
        ok();
    } else if (cmd == "+CFUN?") {
        ok({"+CFUN: 1"});
    } else if (cmd == "+CPIN?") {
        ok({"+CPIN: READY"});
    } else if (cmd == "+CSQ") {
        ok({"+CSQ: " + std::to_string(signal_) + ",99"});
    } else if (cmd == "+CREG?") {
        ok({"+CREG: 0," + std::to_string(registration_)});
    } else if (cmd == "+COPS?") {
        ok({operatorName_.empty() ? "+COPS: 0" : "+COPS: 0,0,\"" + operatorName_ + "\""});
    } else if (cmd == "+CSCA?") {
        bool international = !serviceCentre_.empty() && serviceCentre_[0] == '+';
        ok({"+CSCA: \"" + serviceCentre_ + "\"," + (international ? "145" : "129")});
    } else if (cmd == "+CSCA=?") {
        ok();
    } else if (cmd.compare(0, 6, "+CSCA=") == 0) {
        std::string number = Unquote(arg.substr(6));
        if (number.empty()) {
            Answer({}, "ERROR");
        } else {
            serviceCentre_ = number;
            ok();
        }
    } else if (cmd == "+CMGF=0") {
        ok();
    } else if (cmd == "+CMGF?") {
        ok({"+CMGF: 0"});
    } else if (cmd == "+CMGF=?") {
        ok({"+CMGF: (0)"});  // PDU mode only
    } else if (cmd == "+CSCS=?") {
        ok({"+CSCS: (\"GSM\",\"IRA\",\"UCS2\")"});
    } else if (cmd == "+CSCS?") {
        ok({"+CSCS: \"GSM\""});
    } else if (cmd == "+CSCS=\"GSM\"" || cmd == "+CSCS=\"IRA\"" || cmd == "+CSCS=\"UCS2\"") {
        ok();
    } else if (cmd == "+CSMP?") {
        ok({"+CSMP: 17,167,0,8"});
    } else if (cmd.compare(0, 6, "+CSMP=") == 0 &&
               cmd.find_first_not_of("0123456789,", 6) == std::string::npos && cmd.size() > 6) {
        ok();
    } else if (cmd == "+CMEE=0" || cmd == "+CMEE=1" || cmd == "+CMEE=2") {
        ok();
    } else if (cmd == "+CMGS=?") {
        ok();
    } else {
        // What the command sets off (a flushed indication, a message the network held)
        // follows its answer.
        std::vector<std::string> info;
        std::string result;
        commanding_ = true;
        const bool known = reception_.Command(cmd, info, result);
        commanding_ = false;
        if (known) Answer(info, result);
        else Answer({}, "ERROR");
        // Idle lines that commanding_ kept back go out now, behind the answer; in Prompt and Info
        // placement what is still held waits on.
        if (placement_ == Placement::Idle && !held_.empty()) output_.push_back({0, TakeHeld()});
    }
}

void Modem::StartPdu(int announced) {
    state_ = State::Pdu;
    announced_ = announced;
    pdu_.clear();
    pduOverflow_ = false;
    // A modem that refuses the command gives no prompt; the PDU that its user sends
    // anyway is still taken up to Ctrl-Z, and the refusal is the answer after it.
    scriptedPdu_ = !script_.empty();
    if (scriptedPdu_) {
        current_ = script_.front();
        script_.pop_front();
        const Scripted::Kind kind = current_.kind;
        // Ok, Late, Cms and Silent give a prompt. It goes out without delay or decorations, since
        // a script overrides slow, garbage and silent here.
        prompted_ = kind != Scripted::Kind::Mute && kind != Scripted::Kind::Error && kind != Scripted::Kind::NoPrompt;
        if (prompted_) output_.push_back({0, "\r\n> " + (placement_ == Placement::Prompt ? TakeHeld() : "")});
        return;
    }
    // Must agree with what Prompt() does, which gives nothing when silent: FinishPdu() records
    // this value as "prompt".
    prompted_ = !behaviour_.errorAll && !behaviour_.errorCmgs && !behaviour_.silent;
    if (!behaviour_.errorAll && !behaviour_.errorCmgs) Prompt();
}

void Modem::PduByte(char c) {
    if (c == kCtrlZ) {
        FinishPdu();
        return;
    }
    if (c == kEsc) {
        CancelPdu();
        return;
    }
    Echo(c);
    if (pdu_.empty() && record_.Stamps()) pduBegunUs_ = Record::NowUs();
    if (pdu_.size() < kMaxPdu) pdu_ += c;
    else pduOverflow_ = true;
}

void Modem::CancelPdu() {
    scriptedPdu_ = false;
    state_ = State::Command;
    record_.Add(JsonLine()
                    .Add("com", com_)
                    .Add("type", "cancel")
                    .Add("length", announced_)
                    .Add("pdu", pdu_)
                    .Text());
    // Goes through Answer(), so silent and slow apply even when the PDU had a script.
    Answer({}, "OK");
    if (placement_ == Placement::Idle && !held_.empty()) output_.push_back({0, TakeHeld()});
}

void Modem::FinishPdu() {
    state_ = State::Command;
    SubmitPdu sms = PduDecoder::Decode(pdu_);
    // pdu_ then holds just the first 2048 characters, so even if these decode the PDU counts as
    // bad.
    if (pduOverflow_) {
        sms.ok = false;
        sms.error = "PDU longer than " + std::to_string(kMaxPdu) + " characters";
    }
    // The announced length must match the decoded TPDU: AT+CMGS=17 with a TPDU of 16 octets is
    // answered +CMS ERROR: 304 when neither script nor behaviour decides otherwise.
    bool lengthOk = sms.tpduOctets >= 0 && sms.tpduOctets == announced_;
    bool valid = sms.ok && lengthOk;

    std::vector<std::string> info;
    std::string result;
    int reference = -1;
    int delayMs = behaviour_.slowMs;
    bool scripted = false;
    if (scriptedPdu_) {
        scriptedPdu_ = false;
        const Scripted answer = current_;
        scripted = true;
        // Scripted answers ignore slow and submit: late:500 waits 500 ms, the other kinds not at
        // all.
        delayMs = answer.kind == Scripted::Kind::Late ? answer.value : 0;
        switch (answer.kind) {
        // The result stays empty, which below means that nothing is sent. error and cms answer
        // whatever the PDU is like; ok, late and noprompt still need a valid one.
        case Scripted::Kind::Silent:
        case Scripted::Kind::Mute: break;
        case Scripted::Kind::Error: result = "ERROR"; break;
        case Scripted::Kind::Cms: result = "+CMS ERROR: " + std::to_string(answer.value); break;
        case Scripted::Kind::Ok:
        case Scripted::Kind::NoPrompt:
        case Scripted::Kind::Late:
            if (!valid) {
                result = "+CMS ERROR: 304";
                break;
            }
            // Counts 1, 2 and so on to 255, then 0: a message reference is one octet. A refused
            // PDU uses none and is recorded with ref -1.
            reference_ = (reference_ + 1) % 256;
            reference = reference_;
            info.push_back("+CMGS: " + std::to_string(reference));
            result = "OK";
            Submitted(reference, sms);
            break;
        }
    } else if (behaviour_.silent) {
        // Order of precedence: silence beats ERROR, ERROR beats a set +CMS ERROR, and that beats
        // the check of the PDU, so a bad PDU shows as 304 only when none of these is set.
        result.clear();
    } else if (behaviour_.errorAll || behaviour_.errorCmgs) {
        result = "ERROR";
    } else if (behaviour_.cmsError >= 0) {
        result = "+CMS ERROR: " + std::to_string(behaviour_.cmsError);
    } else if (!valid) {
        result = "+CMS ERROR: 304";
    } else {
        reference_ = (reference_ + 1) % 256;
        reference = reference_;
        info.push_back("+CMGS: " + std::to_string(reference));
        result = "OK";
        Submitted(reference, sms);
    }

    static const char kHex[] = "0123456789ABCDEF";
    std::string toa;
    if (sms.toa >= 0) {
        toa += kHex[(sms.toa >> 4) & 0xF];
        toa += kHex[sms.toa & 0xF];
    }
    const int id = ++g_lastPduId;
    JsonLine entry;
    entry.Add("com", com_).Add("type", "sms").Add("length", announced_).Add("length_ok", lengthOk);
    entry.Add("octets", sms.tpduOctets).Add("pdu", pdu_);
    entry.Add("number", sms.number).Add("toa", toa).Add("text", sms.text);
    entry.Add("dcs", sms.dcs).Add("vp", sms.validity).Add("ref", reference);
    entry.Add("ok", valid).Add("answer", result).Add("id", id).Add("prompt", prompted_);
    if (sms.scaLength > 0) entry.Add("sca", sms.scaNumber);
    if (!sms.udhHex.empty()) entry.Add("udh", sms.udhHex);
    if (sms.partCount >= 0) {
        entry.Add("part", std::to_string(sms.partNumber) + "/" + std::to_string(sms.partCount));
        entry.Add("part_ref", sms.partReference);
    }
    if (record_.Stamps() && !pdu_.empty()) entry.Add("pdu_us", pduBegunUs_);
    if (!sms.error.empty()) entry.Add("error", sms.error);
    else if (!lengthOk) entry.Add("error", "AT+CMGS announced " + std::to_string(announced_) + ", the PDU has " +
                                               std::to_string(sms.tpduOctets) + " octets");
    record_.Add(entry.Text());

    if (!result.empty()) {
        if (!scripted) {
            // The prompt and every other command stay instant; only a submit that the modem
            // takes waits on the network.
            const bool submitted = valid && !behaviour_.errorAll && !behaviour_.errorCmgs;
            // Answer() adds nothing when silent, so the size is compared before the id goes on the
            // last piece; otherwise it could land on an earlier one. With slow 200 and submit 1000
            // the delay is 1200 ms. A set +CMS ERROR to a valid PDU waits as well.
            const size_t before = output_.size();
            Answer(info, result, submitted ? behaviour_.submitMs : 0);
            if (output_.size() > before) output_.back().pduId = id;
        } else {
            // Put together here and not by Answer(), which would add slow, decorations and the
            // okword line or stay silent; the Info placement has to be repeated for that reason.
            std::string out;
            for (const std::string& line : info) out += "\r\n" + line + "\r\n";
            if (placement_ == Placement::Info && !info.empty()) out += TakeHeld();
            output_.push_back({delayMs, out + "\r\n" + result + "\r\n", id});
        }
    }
    if (placement_ == Placement::Idle && !held_.empty()) output_.push_back({0, TakeHeld()});
}

void Modem::Echo(char c) {
    if (echo_ && !behaviour_.silent) output_.push_back({0, std::string(1, c)});
}

std::string Modem::Decorations() {
    std::string out;
    if (behaviour_.garbage) {
        // Never CR or LF (so no line end) and never K or R (so no OK or ERROR by chance).
        std::uniform_int_distribution<int> length(1, 32), byte(0, 255);
        for (int n = length(random_); n > 0;) {
            char c = static_cast<char>(byte(random_));
            if (c == '\r' || c == '\n' || c == 'K' || c == 'R') continue;
            out += c;
            --n;
        }
    }
    if (behaviour_.longLine > 0) {
        for (int i = 0; i < behaviour_.longLine; ++i) out += static_cast<char>('0' + i % 10);
        out += "\r\n";
    }
    return out;
}

void Modem::Answer(const std::vector<std::string>& info, const std::string& result, int extraDelayMs) {
    if (behaviour_.silent) return;
    // Built in the order the host reads it; held lines go in only when there is information for
    // them to follow. All of it is one Output, so one delay covers the whole answer.
    std::string out = Decorations();
    for (const std::string& line : info) out += "\r\n" + line + "\r\n";
    if (placement_ == Placement::Info && !info.empty()) out += TakeHeld();
    if (behaviour_.okWord) out += "\r\n+INFO: LOOKUP\r\n";
    out += "\r\n" + result + "\r\n";
    output_.push_back({behaviour_.slowMs + extraDelayMs, out});
}

void Modem::Prompt() {
    if (behaviour_.silent) return;
    output_.push_back({behaviour_.slowMs, Decorations() + "\r\n> " + (placement_ == Placement::Prompt ? TakeHeld() : "")});
}
