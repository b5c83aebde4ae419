// Lets a test make readdir(3) fail after a number of entries, as a failing
// disk or network file system does, to check that a broken directory walk is
// reported rather than answered as a complete list.
#pragma once

namespace safhar::testing {

// readdir fails with `error` after `entries` more successful calls; -1 restores it.
void fail_readdir_after(int entries, int error);

}  // namespace safhar::testing
