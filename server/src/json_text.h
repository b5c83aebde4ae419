// JSON written straight into a string, for answers too large to build as a
// nlohmann tree first: a sync page of a thousand works was a tree of 30,000
// values, and building, printing and freeing it took ~45 ms of the server's
// time a page, on the same machine as the library that was reading it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace safhar {

// `text` as a JSON string literal, quotes included. Escapes what JSON
// requires (quote, backslash, control characters) and, as the tree's
// printer does, replaces what is not valid UTF-8 with U+FFFD.
void append_json_string(std::string& out, std::string_view text);

// One JSON object's members, written in the order they are given.
class JsonObjectText {
 public:
  explicit JsonObjectText(std::string& out);
  void text(std::string_view name, std::string_view value);
  void integer(std::string_view name, std::int64_t value);
  void boolean(std::string_view name, bool value);
  void null(std::string_view name);
  // Closes the object; nothing may be added after.
  void close();

 private:
  void key(std::string_view name);
  std::string& out_;
  bool first_ = true;
};

}  // namespace safhar
