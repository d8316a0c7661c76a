#!/usr/bin/env bash
# Checks that every ELF program and library under the given folders can be
# loaded as far as its read-only-after-relocation range goes: that range
# (PT_GNU_RELRO) must lie inside one LOAD segment, page by page. The loader makes it
# read-only after relocation with mprotect; a range starting on a page no LOAD
# segment maps fails with "cannot apply additional memory protection after
# relocation", and the program does not start. Debian 12's mold 1.10 linked
# such programs, which ones depending on section sizes.
#
#   relro_inside_load.sh DIR...          every ELF file below each DIR
#   relro_inside_load.sh --listing FILE  one saved `readelf -lW` listing
#
# Exit status 0 when every file holds, 1 naming each that does not (or when
# the folders hold no ELF file at all: a check of nothing is no pass), 2 on a
# usage error.
set -uo pipefail

# Reads a `readelf -lW` listing on stdin; prints the faults, one a line.
# The loader protects whole pages: from the page holding the range's start up
# to (not including) the page holding its end, so those pages must be mapped
# by LOAD segments (each maps from the page of its start to the page after its
# end). A range that starts and ends in one page is not protected at all.
page=$(getconf PAGESIZE 2>/dev/null || echo 4096)
check_listing() {
  local type vaddr memsz relro=() loads=() line
  while read -r line; do
    read -r type _ vaddr _ _ memsz _ <<<"$line"
    case "$type" in
      LOAD) loads+=("$(( vaddr / page * page )) $(( (vaddr + memsz + page - 1) / page * page ))") ;;
      GNU_RELRO) relro+=("$((vaddr)) $((vaddr + memsz))") ;;
    esac
  done
  local r start end first last l lstart lend inside
  for r in "${relro[@]}"; do
    read -r start end <<<"$r"
    first=$(( start / page * page ))
    last=$(( end / page * page ))
    [ "$first" -lt "$last" ] || continue
    inside=0
    for l in "${loads[@]}"; do
      read -r lstart lend <<<"$l"
      if [ "$first" -ge "$lstart" ] && [ "$last" -le "$lend" ]; then inside=1; break; fi
    done
    if [ "$inside" -eq 0 ]; then
      printf 'GNU_RELRO 0x%x-0x%x: pages 0x%x-0x%x lie in no LOAD segment\n' "$start" "$end" "$first" "$last"
    fi
  done
}

if [ $# -eq 2 ] && [ "$1" = "--listing" ]; then
  faults="$(check_listing <"$2")"
  if [ -n "$faults" ]; then
    sed "s|^|$2: |" <<<"$faults"
    exit 1
  fi
  exit 0
fi
if [ $# -eq 0 ]; then
  echo "usage: $0 DIR... | --listing FILE" >&2
  exit 2
fi

bad=0
checked=0
while IFS= read -r -d '' file; do
  # ELF files only: the folders hold scripts, pictures and texts too.
  [ "$(head -c 4 "$file" 2>/dev/null | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  listing="$(readelf -lW "$file" 2>/dev/null)" || continue
  checked=$((checked + 1))
  faults="$(check_listing <<<"$listing")"
  if [ -n "$faults" ]; then
    sed "s|^|$file: |" <<<"$faults"
    bad=1
  fi
done < <(find "$@" -type f \( -perm -u+x -o -name '*.so' -o -name '*.so.*' \) -print0)
echo "relro_inside_load: $checked ELF files checked"
if [ "$checked" -eq 0 ]; then
  echo "relro_inside_load: no ELF file found under $*: nothing was checked" >&2
  exit 1
fi
exit "$bad"
