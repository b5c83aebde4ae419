// Collects WHERE fragments (fixed text) and their values, bound by name,
// so that dynamic filters never splice outside input into SQL.
#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "db.h"

namespace safhar {
struct SqlFilter {
  std::string where;
  std::vector<std::variant<std::int64_t, std::string>> values;

  // `fragment` uses "?" for each value, in order; each becomes ":f<n>".
  template <typename... V>
  void add(const std::string& fragment, V... vals) {
    where += where.empty() ? " WHERE " : " AND ";
    std::size_t n = values.size();
    for (char c : fragment) {
      if (c == '?') where += ":f" + std::to_string(++n);
      else where += c;
    }
    (values.emplace_back(vals), ...);
  }
  // Binds by name. Returns the index after the filter's values, which is the
  // next positional index when the filter's parameters come first in the SQL.
  int bind(Statement& st, int first = 1) const {
    for (std::size_t i = 0; i < values.size(); ++i) {
      auto name = ":f" + std::to_string(i + 1);
      if (auto p = std::get_if<std::int64_t>(&values[i])) st.bind_named(name.c_str(), *p);
      else st.bind_named(name.c_str(), std::get<std::string>(values[i]));
    }
    return first + static_cast<int>(values.size());
  }
};
}  // namespace safhar
