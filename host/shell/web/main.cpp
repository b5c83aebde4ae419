// safhar-library-web: the browser mode (see web_front_end.h).
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "host_context.h"
#include "web_front_end.h"

int main(int argc, char** argv) {
  int port = 4321;
  for (int i = 1; i < argc; ++i) {
    // A final --port without a value falls through to the usage message.
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      char* end = nullptr;
      long value = std::strtol(argv[++i], &end, 10);
      // Text left after the digits, as in 80x, is refused. A number too large for long comes back
      // as the largest long and fails the range test. Port 0 asks for any free port.
      if (!end || *end || value < 0 || value > 65535) {
        std::cerr << "--port needs a number between 0 and 65535\n";
        return 2;
      }
      port = static_cast<int>(value);
    } else {
      std::cerr << "usage: safhar-library-web [--port N]\n";
      return 2;
    }
  }
  try {
    auto context = safhar::build_host_context(safhar::AssetTable::embedded());
    safhar::run_setup_hook(*context);
    return safhar::run_web_front_end(*context, port);
  } catch (const std::exception& e) {
    std::cerr << "safhar-library-web: " << e.what() << "\n";
    return 101;
  }
}
