// readdir(3) defined in the test executable takes the place of the C
// library's for every caller in it; it forwards to the real one until told
// to fail.
#include "failing_readdir.h"

#include <dirent.h>
#include <dlfcn.h>

#include <cerrno>

namespace {
int remaining = -1;
int failure = 0;
}  // namespace

namespace safhar::testing {
void fail_readdir_after(int entries, int error) {
  remaining = entries;
  failure = error;
}
}  // namespace safhar::testing

extern "C" struct dirent* readdir(DIR* dir) {
  using Real = struct dirent* (*)(DIR*);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "readdir"));
  if (remaining == 0) {
    errno = failure;
    return nullptr;
  }
  if (remaining > 0) --remaining;
  return real(dir);
}
