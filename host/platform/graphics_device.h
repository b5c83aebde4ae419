#pragma once

namespace safhar {

// Whether the machine has a GPU the web view could render with: a DRM render
// node under /dev/dri. Without one (virtual machines, Xvfb, remote desktops)
// accelerated compositing runs on a software GL and only slows drawing down.
bool has_gpu_render_node();

}  // namespace safhar
