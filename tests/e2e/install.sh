#!/usr/bin/env bash
# `make install` into a temporary prefix puts every file where a desktop expects it.
set -eu
build=$(dirname "$1")
prefix=$(mktemp -d /tmp/narrix-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail=0
for f in bin/narrix share/narrix/narrix.htb libexec/narrix/narrix-speech-worker share/applications/narrix.desktop \
         share/mime/packages/narrix.xml share/icons/hicolor/scalable/apps/narrix.svg \
         share/locale/de/LC_MESSAGES/narrix.mo share/locale/fr/LC_MESSAGES/narrix.mo \
         share/locale/es/LC_MESSAGES/narrix.mo; do
  if [ -s "$prefix/$f" ]; then echo "ok   $f"; else echo "MISSING $f"; fail=1; fi
done
[ -x "$prefix/bin/narrix" ] || { echo "narrix is not executable"; fail=1; }
# The installed programs find their catalogs under share/locale.
LANGUAGE=es "$prefix/bin/narrix-export" --help 2>&1 | grep -q "^uso: narrix-export" ||
  { echo "the installed narrix-export finds no Spanish catalog"; fail=1; }
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/narrix.desktop" || fail=1
fi
grep -q 'MimeType=application/x-narrix-document;' "$prefix/share/applications/narrix.desktop" || fail=1
grep -q 'pattern="\*.t2s"' "$prefix/share/mime/packages/narrix.xml" || fail=1
exit $fail
