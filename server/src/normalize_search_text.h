#pragma once
#include <string>
#include <string_view>

namespace safhar {
// The catalogue's one search normalisation; the page applies the same rules
// to queries, and tests/vectors/normalize-search-text.json pins both sides.
std::string normalizeSearchText(std::string_view text);

// UTF-8 helpers shared with the search code.
std::u32string decode_utf8(std::string_view s);
std::string encode_utf8(std::u32string_view s);
}
