// What the running instance does with a second launch's command line, the
// same in both front ends: the link (by the launch rule) becomes the current
// link and goes to the page as the new-link event. Raising the window is the
// front end's part, after this.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "deep_links.h"
#include "host_services.h"

namespace safhar {

// The deep-link facility's event; its payload is a one-element list.
inline constexpr const char* kNewLinkEvent = "deep-link://new-url";

// Answers the link delivered, or nullopt when the command line carried none.
std::optional<std::string> deliver_launch_link(DeepLinks& links, HostServices& services,
                                               const std::vector<std::string>& argv);

}  // namespace safhar
