#!/usr/bin/env bash
# Style checks of `./run test`:
#   1. clang-format (.clang-format): every C and C++ file in the tree is formatted;
#      `./run format` fixes what this reports.
#   2. clang-tidy (.clang-tidy): the sources of the library and the platform library,
#      compiled as in the build tree given (default build/). The tools and tests are left
#      out: the simulator's HTTP server header alone makes each of its files cost more
#      than a library file, and ./run test must stay short on two cores.
#   tools/check-style.sh [build-dir]
set -euo pipefail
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

# The compile commands of the build tree give clang-tidy the flags of each file.
cmake -S "$root" -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
echo "clang-tidy: sources under src/ and platform/"
start=$SECONDS
if ! run-clang-tidy -quiet -p "$build" -j "$jobs" "^$root/(src|platform)/" >"$build/clang-tidy.log" 2>&1; then
  sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" | grep -E '(error|warning):' | sort -u >&2 || cat "$build/clang-tidy.log" >&2
  echo "clang-tidy: findings above (full log: $build/clang-tidy.log)" >&2
  exit 1
fi
echo "clang-tidy: clean ($((SECONDS - start)) s)"
