#!/usr/bin/env bash
# bench_startup again with the desktop's accessibility bus running and the toolkit's
# accessibility on, as on a user's desktop: a private session bus with AT-SPI's bus
# launcher in it (tests/with-services.sh turns accessibility off for everything else).
#   bash bench/startup_a11y.sh BUILD
set -u
build=${1:-build}
if [ -z "${NARRIX_PRIVATE_BUS:-}" ]; then
  exec env NARRIX_PRIVATE_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
unset NO_AT_BRIDGE GTK_A11Y
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
launcher=$!
trap 'kill $launcher 2>/dev/null' EXIT
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.1
done
echo "(accessibility bus on)"
"$build/bench/bench_startup"
