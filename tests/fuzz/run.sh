#!/usr/bin/env bash
# Builds the document reader's fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) against the codec sources and runs it for SECONDS seconds
# (default 60) on a working copy of the seed corpus. Prints the run count at the end;
# exits non-zero if the target crashed or found a mismatch.
#   bash tests/fuzz/run.sh [SECONDS]      (FUZZ_OUT=folder for the build and corpus)
set -euo pipefail
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${FUZZ_OUT:-${TMPDIR:-/tmp}/narrix-fuzz}
mkdir -p "$out/corpus" "$out/artifacts"

# shellcheck disable=SC2046
clang++ -std=c++17 -g -O1 -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" $(wx-config --cxxflags base) $(pkg-config --cflags tinyxml) \
  "$here/fuzz_document_reader.cpp" "$root"/document/{DocumentCodec,DocumentHead,DocumentText,FileBytes,SafeFileWriter}.cpp \
  "$root/base/Utf8.cpp" \
  -o "$out/fuzz_document_reader" \
  $(wx-config --libs base) $(pkg-config --libs tinyxml)

cp -n "$here"/corpus/* "$out/corpus/"
set +e
"$out/fuzz_document_reader" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
  -dict="$here/document.dict" -artifact_prefix="$out/artifacts/" "$out/corpus" > "$out/fuzz.log" 2>&1
status=$?
set -e
grep -E "ERROR|SUMMARY|mismatch|Done [0-9]+ runs|stat::number_of_executed_units|stat::peak_rss_mb" "$out/fuzz.log" || true
echo "corpus: $(ls "$out/corpus" | wc -l) inputs; log: $out/fuzz.log; status $status"
exit $status
