/*
 * Turns command-line text into an integer with both bounds inclusive; text that does not parse and
 * a value out of range throw the same message.
 */
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

#include "http_support.h"

namespace safhar {
// A command-line integer within [min, max]; std::invalid_argument otherwise.
inline std::int64_t int_arg(const std::string& text, const char* name, std::int64_t min,
                            std::int64_t max) {
  auto v = parse_int(text);
  if (!v || *v < min || *v > max)
    throw std::invalid_argument(std::string(name) + " must be an integer from " +
                                std::to_string(min) + " to " + std::to_string(max));
  return *v;
}
}
