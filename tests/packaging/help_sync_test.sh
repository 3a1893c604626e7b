#!/usr/bin/env bash
# The manual pages and the bash completion follow the programs' own --help: every command,
# sub-command and option that the help shows is in the manual page and is completed, and the
# summary of quorvexctl --help names every sub-command its commands' help shows.
#   help_sync_test.sh STAGE
set -uo pipefail
stage=$(cd "$1" && pwd)
bin=$stage/usr/bin
man1=$stage/usr/share/man/man1
completion=$stage/usr/share/bash-completion/completions/quorvexctl
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home
fail=0
problem() { echo "$*"; fail=1; }

# A manual page as plain lines: no font changes, "\-" as "-", no quotes; tag lines (the line
# after .TP) keep a "TAG " prefix so that commands are looked up among the terms only.
plain_man() {
  awk '
    { line = $0
      gsub(/\\f[BIRP]/, "", line); gsub(/\\-/, "-", line); gsub(/\\&/, "", line)
      gsub(/\\\(em/, "-", line); gsub(/"/, "", line)
      sub(/^\.(B|I|BR|RB|BI|IB|IR|RI) /, "", line)
      if (line ~ /^\./) { tag = (line ~ /^\.TP/); next }
      gsub(/ (B|I|R)$/, "", line)
      if (tag) print "TAG " line; else print line
      tag = 0 }' "$1"
}

# Whether a page has a term beginning with WORD and naming SUB as a word ("wake on|off").
has_term() {  # has_term PLAIN CMD [SUB]
  local term
  while IFS= read -r term; do
    term=${term#TAG }
    [[ $term == "$2" || $term == "$2 "* ]] || continue
    [ $# -lt 3 ] && return 0
    [[ " ${term//|/ } " == *" $3 "* ]] && return 0
  done < <(grep '^TAG ' <<<"$1")
  return 1
}
has_word() { grep -qE -- "(^|[^A-Za-z0-9-])$2([^A-Za-z0-9-]|$)" <<<"$1"; }

# ---- quorvexctl ----
general=$("$bin/quorvexctl" --help) || problem "quorvexctl --help failed"
ctl_man=$(plain_man "$man1/quorvexctl.1")

# The summary: "  cmd sub ARGS | sub ARGS, cmd2 ...   description" lines of "commands:".
summary=$(awk '/^commands:/ { on = 1; next } on && /^$/ { exit } on && /^  [a-z]/' <<<"$general" |
  sed -E 's/^  //; s/ {3,}.*$//')
declare -A subs=()  # command -> " sub sub ... "
commands=()
while IFS= read -r line; do
  IFS=',' read -ra pieces <<<"$line"
  for piece in "${pieces[@]}"; do
    piece=${piece# }
    cmd=${piece%% *}
    commands+=("$cmd")
    rest=${piece#"$cmd"}
    IFS=';' read -ra parts <<<"${rest// | /;}"
    for part in "${parts[@]}"; do
      word=${part# }
      word=${word%% *}
      # A sub-command, or words to choose from ("on|off"); not placeholders ("N", "1|2").
      [[ $word =~ ^[a-z][a-z-]*(\|[a-z][a-z-]*)*$ ]] && subs[$cmd]+=" ${word//|/ }"
    done
  done
done <<<"$summary"
[ ${#commands[@]} -gt 10 ] || problem "read only ${#commands[@]} commands from quorvexctl --help"

# Each command's own help: the word after the command on its usage lines is a sub-command.
declare -A options=([global]="")
for cmd in "${commands[@]}"; do
  text=$("$bin/quorvexctl" "$cmd" --help) || { problem "quorvexctl $cmd --help failed"; continue; }
  declare -A seen_args=()
  while read -r c s args; do
    [ "$c" = "$cmd" ] || continue
    [[ $s =~ ^[a-z][a-z-]*(\|[a-z][a-z-]*)*$ ]] || continue
    # Another spelling of a sub-command (colour, color) takes the same arguments; the summary
    # names one of them.
    alias=${seen_args["$c ${args}"]-}
    seen_args["$c ${args}"]=1
    for word in ${s//|/ }; do
      [[ -n $alias || " ${subs[$cmd]-} " == *" $word "* ]] ||
        problem "quorvexctl --help does not name '$cmd $word' (shown by quorvexctl $cmd --help)"
      subs[$cmd]+=" $word"
    done
  done < <(sed -nE 's/^(usage: +| +)quorvexctl (\[global options\] )?([a-z-]+) ?(.*)$/\3 \4/p' \
    <<<"$text")
  unset seen_args
  options[$cmd]=$(grep -E '^(usage: +| +)quorvexctl' <<<"$text" | grep -oE -- '--[a-z][a-z-]*' |
    sort -u | tr '\n' ' ')
done
# The option column only, not the words of the descriptions beside it.
options[global]=$(awk '/^global options:/ { on = 1; next } on && /^  -/' <<<"$general" |
  sed -E 's/^  //; s/ {2,}.*$//' | grep -oE -- '--?[a-z][a-z-]*' | sort -u | tr '\n' ' ')

for cmd in "${!subs[@]}"; do
  subs[$cmd]=$(printf '%s\n' ${subs[$cmd]} | sort -u | tr '\n' ' ')
done
for cmd in "${commands[@]}"; do
  has_term "$ctl_man" "$cmd" || problem "quorvexctl.1 has no entry for the command '$cmd'"
  for sub in ${subs[$cmd]-}; do
    has_term "$ctl_man" "$cmd" "$sub" || problem "quorvexctl.1 has no entry for '$cmd $sub'"
  done
done
for key in "${!options[@]}"; do
  for opt in ${options[$key]}; do
    has_word "$ctl_man" "$opt" || problem "quorvexctl.1 does not mention the option $opt"
  done
done

# ---- completion: what bash offers for the words typed so far ----
complete_line() {  # complete_line "quorvexctl dpi " -> the words offered, one a line
  (
    cd "$home" || exit 1
    source "$completion"
    COMP_LINE=$1
    COMP_POINT=${#1}
    read -ra COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _quorvexctl quorvexctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}"
  )
}
offers() {  # offers LINE WORD...: every WORD is among the completions of LINE
  local line=$1 got
  shift
  got=$(complete_line "$line")
  for w in "$@"; do
    grep -qxF -- "$w" <<<"$got" || problem "completion of '$line' lacks '$w' (offers: $(echo $got))"
  done
}
offers_exactly() {
  local line=$1 got want
  shift
  got=$(complete_line "$line" | sort | tr '\n' ' ')
  want=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
  [ "$got" = "$want" ] || problem "completion of '$line' is '$got', not '$want'"
}

for cmd in "${commands[@]}"; do
  offers "quorvexctl ${cmd:0:2}" "$cmd"
  offers "quorvexctl --simulate $cmd" "$cmd"
  [ -n "${subs[$cmd]-}" ] && offers "quorvexctl $cmd " ${subs[$cmd]}
  for opt in ${options[$cmd]-}; do
    if [ -n "${subs[$cmd]-}" ]; then
      offers "quorvexctl $cmd $(set -- ${subs[$cmd]}; echo "$1") -" "$opt"
    else
      offers "quorvexctl $cmd -" "$opt"
    fi
  done
done
for opt in ${options[global]}; do
  [[ $opt == --* ]] && offers "quorvexctl -" "$opt"
done
# Typical lines, files where a FILE goes.
mkdir -p "$home/dir"
touch "$home/profile.xml" "$home/pad.bin"
offers_exactly "quorvexctl --sim" --simulate --sim-state --sim-events
offers_exactly "quorvexctl dpi c" count current colour color
offers_exactly "quorvexctl options close " tray exit
offers "quorvexctl --sim-state /tmp/m.state --simulate=111:wired d" dpi
offers_exactly "quorvexctl --simulate=111:wi" 
offers_exactly "quorvexctl profile import pro" profile.xml
offers_exactly "quorvexctl profile export 2 p" pad.bin profile.xml
offers_exactly "quorvexctl firmware flash pa" pad.bin
offers "quorvexctl --sim-state " dir pad.bin profile.xml
offers_exactly "quorvexctl help fi" firmware
offers_exactly "quorvexctl dpi stage 2 " 

# ---- quorvex ----
gui_help=$("$bin/quorvex" --help) || problem "quorvex --help failed"
gui_man=$(plain_man "$man1/quorvex.1")
for opt in $(grep -E '^  -' <<<"$gui_help" | sed -E 's/^  //; s/ {2,}.*$//' |
  grep -oE -- '--?[a-z][a-z-]*' | sort -u); do
  has_word "$gui_man" "$opt" || problem "quorvex.1 does not mention the option $opt"
done

# Both pages have the sections a reader looks for, and man renders them without complaint.
for page in quorvex quorvexctl; do
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES "SEE ALSO"; do
    grep -qE "^\.SH \"?$section\"?$" "$man1/$page.1" || problem "$page.1 has no $section section"
  done
  if command -v groff >/dev/null 2>&1; then
    warnings=$(groff -man -Tutf8 -ww -z "$man1/$page.1" 2>&1)
    [ -z "$warnings" ] || problem "groff warns about $page.1: $warnings"
  fi
done
grep -q '^\.SH COMMANDS$' "$man1/quorvexctl.1" || problem "quorvexctl.1 has no COMMANDS section"

[ "$fail" -eq 0 ] && echo "manual pages and completion follow --help (${#commands[@]} commands)"
exit "$fail"
