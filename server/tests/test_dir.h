#pragma once
#include <stdlib.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace safhar::testing {
// A temporary directory removed with the object.
struct TempDir {
  std::string path;
  TempDir() {
    std::string tmpl = "/tmp/safhar-test-XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path = tmpl;
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};
}  // namespace safhar::testing
