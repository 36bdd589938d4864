#!/usr/bin/env bash
# Runs the GUI tests that mount a small file system of their own (the full, the
# read-only and the locked disk of FaultTest, the full disk of an export) for a user who is not root: as root of a user and mount
# namespace (unshare -rm). Root runs them in the ordinary GUI test run, and there they
# are skipped with the reason when mounting is not allowed; this run then reports itself
# skipped (exit 77) with the reason too.
#   bash tests/gui/unshared.sh path/to/narrix_gui_tests
set -u
binary=${1:?usage: unshared.sh path/to/narrix_gui_tests}
tests='FaultTest.AFullDiskKeepsTheOldDocument:FaultTest.AFolderThatBecomesReadOnlyKeepsTheOldDocument'
tests+=':FaultTest.ALockedFolderThatFillsUpKeepsTheWholeTextElsewhereAndSaysWhere'
tests+=':ExportFaults/ExportFaultTest.*/SmallDisk*'
if [ "$(id -u)" = 0 ]; then
  echo "skipped: as root these tests run in narrix_gui_tests itself"
  exit 77
fi
if ! unshare -rm true 2>/dev/null; then
  echo "skipped: this user may not make a user and mount namespace (unshare -rm), so the tests that mount"
  echo "a small tmpfs cannot run (unprivileged user namespaces are off, e.g. kernel.unprivileged_userns_clone=0"
  echo "or a container that forbids them); narrix_gui_tests reports them skipped"
  exit 77
fi
exec unshare -rm "$binary" --gtest_color=no --gtest_filter="$tests"
