#!/usr/bin/env bash
# Builds the fuzz targets (clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in their own build folder and runs each for a bounded time
# on a working copy of its seed corpus:
#   fuzz_document_reader  the document file reader (corpus/, document.dict)
#   fuzz_speak_text       arbitrary text through SpeakText (speech_corpus/, speech.dict)
# SECONDS (default 60) is the time of the whole run, split evenly between the targets.
# Prints each target's run count; exits non-zero if a target crashed or found a
# contract violation (the input is kept in the target's artifacts folder).
#   bash tests/fuzz/run.sh [SECONDS] [TARGET...]   (default: both targets)
#   FUZZ_BUILD=folder for the build (default build-fuzz); FUZZ_OUT=folder for the
#   corpora, artifacts and logs (default $TMPDIR/narrix-fuzz)
set -euo pipefail
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_document_reader fuzz_speak_text)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
out=${FUZZ_OUT:-${TMPDIR:-/tmp}/narrix-fuzz}

[ -f "$build/CMakeCache.txt" ] ||
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNARRIX_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target "${targets[@]}"

share=$((seconds / ${#targets[@]}))
[ "$share" -gt 0 ] || share=1
failed=0
for target in "${targets[@]}"; do
  case $target in
  fuzz_document_reader)
    corpus=$here/corpus dict=$here/document.dict work=$out
    extra=()
    leaks=detect_leaks=1
    ;;
  fuzz_speak_text)
    corpus=$here/speech_corpus dict=$here/speech.dict work=$out/speech
    # Each input starts and ends a channel's threads: libFuzzer's leak check after every
    # such input would cost more than the input itself. Nor is there one at exit, where
    # espeak-ng's own leaks (a few KB after some inputs) would fail the run. The
    # sanitizer runs of the test suite replay the corpus with leak checking
    # (SpeechServiceFuzzCorpus).
    extra=(-detect_leaks=0 -timeout=10)
    leaks=detect_leaks=0
    ;;
  *)
    echo "run.sh: unknown target $target" >&2
    exit 2
    ;;
  esac
  mkdir -p "$work/corpus" "$work/artifacts"
  cp -n "$corpus"/* "$work/corpus/"
  set +e
  ASAN_OPTIONS=$leaks${ASAN_OPTIONS:+:$ASAN_OPTIONS} "$build/tests/fuzz/$target" -max_total_time="$share" -max_len=4096 -print_final_stats=1 "${extra[@]}" \
    -dict="$dict" -artifact_prefix="$work/artifacts/" "$work/corpus" > "$work/fuzz.log" 2>&1
  status=$?
  set -e
  echo "== $target"
  grep -E "ERROR|SUMMARY|mismatch|contract|Done [0-9]+ runs|stat::number_of_executed_units|stat::peak_rss_mb" \
    "$work/fuzz.log" || true
  echo "corpus: $(ls "$work/corpus" | wc -l) inputs; log: $work/fuzz.log; status $status"
  [ $status = 0 ] || failed=1
done
exit $failed
