#!/usr/bin/env bash
# narrix-export with every kind of file the window imports (made by the tests'
# fixture writer): each is rendered into speech, and each file that cannot be imported
# ends with the input's exit status, a message naming the file and the reason, and no
# sound file.
set -u
source "$(dirname "$0")/narrix_export.bash"

"$build/tests/fixtures/import_fixture_files" files "$work" || { echo "FAIL: no fixtures"; exit 1; }
mkdir "$work/out"
for f in book.epub book2.epub book.fb2 letter.odt letter.docx paper.pdf page.html page.xhtml note.md old.txt; do
  if "$export_bin" "$work/$f" "$work/out/$f.wav" 2>"$work/msg" &&
    awk -v d="$(soxi -D "$work/out/$f.wav" 2>/dev/null || echo 0)" 'BEGIN { exit !(d > 1) }'; then
    ok "$f -> speech"
  else
    fail "$f: $(cat "$work/msg")"
  fi
done

for case in "locked.epub:protected" "secret.pdf:password" "scan.pdf:no text" "broken.epub:damaged" \
  "binary.txt:not a text"; do
  f=${case%%:*} reason=${case#*:}
  "$export_bin" "$work/$f" "$work/out/x.wav" 2>"$work/msg"
  status=$?
  if [ $status = 4 ] && grep -q "$f" "$work/msg" && grep -q "$reason" "$work/msg" && [ ! -e "$work/out/x.wav" ]; then
    ok "$f refused: $(cat "$work/msg")"
  else
    fail "$f: exit $status, '$(cat "$work/msg")'"
  fi
done
[ $failures = 0 ]
