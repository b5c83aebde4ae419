// Compiled-in application configuration. Nothing is read from disk at start-up;
// the two origins are build options shared with the page build.
#pragma once
#include <string>
#include <vector>

namespace safhar {

struct WindowConfig {
  std::string label = "main";
  std::string entry = "index.html";
  std::string title = "Safhar Library — المكتبة الإسلامية الرقمية";
  int width = 1280, height = 860;          // restored inner size
  int min_width = 720, min_height = 560;
  bool centered = true, maximized = true, resizable = true;
};

struct AppConfig {
  std::string product_name = "Safhar Library";
  std::string version = "1.0.2";
  std::string identifier = "app.safhar.desktop";
  std::string description = "Safhar Library desktop shell";
  std::string package_name = "safhar-library";
  std::string shell_version = "1.0.0";
  std::string server_origin;                // e.g. https://library.example (no trailing slash)
  std::string cdn_origin;                   // the CDN host's origin
  std::string private_scheme = "safhar-app";  // the window's private origin: safhar-app://app
  std::string private_host = "app";
  std::vector<std::string> deep_link_schemes{"safhar"};
  WindowConfig window;

  std::string private_origin() const { return private_scheme + "://" + private_host; }
};

// The configuration of this build (origins from the build options).
AppConfig build_app_config();

// Strips trailing slashes and lower-cases scheme and host; answers "" for a
// value that is not an http(s) origin.
std::string normalise_origin(const std::string& value);

}  // namespace safhar
