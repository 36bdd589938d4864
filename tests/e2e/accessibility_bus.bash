# Shared by the end-to-end scripts that read the real program as a screen reader does,
# on the accessibility bus (AT-SPI). Sourced first, in place of common.bash: it runs the
# script again inside a private session bus, turns the toolkit's accessibility back on
# (tests/with-services.sh turns it off for the other tests), brings in common.bash,
# sets $python to the system's Python (pyatspi comes with it, not with another one
# found first on PATH) and starts the accessibility bus.
if [ -z "${NARRIX_PRIVATE_BUS:-}" ]; then
  exec env NARRIX_PRIVATE_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
unset NO_AT_BRIDGE GTK_A11Y
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

python=/usr/bin/python3
"$python" -c 'import pyatspi' 2>/dev/null || fail "pyatspi is missing (python3-pyatspi)"

# Starts the accessibility bus on the session bus and waits until it has its name there
# (asking for its address before that would start a second one).
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/a11y-bus.log" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.1
done
