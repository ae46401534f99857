#!/usr/bin/env bash
# collect_usage.sh MORVEND OUT: gathers every usage text the program prints
# (the top one, printed when no command is given, and each family's from the family word alone) into OUT.
# The portal and runner API point at a closed port so no command can reach
# anything or wait.
set -u
bin=$1
out=$2
export MORVEND_URL=http://127.0.0.1:9 MORVEND_API=http://127.0.0.1:9 MORVEND_TOKEN=none
export MORVEND_TOKEN_FILE=/nonexistent MORVEND_NO_UPDATE_NOTE=1 SCENARIO=none
"$bin" >/dev/null 2>"$out.tmp"
words=$(sed -n 's/^ *morvend \([a-z][a-z-]*\).*/\1/p' "$out.tmp" | sort -u)
# watch and events are runner commands that the top text does not list.
for w in $words watch events; do
  case $w in
    # these act (or wait) when given no words; their usage lines are in the top text
    version|validate|schema|help|mcp|lsp|env|wait-decision|lab|settings|usage) continue ;;
  esac
  timeout 5 "$bin" "$w" </dev/null >/dev/null 2>>"$out.tmp"
done
mv "$out.tmp" "$out"
