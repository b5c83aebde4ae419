#!/usr/bin/env bash
# The kill tests cannot see a missing fsync (the page cache outlives a killed
# process), so this records the system calls of a real commit and of a real
# whole-file write and checks their order for every rename: the data flushed
# first, then the rename, then the directory flushed.
set -euo pipefail
build=${1:?usage: durability_test.sh <build dir>}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
strace -f -y -qq -e trace=fsync,fdatasync,rename,renameat,renameat2 -o "$log" \
  "$build/host/host_tests" \
  --gtest_filter='BookStoreTest.StreamsPiecesInOrderAndCommitsAtomically:BridgeTest.FileSystemStaysInsideTheBookDirectory' \
  >/dev/null

awk '
  # fsync(3</dir/file>) = 0  or  fdatasync(...)
  /(fsync|fdatasync)\([0-9]+<[^>]*>\) = 0/ {
    match($0, /<[^>]*>/); synced[NR] = substr($0, RSTART + 1, RLENGTH - 2); next
  }
  /rename(at2?)?\(.*\) = 0/ {
    n = split($0, q, "\"")
    from = q[n - 3]; to = q[n - 1]
    renames[NR] = from "\t" to; next
  }
  END {
    count = 0; parts = 0; temps = 0
    for (r in renames) {
      split(renames[r], ft, "\t"); from = ft[1]; to = ft[2]
      dir = to; sub(/\/[^\/]*$/, "", dir)
      data = 0; after = 0
      for (l in synced) {
        if (synced[l] == from && l + 0 < r + 0) data = 1
        if (synced[l] == dir && l + 0 > r + 0) after = 1
      }
      if (!data) { print "not flushed before its rename: " from; bad = 1 }
      if (!after) { print "directory not flushed after the rename: " dir; bad = 1 }
      if (from ~ /\.pdf\.part$/) parts++
      if (from ~ /\.tmp-[0-9a-f]+$/) temps++
      count++
    }
    if (parts == 0) { print "no commit of a partial file was seen"; bad = 1 }
    if (temps == 0) { print "no whole-file write was seen"; bad = 1 }
    if (bad) exit 1
    print "durability test: " count " renames, each flushed before and its directory after"
  }' "$log"
