#include "CauseTable.h"

#include <map>

namespace {

struct Cause {
    CauseKind Kind;
    const char* Text;
};

// 0 to 127 are the RP causes of the network (TS 24.011 E.2), 128 to 255 the TP failure
// causes of the service centre (TS 23.040 9.2.3.22), 300 and up the modem's own (TS 27.005
// 3.2.5). A cause is temporary when the standard says the condition passes (congestion, a
// network or service centre out of order, a busy SIM); permanent when it is about the
// number or the message, which sending again does not change; a port cause when the modem
// itself is not fit to send (no SIM, a PIN, no network, no service centre number).
const std::map<int, Cause>& Table()
{
    static const std::map<int, Cause> table = {
        {0, {CauseKind::Temporary, "the modem answered ERROR"}},
        {1, {CauseKind::Permanent, "unassigned number"}},
        {8, {CauseKind::Permanent, "operator determined barring"}},
        {10, {CauseKind::Permanent, "call barred"}},
        {21, {CauseKind::Permanent, "short message transfer rejected"}},
        {27, {CauseKind::Temporary, "destination out of service"}},
        {28, {CauseKind::Permanent, "unidentified subscriber"}},
        {29, {CauseKind::Permanent, "facility rejected"}},
        {30, {CauseKind::Permanent, "unknown subscriber"}},
        {38, {CauseKind::Temporary, "network out of order"}},
        {41, {CauseKind::Temporary, "temporary failure"}},
        {42, {CauseKind::Temporary, "congestion"}},
        {47, {CauseKind::Temporary, "resources unavailable"}},
        {50, {CauseKind::Permanent, "requested facility not subscribed"}},
        {69, {CauseKind::Permanent, "requested facility not implemented"}},
        {81, {CauseKind::Temporary, "invalid short message transfer reference"}},
        {95, {CauseKind::Permanent, "invalid message"}},
        {96, {CauseKind::Permanent, "invalid mandatory information"}},
        {97, {CauseKind::Permanent, "message type non-existent"}},
        {98, {CauseKind::Temporary, "message not compatible with the protocol state"}},
        {99, {CauseKind::Permanent, "information element non-existent"}},
        {111, {CauseKind::Temporary, "protocol error"}},
        {127, {CauseKind::Temporary, "interworking error"}},
        {128, {CauseKind::Permanent, "telematic interworking not supported"}},
        {143, {CauseKind::Permanent, "TP-PID error"}},
        {144, {CauseKind::Permanent, "data coding scheme not supported"}},
        {159, {CauseKind::Permanent, "data coding scheme error"}},
        {176, {CauseKind::Permanent, "TPDU not supported"}},
        {192, {CauseKind::Temporary, "service centre busy"}},
        {193, {CauseKind::Port, "no service centre subscription"}},
        {194, {CauseKind::Temporary, "service centre system failure"}},
        {195, {CauseKind::Permanent, "invalid destination address"}},
        {196, {CauseKind::Permanent, "destination barred"}},
        {197, {CauseKind::Permanent, "rejected as a duplicate"}},
        {198, {CauseKind::Permanent, "validity period format not supported"}},
        {199, {CauseKind::Permanent, "validity period not supported"}},
        {255, {CauseKind::Temporary, "unspecified"}},
        {300, {CauseKind::Port, "modem failure"}},
        {301, {CauseKind::Port, "SMS service of the modem reserved"}},
        {302, {CauseKind::Port, "operation not allowed"}},
        {303, {CauseKind::Port, "operation not supported"}},
        {304, {CauseKind::Permanent, "invalid PDU mode parameter"}},
        {310, {CauseKind::Port, "SIM not inserted"}},
        {311, {CauseKind::Port, "SIM PIN required"}},
        {312, {CauseKind::Port, "PH-SIM PIN required"}},
        {313, {CauseKind::Port, "SIM failure"}},
        {314, {CauseKind::Port, "SIM busy"}},
        {315, {CauseKind::Port, "SIM wrong"}},
        {316, {CauseKind::Port, "SIM PUK required"}},
        {320, {CauseKind::Temporary, "memory failure"}},
        {330, {CauseKind::Port, "service centre address unknown"}},
        {331, {CauseKind::Port, "no network service"}},
        {332, {CauseKind::Port, "network timeout"}},
        {500, {CauseKind::Temporary, "unknown error"}},
    };
    return table;
}

} // namespace

CauseKind ClassifyCause(int cause)
{
    const auto found = Table().find(cause);
    if (found != Table().end()) return found->second.Kind;
    // Unlisted RP causes: the standard's "unspecified" classes; unlisted TP causes of the
    // service centre's errors (208 and up) pass; unlisted TP causes below are about the
    // message; unlisted modem causes are the modem's state.
    if (cause < 128) return CauseKind::Temporary;
    if (cause < 256) return cause >= 208 ? CauseKind::Temporary : CauseKind::Permanent;
    return CauseKind::Port;
}

std::string DescribeCause(int cause)
{
    const auto found = Table().find(cause);
    const std::string text = found != Table().end() ? found->second.Text : "unlisted cause";
    return cause == 0 ? text : "+CMS ERROR " + std::to_string(cause) + " (" + text + ")";
}
