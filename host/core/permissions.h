// The page's permission table: the only operations the bridge carries. Any
// other name is refused before it reaches a handler.
#pragma once
#include <string_view>

namespace safhar {

enum class CommandThread { UserInterface, Background };

bool is_permitted_operation(std::string_view name);

}  // namespace safhar
