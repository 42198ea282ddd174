#!/usr/bin/env bash
# run-fuzzer.sh FUZZER CORPUS_DIR OUT_DIR [libFuzzer options...]
# Runs every input of CORPUS_DIR first (seeds and the inputs of crashes found earlier),
# then fuzzes. New inputs go to OUT_DIR/corpus and crash inputs to OUT_DIR/crashes:
# the checked-in corpus never changes. A dictionary beside the corpus
# (fuzz/dict/<target>.dict) is used when present.
set -euo pipefail
fuzzer=$1 corpus=$2 out=$3
shift 3
name=$(basename "$corpus")
dict="$(dirname "$corpus")/../dict/$name.dict"
options=(-timeout=10 -rss_limit_mb=2048 -artifact_prefix="$out/crashes/")
[ -f "$dict" ] && options+=(-dict="$dict")
mkdir -p "$corpus" "$out/corpus" "$out/crashes"
exec "$fuzzer" "${options[@]}" "$@" "$out/corpus" "$corpus"
