#!/usr/bin/env bash
# Files dragged from another program onto the real window, with the mouse: a book
# dropped on the editor is imported (not its address inserted as text), and a document
# dropped on the tool bar, after the save question, opens as a document.
set -u
source "$(dirname "$0")/common.bash"
build=$(dirname "$narrix")
"$build/tests/fixtures/import_fixture_files" files "$work" || fail "no fixtures"
make_document "$work/dropped.t2s" "A dropped document."

start_narrix "$work/narrix.log"
win=$(wait_window "^Untitled\$") || fail "no window"
sleep 1

# drag_file PATH X Y: drags PATH from a drag source window to X, Y of the screen.
drag_file() {
  "$build/tests/narrix_drag_source" "$1" 1200 700 >"$work/source.log" 2>&1 &
  local source=$!
  pids+=("$source")
  wait_window "narrix drag source" >/dev/null || fail "no drag source"
  sleep 0.5
  xdotool mousemove 1230 720 && sleep 0.2 && xdotool mousedown 1 && sleep 0.2
  for s in $(seq 1 12); do
    xdotool mousemove $((1230 + ($2 - 1230) * s / 12)) $((720 + ($3 - 720) * s / 12))
    sleep 0.05
  done
  sleep 0.3 && xdotool mousemove $(($2 + 2)) $(($3 + 2)) && sleep 0.3 && xdotool mouseup 1
  for _ in $(seq 50); do grep -q dropped "$work/source.log" && break; sleep 0.1; done
  kill "$source" 2>/dev/null
}

# wait_title REGEX: the main window's title matches within 10 s.
wait_title() {
  for _ in $(seq 100); do
    xdotool getwindowname "$win" 2>/dev/null | grep -qE "$1" && return 0
    sleep 0.1
  done
  return 1
}

drag_file "$work/book.epub" 500 500
wait_title '^book\.epub \(imported\)$' || fail "a book dropped on the editor: title '$(xdotool getwindowname "$win")'"
echo "ok   a book dropped on the editor is imported"

# On the tool bar's second row, right of its controls: the window's own drop target.
drag_file "$work/dropped.t2s" 1000 130
sleep 1
xdotool key --clearmodifiers alt+n
wait_title 'dropped\.t2s$' || fail "a document dropped on the tool bar: title '$(xdotool getwindowname "$win")'"
echo "ok   a document dropped on the tool bar opens after the save question"
