#!/usr/bin/env bash
# Builds the document reader's fuzz target (CMake target fuzz_document_reader, clang
# with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) in its own build
# folder and runs it for SECONDS seconds (default 60) on a working copy of the seed
# corpus. Prints the run count at the end; exits non-zero if the target crashed or
# found a mismatch.
#   bash tests/fuzz/run.sh [SECONDS]      (FUZZ_BUILD=folder for the build, default
#                                          build-fuzz; FUZZ_OUT=folder for the corpus)
set -euo pipefail
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
out=${FUZZ_OUT:-${TMPDIR:-/tmp}/narrix-fuzz}
mkdir -p "$out/corpus" "$out/artifacts"

[ -f "$build/CMakeCache.txt" ] ||
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNARRIX_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target fuzz_document_reader
binary=$build/tests/fuzz/fuzz_document_reader

cp -n "$here"/corpus/* "$out/corpus/"
set +e
"$binary" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
  -dict="$here/document.dict" -artifact_prefix="$out/artifacts/" "$out/corpus" > "$out/fuzz.log" 2>&1
status=$?
set -e
grep -E "ERROR|SUMMARY|mismatch|Done [0-9]+ runs|stat::number_of_executed_units|stat::peak_rss_mb" "$out/fuzz.log" || true
echo "corpus: $(ls "$out/corpus" | wc -l) inputs; log: $out/fuzz.log; status $status"
exit $status
