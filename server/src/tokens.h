#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace safhar {
// 32 random bytes from the system CSPRNG as 64 hex digits.
std::string random_token();
// Tokens and codes are stored only as this digest.
std::string sha256_hex(std::string_view data);
std::int64_t now_ms();
// "2026-01-31T12:00:00.000Z"
std::string iso_time(std::int64_t ms);
// Accepts the form iso_time() writes (fraction optional); false when malformed.
bool parse_iso_time(std::string_view text, std::int64_t& ms);
}
