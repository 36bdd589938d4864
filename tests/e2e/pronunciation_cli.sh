#!/usr/bin/env bash
# narrix-export with pronunciation rules. A text exported with a rule is, sample for
# sample, the export of the text rewritten by hand (each export a fresh process, so the
# engine starts from the same state): a plain rule, a whole-word rule, a case rule, an
# expression with groups, a rule for one language with a voice of it and with one of
# another, a flite voice, and a document with markup (rules never touch its tags). The
# window's file is the default, --rules FILE another and --rules none none; bad lines
# are reported by number and skipped while the rest apply; a missing --rules file stops.
set -u
source "$(dirname "$0")/narrix_export.bash"
export XDG_CONFIG_HOME=$work/config

# document PATH TEXT: a document with the XML switch on.
document() {
  python3 - "$1" "$2" <<'PY'
import sys
head = ('<?xml version="1.0" encoding="UTF-8" ?>\n<NarrixDoc version="1.0.0">\n'
        '    <NarrixVoice enginetype="2" voicename="English (Great Britain)" pitch="3276800" '
        'speed="11468800" volume="65536" highlight="1" isxml="1" />\n'
        '    <NarrixContent />\n</NarrixDoc>\n')
with open(sys.argv[1], "wb") as f:
    f.write(head.encode() + b"\0" + (sys.argv[2] + "\0").encode("utf-32-le"))
PY
}

# export RULES INPUT OUTPUT [VOICE]: narrix-export with --rules RULES.
export_with() {
  local rules=$1 input=$2 output=$3 voice=${4:-}
  if [ -n "$voice" ]; then
    "$export_bin" --rules "$rules" --voice "$voice" "$input" "$output" 2>>"$work/messages"
  else
    "$export_bin" --rules "$rules" "$input" "$output" 2>>"$work/messages"
  fi
}

# Rule (from, to, flags, language) | voice | text | the text rewritten by hand.
while IFS='|' read -r rule voice text byhand; do
  printf '%b\n' "$rule" >"$work/rules.tsv"
  # Both inputs have the same name: a sound file's tags name the text it was made from.
  mkdir -p "$work/ruled" "$work/byhand"
  if [ "$voice" = document ]; then
    document "$work/ruled/text.t2s" "$text" && document "$work/byhand/text.t2s" "$byhand"
    in=$work/ruled/text.t2s hand=$work/byhand/text.t2s voice=
  else
    printf '%s\n' "$text" >"$work/ruled/text.txt" && printf '%s\n' "$byhand" >"$work/byhand/text.txt"
    in=$work/ruled/text.txt hand=$work/byhand/text.txt
  fi
  rm -f "$work/a.wav" "$work/b.wav"
  export_with "$work/rules.tsv" "$in" "$work/a.wav" "$voice" && export_with none "$hand" "$work/b.wav" "$voice" &&
    [ -s "$work/a.wav" ] && cmp -s "$work/a.wav" "$work/b.wav" &&
    ok "'$text' ($voice) with '$rule' is '$byhand'" || fail "'$text' ($voice) with '$rule' differs from '$byhand'"
done <<'CASES'
Narrix\tnarrates\t\t|English (Great Britain)|Narrix reads aloud.|narrates reads aloud.
SQL\tsequel\tw\t|English (Great Britain)|SQL and MySQL.|sequel and MySQL.
US\tUnited States\twc\t|English (Great Britain)|Tell us about the US.|Tell us about the United States.
([0-9]+) ?km\t$1 kilometres\twr\t|English (Great Britain)|It is 5 km, or 12km.|It is 5 kilometres, or 12 kilometres.
Hund\tKatze\tw\tde|German|Der Hund schläft.|Der Katze schläft.
Hund\tKatze\tw\tde|English (Great Britain)|Der Hund schläft.|Der Hund schläft.
GUI\tgooey\tw\t|English (America) slt — flite|A GUI for all.|A gooey for all.
slow\tquick\tw\t|document|<prosody rate="slow">slow words</prosody> go slow.|<prosody rate="slow">quick words</prosody> go quick.
CASES
[ -s "$work/messages" ] && fail "messages: $(cat "$work/messages")"

# The window's file by default; none with --rules none.
text=$work/sql.txt
echo "SQL and MySQL." >"$text"
mkdir -p "$XDG_CONFIG_HOME/narrix"
printf 'SQL\tsequel\tw\t\n' >"$XDG_CONFIG_HOME/narrix/pronunciation.tsv"
printf 'SQL\tsequel\tw\t\n' >"$work/rules.tsv"
"$export_bin" "$text" "$work/default.wav" && export_with "$work/rules.tsv" "$text" "$work/named.wav" &&
  cmp -s "$work/default.wav" "$work/named.wav" && ok "the window's file by default" || fail "the window's file is not the default"
export_with none "$text" "$work/none.wav" && mv "$XDG_CONFIG_HOME/narrix/pronunciation.tsv" "$work/moved.tsv" &&
  "$export_bin" "$text" "$work/nofile.wav" && cmp -s "$work/none.wav" "$work/nofile.wav" &&
  ! cmp -s "$work/none.wav" "$work/named.wav" && ok "--rules none" || fail "--rules none"

# Bad lines: each reported with its number, skipped; the good rules still apply.
printf 'SQL\tsequel\tw\t\n(abc\tx\tr\t\nMySQL\tmy sequel\tw\ten\textra\ncaf\xe9\tx\tw\t\nbad\tflag\twq\t\n' >"$work/bad.tsv"
"$export_bin" --rules "$work/bad.tsv" "$text" "$work/bad.wav" 2>"$work/bad.msg"
status=$?
expected="narrix-export: $work/bad.tsv:2: the regular expression is not valid: missing ): (abc; the line is skipped
narrix-export: $work/bad.tsv:3: 5 fields; a rule is from, to, flags and language, separated by tabs; the line is skipped
narrix-export: $work/bad.tsv:4: not UTF-8 text; the line is skipped
narrix-export: $work/bad.tsv:5: unknown flag 'q'; the flags are w (whole word), c (match case) and r (regular expression); the line is skipped"
[ "$status" = 0 ] && [ "$(cat "$work/bad.msg")" = "$expected" ] && cmp -s "$work/bad.wav" "$work/named.wav" &&
  ok "bad lines reported by number and skipped" || fail "bad lines: exit $status, $(cat "$work/bad.msg")"

# A rules file named that is not there stops the export, and writes nothing.
"$export_bin" --rules "$work/missing.tsv" "$text" "$work/missing.wav" 2>"$work/missing.msg"
status=$?
[ "$status" = 4 ] && grep -q "cannot read the rules '$work/missing.tsv'" "$work/missing.msg" && [ ! -e "$work/missing.wav" ] &&
  ok "a missing --rules file: exit 4" || fail "missing --rules file: exit $status, $(cat "$work/missing.msg")"

exit $((failures > 0))
