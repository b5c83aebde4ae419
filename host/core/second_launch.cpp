/*
 * Lets the deep-link rules pick a link from the command line and emits the event only when there
 * is one.
 */
#include "second_launch.h"

namespace safhar {

std::optional<std::string> deliver_launch_link(DeepLinks& links, HostServices& services,
                                               const std::vector<std::string>& argv) {
  auto link = links.recognise(argv);
  if (link) services.emit_event(kNewLinkEvent, nlohmann::json::array({*link}));
  return link;
}

}  // namespace safhar
