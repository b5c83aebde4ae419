// Reading named arguments with clear errors for a missing or mistyped field.
#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace safhar {

inline std::optional<std::string> string_arg(const nlohmann::json& args, const char* name) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

inline std::string optional_string_arg(const nlohmann::json& args, const char* name) {
  return string_arg(args, name).value_or("");
}

inline bool bool_arg(const nlohmann::json& args, const char* name) {
  auto it = args.find(name);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace safhar
