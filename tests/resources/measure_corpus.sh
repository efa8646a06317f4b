#!/bin/bash
# Runs resource_probe under valgrind over the corpus of fetch_corpus.sh, the
# 3D engine alone and the world runner on each file, and on seeded mutants
# of a sample of them (the world runner only), four at a time.
#   tests/resources/measure_corpus.sh PROBE [CACHE] [MUTANTS_PER_FILE] [SAMPLE_EVERY]
# PROBE is build/tests/resources/resource_probe. Writes CACHE/measure/*.tsv
# (file, how, exit status, valgrind errors, result) and prints a summary.
set -euo pipefail
PROBE="$(realpath "$1")"
CACHE="${2:-${QUARVEL_CORPUS:-$HOME/.cache/quarvel-corpus}}"
MUTANTS="${3:-3}"
EVERY="${4:-4}"
OUT="$CACHE/measure"
mkdir -p "$OUT"

run() {  # how kind file [seed]
  set -o pipefail
  local log result rc=0 errors
  log="$(mktemp)"
  result="$(timeout 150 valgrind -q --error-exitcode=99 --log-file="$log" "$PROBE" "$@" 2>/dev/null | tail -n 1)" || rc=$?
  errors="$(grep -c -E '^==[0-9]+== (Invalid |Conditional jump|Use of uninitialised|Syscall param|Mismatched|Source and destination|Argument .* fishy)' "$log" || true)"
  rm -f "$log"
  printf '%s\t%s\t%s\t%s\t%s\n' "$2:$3${4:+#$4}" "$1" "$rc" "$errors" "${result:-none}"
}
export -f run
export PROBE

{
  sed 's/^/texture\t/' "$CACHE/images.txt"
  sed 's/^/font\t/' "$CACHE/fonts.txt"
} > "$OUT/files.tsv"

while IFS=$'\t' read -r kind file; do
  printf '%s\0%s\0%s\0%s\0%s\0%s\0' engine "$kind" "$file" world "$kind" "$file"
done < "$OUT/files.tsv" | xargs -0 -n 3 -P 4 bash -c 'run "$@"' _ > "$OUT/files_results.tsv"

awk -F'\t' -v every="$EVERY" -v mutants="$MUTANTS" '$1 == "texture" && NR % every == 0 {
  for (s = 1; s <= mutants; ++s) printf "world\t%s\t%s\t%d\n", $1, $2, NR * 1000 + s }' "$OUT/files.tsv" |
  tr '\t\n' '\0\0' | xargs -0 -n 4 -P 4 bash -c 'run "$@"' _ > "$OUT/mutants_results.tsv"

/usr/bin/python3 "$(dirname "$0")/summarise_corpus.py" "$OUT"
