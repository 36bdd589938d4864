#!/usr/bin/env bash
# The real program in the user's language, without a generated locale: started under
# LANGUAGE=de, and under LANG=fr_FR.UTF-8 alone, its menu bar, its title, a message and
# the toolkit's file dialog (its own catalog) are translated, as a screen reader reads them
# on the accessibility bus (checks in atspi_language.py); under LANGUAGE=en it is in
# English. narrix-export's --help under LANGUAGE=es is in Spanish.
#
# The script runs itself again inside a private session bus, where it starts the
# accessibility bus (accessibility_bus.bash).
set -u
source "$(dirname "$0")/accessibility_bus.bash"
check() { "$python" "$here/atspi_language.py" "$@"; }

# Only the variables named below choose the language.
unset LANGUAGE LC_ALL LC_MESSAGES
export LANG=C.UTF-8

# try LOG TITLE MESSAGE DIALOG CANCEL OPEN MENUS... (under the environment given in $language_env)
try() {
  local log=$1 title=$2 message=$3 dialog=$4 cancel=$5 open=$6; shift 6
  start_narrix_in "$log"
  local win
  win=$(wait_window "^$title\$") || fail "no window named '$title' (log: $(cat "$log"))"
  check menus "$@" || fail "menus (log: $(cat "$log"))"
  xdotool windowfocus --sync "$win" 2>/dev/null
  # Speak with no text: the program says what is missing.
  xdotool key ctrl+F1
  check message "$message" || fail "message"
  answer_box Return
  xdotool windowfocus --sync "$win" 2>/dev/null
  xdotool key ctrl+o
  check dialog "$dialog" "$cancel" "$open" || fail "open dialog"
  xdotool key Escape
  close_window "$win"
  wait_exit "$pid" 10 || fail "did not end"
  [ "$code" = 0 ] || fail "exit code $code"
}
start_narrix_in() {
  env "${language_env[@]}" "$narrix" >"$1" 2>&1 &
  pid=$!
  pids+=("$pid")
}

language_env=(LANGUAGE=de)
try "$work/de.log" "Unbenannt" "Bitte geben Sie den vorzulesenden Text ein." \
  "Narrix-Datei öffnen" "Abbrechen" "Öffnen" Datei Sprachausgabe Bearbeiten Hilfe
# The locale that LANG names is not generated (and need not be): the catalogs are found all the same.
language_env=(LANG=fr_FR.UTF-8)
try "$work/fr.log" "Sans titre" "Veuillez saisir le texte à lire." \
  "Ouvrir un fichier Narrix" "Annuler" "Ouvrir" Fichier Lecture Édition Aide
language_env=(LANGUAGE=en LANG=de_DE.UTF-8)
try "$work/en.log" "Untitled" "Please enter text to be spoken." \
  "Open a Narrix file" "Cancel" "Open" File Speech Edit Help

echo "ok: the program in German, French and English"

help=$(LANGUAGE=es "$(dirname "$narrix")/narrix-export" --help 2>&1) || fail "narrix-export --help failed: $help"
echo "$help" | grep -q "^uso: narrix-export" || fail "narrix-export --help is not in Spanish: $help"
echo "$help" | grep -q "^Estado de salida" || fail "narrix-export --help is not in Spanish: $help"
echo "ok: narrix-export --help in Spanish"
