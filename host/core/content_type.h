#pragma once
#include <string_view>

namespace safhar {

// The content type an embedded file is served with. Module scripts must be
// served as JavaScript whether they end in ".js" or ".mjs".
std::string_view content_type_for(std::string_view path);

bool is_html(std::string_view path);

}  // namespace safhar
