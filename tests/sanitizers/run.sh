#!/usr/bin/env bash
# Runs the whole test suite of one sanitizer build, with a private display and sound
# server (tests/with-services.sh), and fails on a failed test or on any sanitizer report:
#   bash tests/sanitizers/run.sh address build-asan   # AddressSanitizer + UndefinedBehaviorSanitizer
#   bash tests/sanitizers/run.sh thread build-tsan    # ThreadSanitizer
# Arguments after the build directory go to ctest (-E '^e2e_' leaves out the end-to-end
# scripts, for one).
# The build directory must have been configured with -DNARRIX_SANITIZE=address or =thread
# and built (make check-sanitizers does both). Every sanitized process, the narrix that
# the end-to-end scripts start included, writes its AddressSanitizer, LeakSanitizer and
# ThreadSanitizer reports to BUILD/sanitizer-logs/, so a report counts even where a
# script keeps the program's output to itself. Options already set in ASAN_OPTIONS,
# LSAN_OPTIONS, UBSAN_OPTIONS or TSAN_OPTIONS are appended and win. Suppressions, for
# the system libraries only, are beside this script.
set -u
usage="usage: run.sh address|thread BUILD_DIR [CTEST_ARGUMENT...]"
kind=${1:?$usage}
build=${2:?$usage}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ -f "$build/CTestTestfile.cmake" ] || { echo "run.sh: $build is not a configured build directory" >&2; exit 2; }
build=$(cd "$build" && pwd)
logs=$build/sanitizer-logs
rm -rf "$logs"
mkdir -p "$logs"

# with VAR DEFAULTS: VAR becomes DEFAULTS followed by what VAR already held.
with() { export "$1=$2${!1:+:${!1}}"; }

case $kind in
address)
  # Leaks are checked at every exit; an error stops the process at once (abort). Also
  # checked: globals read before their constructor ran (the speech controller is built
  # during static initialisation) and locals used after their function returned (queued
  # calls capture by value, or should).
  # Allocation stacks are unwound through the system libraries, which keep no frame
  # pointers (the leak suppressions need the frames above GLib's g_malloc); eight frames
  # keep that affordable, more can be asked for with malloc_context_size.
  with ASAN_OPTIONS "detect_leaks=1:abort_on_error=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:fast_unwind_on_malloc=0:malloc_context_size=8:log_path=$logs/asan"
  with LSAN_OPTIONS "suppressions=$here/lsan.supp:print_suppressions=0"
  # UBSan reads the common options again, so it is given the same report file (else the
  # leak reports would go back to stderr). Its own reports still go to stderr, in ctest's
  # output; the abort fails the test binary, or the end-to-end script through the
  # program's exit status.
  with UBSAN_OPTIONS "print_stacktrace=1:halt_on_error=1:log_path=$logs/asan"
  ;;
thread)
  # GLib's slice allocator hands its blocks from thread to thread behind TSan's back, so
  # any library writing into a recycled block would seem to race with the block's last
  # owner; as plain malloc/free the hand-over is seen.
  export G_SLICE=always-malloc
  with TSAN_OPTIONS "halt_on_error=1:second_deadlock_stack=1:suppressions=$here/tsan.supp:print_suppressions=0:log_path=$logs/tsan"
  ;;
*)
  echo "run.sh: unknown sanitizer '$kind'; $usage" >&2
  exit 2
  ;;
esac

start=$(date +%s)
bash "$root/tests/with-services.sh" ctest --test-dir "$build" --output-on-failure "${@:3}"
status=$?
seconds=$(( $(date +%s) - start ))

reports=$(find "$logs" -type f | sort)
if [ -n "$reports" ]; then
  for f in $reports; do
    echo "===== sanitizer report: $f"
    cat "$f"
  done
  echo "run.sh: $(echo "$reports" | wc -l) sanitized process(es) reported; see above"
  status=1
fi
echo "run.sh: $kind sanitizer run of $build took ${seconds}s: $([ $status = 0 ] && echo clean || echo FAILED)"
exit $status
