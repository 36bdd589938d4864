# Shared by the end-to-end scripts: start the real narrix, find its windows, close them.
# Needs DISPLAY (Xvfb) and the sound server of tests/with-services.sh.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
narrix=$(realpath "${1:?usage: script path/to/narrix}")
work=$(mktemp -d /tmp/narrix-e2e.XXXXXX)
# The program's state (recovery copies of unsaved text) stays with the script.
export XDG_STATE_HOME=$work/state
# The program's settings live here, fresh for each script (what it remembers is tested
# where it matters).
export XDG_CONFIG_HOME=$work/config
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

# start_narrix LOG [ARGS...]: starts narrix in the background; sets $pid.
start_narrix() {
  local log=$1; shift
  "$narrix" "$@" >"$log" 2>&1 &
  pid=$!
  pids+=("$pid")
}

# wait_window NAME_REGEX [SECONDS]: prints the id of the first visible window so named.
wait_window() {
  local name=$1 limit=${2:-20} id
  for _ in $(seq $((limit * 10))); do
    id=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# wait_exit PID SECONDS: waits for the process to end; sets $code to its exit code.
wait_exit() {
  local p=$1 limit=$2
  code=timeout
  for _ in $(seq $((limit * 10))); do
    if ! kill -0 "$p" 2>/dev/null; then wait "$p"; code=$?; return 0; fi
    sleep 0.1
  done
  return 1
}

close_window() { python3 "$here/x11close.py" "$1"; }

# make_document PATH TEXT [VOICE [ENGINE]]: a document as Narrix writes it (highlight on;
# the speech service's voice English (Great Britain) unless named).
make_document() {
  python3 - "$1" "$2" "${3:-English (Great Britain)}" "${4:-2}" <<'PY'
import sys
from xml.sax.saxutils import quoteattr
path, text, voice, engine = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
head = ('<?xml version="1.0" encoding="UTF-8" ?>\n<NarrixDoc version="1.0.0">\n'
        f'    <NarrixVoice enginetype="{engine}" voicename={quoteattr(voice)} pitch="3276800" '
        'speed="11468800" volume="65536" highlight="1" isxml="1" />\n'
        '    <NarrixContent />\n</NarrixDoc>\n')
with open(path, "wb") as f:
    f.write(head.encode() + b"\0" + (text + "\0").encode("utf-32-le"))
PY
}

# answer_box KEYS: waits for a box captioned "Narrix" and presses KEYS in it.
answer_box() {
  local box
  box=$(wait_window '^Narrix$' 10) || return 1
  sleep 0.3
  xdotool windowfocus --sync "$box" 2>/dev/null
  xdotool key --window "$box" "$@"
}
