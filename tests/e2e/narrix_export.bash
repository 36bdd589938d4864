# Shared by the end-to-end scripts of narrix-export, which run with no display. Sourced
# first, with the path of the built narrix as the script's argument: sets $build (its
# folder), $export_bin and $work (a fresh folder removed at the end), and fail/ok,
# which print a line each and count the failures in $failures.
build=$(dirname "$(realpath "${1:?usage: $(basename "$0") path/to/narrix}")")
export_bin=$build/narrix-export
work=$(mktemp -d "/tmp/narrix-$(basename "$0" .sh).XXXXXX")
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }
