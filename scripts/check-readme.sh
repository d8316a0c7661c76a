#!/usr/bin/env bash
# Checks that the commands README.md shows still fit the tree, without
# building or running anything:
#  - every `make <target>` of its code blocks names a target of the Makefile,
#    and `make -n` of it parses;
#  - every path of the repository that its code blocks, backticks or the
#    guides' names mention exists (paths under build folders are made by the
#    build and are not checked; a line that says "still to be written"
#    names a guide that does not exist yet);
#  - the programs a code block starts from the repository (scripts, demo)
#    exist, and the shell syntax of each code block line parses;
#  - README.md stays short enough to read in a few minutes.
#   scripts/check-readme.sh [repository root]
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
readme="$root/README.md"
fail=0
say() { echo "check-readme: $*" >&2; fail=1; }

[ -f "$readme" ] || { echo "check-readme: no README.md in $root" >&2; exit 1; }

lines=$(wc -l <"$readme")
[ "$lines" -le 260 ] || say "README.md has $lines lines (at most about 250)"

# Code block lines: indented by four spaces (outside lists), or inside ``` fences.
code=$(awk '
  /^```/ { fence = !fence; next }
  fence { print; next }
  /^    [^ -]/ && prev ~ /^$|^    / { sub(/^    /, ""); print; prev = "    "; next }
  { prev = $0 }
' "$readme")

# The Makefile's targets: the words before ":" at the start of a rule line.
targets=$(sed -n 's/^\([A-Za-z0-9_.-][A-Za-z0-9_. -]*\):\([^=]\|$\).*/\1/p' "$root/Makefile" | tr ' ' '\n' | sort -u)

check_make() {
  local t
  for t in "$@"; do
    case "$t" in
      *=*|-*) continue ;;
    esac
    if ! grep -qx -- "$t" <<<"$targets"; then
      say "README shows \`make $t\`, which the Makefile does not have"
    elif ! make -n -s -C "$root" "$t" >/dev/null 2>&1; then
      say "\`make -n $t\` does not parse"
    fi
  done
}

while IFS= read -r line; do
  cmd="${line%%#*}"
  [ -n "${cmd// /}" ] || continue
  if ! bash -n <<<"$cmd" 2>/dev/null; then
    say "code line does not parse as shell: $line"
    continue
  fi
  read -r -a words <<<"$cmd"
  i=0
  while [ $i -lt ${#words[@]} ] && [[ "${words[$i]}" == *=* ]]; do i=$((i + 1)); done
  [ $i -lt ${#words[@]} ] || continue
  first="${words[$i]}"
  if [ "$first" = make ]; then
    check_make "${words[@]:$((i + 1))}"
  fi
done <<<"$code"

# Inline `make <target>` mentions in the prose and the tables.
while IFS= read -r t; do
  check_make $t
done < <(grep -o '`make [a-z][a-z0-9-]*' "$readme" | sed 's/^`make //' | sort -u)

# Paths of the repository: words that start with one of its top folders or
# name a file at its root. Build folders are the build's.
tops='docs|scripts|demo|src|bench|fuzz|soak|cmake|installer|\.ci'
while IFS= read -r p; do
  p="${p%%[,.:;)]}"
  case "$p" in
    */\<*|*\<*\>*) continue ;;
  esac
  [ -e "$root/$p" ] || say "README names $p, which does not exist"
done < <(grep -v 'still to be written' "$readme" |
         grep -oE "(^|[ \`(])(\./)?(($tops)/[A-Za-z0-9_./<>-]*|Makefile|CMakeLists\.txt)" |
         sed -E 's/^[ `(]//; s/^\.\///' | sort -u)

exit $fail
