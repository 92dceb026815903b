#pragma once

#include <cstdint>
#include <string>

// The soak's messages: every piece a text of its own, so that each piece can be followed
// through the trace log and the modem's record by its text alone. A message of n pieces
// is n texts of exactly 70 ASCII bytes (the last may be shorter) put together, which the
// library cuts back into the same n pieces.
namespace SoakText {

constexpr size_t PieceBytes = 70;

// The phone number of the messages on a port: the port shows in every "Send Msg" line.
std::string Phone(int port);
// The port of a phone number made by Phone, or -1.
int PortOfPhone(const std::string& phone);
// Piece `piece` (from 0) of the `pieces` of message id.
std::string Piece(int32_t id, int piece, int pieces);
std::string Message(int32_t id, int pieces);

}  // namespace SoakText
