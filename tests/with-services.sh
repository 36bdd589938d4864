#!/usr/bin/env bash
# Runs a command with a private Xvfb display and a private PulseAudio daemon whose
# default sink is a null sink (recordable through nullsink.monitor); stops both after.
set -u
work=$(mktemp -d /tmp/narrix-services.XXXXXX)
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export HOME=${HOME:-$work}
# Nothing a test leaves behind reaches the real home's state folder.
export XDG_STATE_HOME=$work/state
# Settings and pronunciation rules of the real home do not reach the tests.
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data

display=
for n in $(seq 91 140); do
  if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then display=:$n; break; fi
done
Xvfb "$display" -screen 0 1440x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
pulseaudio --daemonize=no --exit-idle-time=-1 -n \
  --load="module-null-sink sink_name=nullsink" \
  --load="module-native-protocol-unix auth-anonymous=1" >"$work/pulse.log" 2>&1 &
pulse_pid=$!

cleanup() {
  pulseaudio --kill >/dev/null 2>&1
  kill "$pulse_pid" "$xvfb_pid" >/dev/null 2>&1
  wait "$pulse_pid" "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

export DISPLAY=$display
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
pactl set-default-sink nullsink >/dev/null 2>&1
unset SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS
export NO_AT_BRIDGE=1 GTK_A11Y=none
# The tests read the program's English strings, whatever the caller's language (the
# translation tests set their own).
unset LANGUAGE LC_ALL
export LC_MESSAGES=C.UTF-8
"$@"
