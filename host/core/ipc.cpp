/*
 * Decodes percent-encoded header values in one left-to-right pass and builds the answers to
 * commands. decode_header_value tries the six-character form, then the three-character one, and
 * copies whatever matches neither; hex_run checks the digits before anything is written, and
 * append_utf8 turns a code into bytes. The IpcResponse factories start from the struct's defaults
 * and set only what differs.
 */
#include "ipc.h"

namespace safhar {

namespace {
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Three bytes are enough because the caller reads four hex digits at most: 0x20AC becomes E2 82
// AC.
void append_utf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool hex_run(std::string_view value, std::size_t at, std::size_t count, unsigned& out) {
  if (at + count > value.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    const int v = hex_value(value[i]);
    if (v < 0) return false;
    out = out * 16 + static_cast<unsigned>(v);
  }
  return true;
}

}  // namespace

std::string decode_header_value(std::string_view value) {
  // The same rules as the browser mode's HTTP library, which decodes every
  // header value before its handlers see it: "%XX" and the old "%uXXXX" form
  // are decoded, any other "%" is kept.
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    unsigned code = 0;
    if (value[i] == '%' && i + 1 < value.size() && value[i + 1] == 'u' && hex_run(value, i + 2, 4, code)) {
      append_utf8(out, code);
      i += 5;
    } else if (value[i] == '%' && hex_run(value, i + 1, 2, code)) {
      // The byte goes in raw, so "%C3%A9" yields the two bytes of one UTF-8 character. Output is
      // not scanned again: "%2541" gives "%41", not "A".
      out += static_cast<char>(code);
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

std::optional<std::string> IpcRequest::header(const std::string& lower_name) const {
  auto it = headers.find(lower_name);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

IpcResponse IpcResponse::json(const nlohmann::json& value) {
  IpcResponse r;
  // By default dump() throws on invalid UTF-8; with replace, bad bytes become U+FFFD and an answer
  // still goes out.
  r.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return r;
}

IpcResponse IpcResponse::bytes(std::string data) {
  IpcResponse r;
  r.content_type = "application/octet-stream";
  r.body = std::move(data);
  return r;
}

IpcResponse IpcResponse::error(int status, const std::string& message) {
  IpcResponse r;
  r.status = status;
  r.content_type = "text/plain; charset=utf-8";
  r.body = message;
  return r;
}

}  // namespace safhar
