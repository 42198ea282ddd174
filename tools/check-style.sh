#!/usr/bin/env bash
# Style checks of `./run test`:
#   1. clang-format (.clang-format): every C and C++ file in the tree is formatted;
#      `./run format` fixes what this reports.
#   2. clang-tidy (.clang-tidy): the sources of the library, the platform library and the
#      tools (zelctl, the simulator), compiled as in the build tree given (default build/).
#      The tests are left out: they are many, and each pulls in gtest and the HTTP
#      server header, which would make ./run test much longer on two cores.
#   tools/check-style.sh [--format-only] [build-dir]
set -euo pipefail
format_only=0
if [ "${1:-}" = --format-only ]; then
  format_only=1
  shift
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
jobs=${JOBS:-2}
cd "$root"

mapfile -d '' sources < <(git ls-files -z --cached --others --exclude-standard -- '*.c' '*.cpp' '*.h' '*.hpp')
echo "clang-format: ${#sources[@]} files"
if ! clang-format --dry-run --Werror "${sources[@]}"; then
  echo "clang-format: files above are not formatted; run ./run format" >&2
  exit 1
fi
[ $format_only -eq 0 ] || exit 0

# The compile commands of the build tree give clang-tidy the flags of each file.
cmake -S "$root" -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
echo "clang-tidy: sources under src/, platform/ and tools/"
start=$SECONDS
if ! run-clang-tidy -quiet -p "$build" -j "$jobs" "^$root/(src|platform|tools)/" >"$build/clang-tidy.log" 2>&1; then
  sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" | grep -E '(error|warning):' | sort -u >&2 || cat "$build/clang-tidy.log" >&2
  echo "clang-tidy: findings above (full log: $build/clang-tidy.log)" >&2
  exit 1
fi
echo "clang-tidy: clean ($((SECONDS - start)) s)"
