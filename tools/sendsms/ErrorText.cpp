/*
 * Puts words to two separate sets of numbers: the library's own error codes, through a switch, and
 * the causes a modem gives for a refusal, through a table. Both keep the number in the text, so
 * one without a known meaning can still be looked up.
 */
#include "ErrorText.h"

namespace {

// Gives only the meaning, without the number, which Code puts in front. The default branch means
// that there is a text for every value.
const char* CodeMeaning(int32_t code)
{
    switch (code) {
    case 0: return "no error";
    case 1: return "the library was shut down before it ever started";
    case 2: return "the library's worker thread failed to start";
    case 3: return "a port number outside 0 to 31";
    case 4: return "the serial port failed to open";
    case 5: return "a piece was written to the modem but no OK came";
    case 6: return "the modem gave no OK to AT in two tries";
    case 7: return "a piece could not be encoded";
    default: return "an error code this tool does not know";
    }
}

// One row of the table below. Refusal compares the numbers one by one, so the rows need not be
// sorted; if a number stood there twice, the first row would win.
struct Cause {
    int32_t Number;
    const char* Meaning;
};

// The causes a modem gives most: 3GPP TS 27.005 3.2.5 (300 and up), the network's RP causes
// (TS 24.011, below 128) and the service centre's TP causes (TS 23.040, 128 to 255).
// The library hands over a +CME ERROR number the same way; a modem answers AT+CMGS with
// +CMS ERROR, so these are the meanings given.
const Cause Causes[] = {
    {1, "unassigned number"},
    {8, "operator determined barring"},
    {10, "call barred"},
    {21, "short message transfer rejected"},
    {27, "destination out of service"},
    {28, "unidentified subscriber"},
    {29, "facility rejected"},
    {30, "unknown subscriber"},
    {38, "network out of order"},
    {41, "temporary failure"},
    {42, "congestion"},
    {47, "resources unavailable"},
    {50, "requested facility not subscribed"},
    {69, "requested facility not implemented"},
    {81, "invalid short message reference"},
    {95, "invalid message"},
    {96, "invalid mandatory information"},
    {97, "message type non-existent"},
    {98, "message not compatible with the protocol state"},
    {99, "information element non-existent"},
    {111, "protocol error"},
    {127, "interworking unspecified"},
    {128, "telematic interworking not supported"},
    {143, "unspecified protocol identifier error"},
    {144, "data coding scheme not supported"},
    {159, "unspecified data coding error"},
    {176, "TPDU not supported"},
    {192, "service centre busy"},
    {193, "no subscription at the service centre"},
    {194, "service centre system failure"},
    {195, "invalid destination address"},
    {196, "destination barred"},
    {197, "rejected as a duplicate"},
    {198, "validity period format not supported"},
    {199, "validity period not supported"},
    {255, "unspecified error"},
    {300, "modem failure"},
    {301, "the modem's SMS service is reserved"},
    {302, "operation not allowed"},
    {303, "operation not supported"},
    {304, "invalid PDU mode parameter"},
    {305, "invalid text mode parameter"},
    {310, "no SIM inserted"},
    {311, "SIM PIN required"},
    {312, "PH-SIM PIN required"},
    {313, "SIM failure"},
    {314, "SIM busy"},
    {315, "SIM wrong"},
    {316, "SIM PUK required"},
    {317, "SIM PIN2 required"},
    {318, "SIM PUK2 required"},
    {320, "memory failure"},
    {322, "memory full"},
    {330, "service centre address unknown"},
    {331, "no network service"},
    {332, "network timeout"},
    {500, "unknown error"},
};

}  // namespace

// For example, 6 gives "code 6 (the modem gave no OK to AT in two tries)".
std::string ErrorText::Code(int32_t code)
{
    return "code " + std::to_string(code) + " (" + CodeMeaning(code) + ")";
}

// Has three forms: no cause, a cause found in the table, and one that is not. 331 gives "ERROR 331
// (no network service)", while 17, which has no row, gives "ERROR 17" with a pointer to the
// standard.
std::string ErrorText::Refusal(int32_t cause)
{
    // 0 stands for a missing cause, so it is answered before the number is put into the text.
    if (cause == 0) return "ERROR, no cause given";
    const std::string text = "ERROR " + std::to_string(cause);
    for (const Cause& known : Causes) {
        if (known.Number == cause) return text + " (" + known.Meaning + ")";
    }
    return text + " (a cause this tool does not name; see 3GPP TS 27.005 3.2.5)";
}
