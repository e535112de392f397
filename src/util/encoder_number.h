#pragma once

#include <string>
#include <string_view>

namespace ts {

// The one rule for the encoder's part and serial numbers, wherever they are compared, typed,
// shown or put into a file name (the session, turnscope-cli's history, the report and the
// certificate alike): the spaces and NULs that pad the encoder's fixed-width field do not
// count (at either end), and a control character left inside is shown as \xNN.

/// The number without its padding: spaces and NULs removed at both ends. Raw bytes; what
/// two numbers are compared by.
std::string bareNumber(std::string_view raw);
/// The number as every message, file name and filter shows it: bareNumber() with each
/// control character (codes below 32, and 127) written as \xNN (two upper-case hexadecimal
/// digits). Bytes above 127 stay as they are (Latin-1 from the encoder, UTF-8 from a user).
std::string shownNumber(std::string_view raw);
/// Whether a number the user typed (UTF-8: --expect-serial, history --serial, report
/// --serial) names the encoder's number `raw` (Latin-1 bytes, as the encoder sent them and
/// the service log keeps them): both as shownNumber() shows them. A blank one never matches.
bool numberMatches(std::string_view raw, std::string_view typed);

}  // namespace ts
