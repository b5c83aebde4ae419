// Users and their tokens, shared by sign-in, profile and the demo import.
#pragma once
#include <optional>
#include <string>

#include "http_support.h"

namespace safhar {
// Finds the user by e-mail or creates it with its default read-later list.
std::int64_t ensure_user(Database& db, const std::string& email, const std::string& display_name);
json user_json(Database& db, std::int64_t user_id);
// A fresh access/refresh pair, stored hashed; answers the sign-in fields.
json issue_tokens(App& app, std::int64_t user_id);
std::int64_t default_list_id(Database& db, std::int64_t user_id);
}
