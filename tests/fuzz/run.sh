#!/usr/bin/env bash
# Builds the fuzz targets (clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in their own build folder and runs each for a bounded time
# on a working copy of its seed corpus:
#   fuzz_document_reader  the document file reader (corpus/, document.dict)
#   fuzz_speak_text       arbitrary text through SpeakText (speech_corpus/, speech.dict)
#   fuzz_import_FORMAT    one importer each (plain_text markdown html epub fb2 odt docx
#                         pdf): seeds written by import_fixture_files, import.dict
# SECONDS (default 60) is the time of the whole run, split between the targets by
# weight: 6 for each of the first two, 1 for each importer (with every target, SECONDS
# 200 gives the first two a minute each and each importer 10 seconds).
# Prints each target's run count; exits non-zero if a target crashed or found a
# contract violation (the input is kept in the target's artifacts folder).
#   bash tests/fuzz/run.sh [SECONDS] [TARGET...]   (default: every target)
#   FUZZ_BUILD=folder for the build (default build-fuzz); FUZZ_OUT=folder for the
#   corpora, artifacts and logs (default $TMPDIR/narrix-fuzz)
set -euo pipefail
seconds=${1:-60}
shift || true
targets=("$@")
import_formats=(plain_text markdown html epub fb2 odt docx pdf)
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_document_reader fuzz_speak_text)
  for f in "${import_formats[@]}"; do targets+=("fuzz_import_$f"); done
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
out=${FUZZ_OUT:-${TMPDIR:-/tmp}/narrix-fuzz}

[ -f "$build/CMakeCache.txt" ] ||
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNARRIX_FUZZ=ON \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target "${targets[@]}" import_fixture_files

weight() { case $1 in fuzz_import_*) echo 1 ;; *) echo 6 ;; esac; }
total=0
for target in "${targets[@]}"; do total=$((total + $(weight "$target"))); done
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
  fuzz_import_*)
    format=${target#fuzz_import_}
    corpus=$out/import/$format/seeds dict=$here/import.dict work=$out/import/$format
    rm -rf "$corpus" && mkdir -p "$corpus"
    "$build/tests/fixtures/import_fixture_files" seeds "$format" "$corpus"
    # Archives and PDFs are larger than texts.
    case $format in pdf) extra=(-max_len=65536 -timeout=20) ;; epub | odt | docx) extra=(-max_len=16384 -timeout=20) ;;
      *) extra=(-timeout=20) ;; esac
    leaks=detect_leaks=1
    ;;
  *)
    echo "run.sh: unknown target $target" >&2
    exit 2
    ;;
  esac
  share=$((seconds * $(weight "$target") / total))
  [ "$share" -gt 0 ] || share=1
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
