#!/usr/bin/env bash
# Builds the consumer project against an installed zelconnector twice, once through
# find_package and once through pkg-config, and runs both programs of each build.
# ctest ("consumer_install") installs the build tree into a scratch prefix first;
# tools/check-packages.sh points it at the contents of the Debian packages.
#
# Environment:
#   ZEL_WORK_DIR    scratch directory (removed and recreated)
#   ZEL_BUILD_DIR   build tree to install into $ZEL_WORK_DIR/prefix, or
#   ZEL_PREFIX      an installed tree to use as it is
#   ZEL_LIBDIR      library directory below the prefix (CMAKE_INSTALL_LIBDIR)
#   ZEL_VERSION     version the installed library must report
#   ZEL_CC, ZEL_CXX compilers (default cc, c++)
#   ZEL_TOOLCHAIN   toolchain file of a cross build (optional)
#   ZEL_EMULATOR    command that runs target programs, e.g. "qemu-arm" (optional)
#   ZEL_PKG_CONFIG_LIBDIR  the target's own .pc directories (optional, cross builds)
#   ZEL_NM          nm of the target (default nm)
set -euo pipefail

src=$(cd "$(dirname "$0")" && pwd)
work=$ZEL_WORK_DIR
cc=${ZEL_CC:-cc}
cxx=${ZEL_CXX:-c++}
rm -rf "$work"
mkdir -p "$work"

if [ -n "${ZEL_PREFIX:-}" ]; then
  prefix=$ZEL_PREFIX
else
  prefix=$work/prefix
  cmake --install "$ZEL_BUILD_DIR" --prefix "$prefix" >"$work/install.log"
fi
for f in include/zelconnector/zel_connector.h include/zelconnector/proxy_settings.h \
         "$ZEL_LIBDIR/libzelconnector.so" "$ZEL_LIBDIR/libzelconnector.so.1" "$ZEL_LIBDIR/libzelplatform.so.1" \
         "$ZEL_LIBDIR/pkgconfig/zelconnector.pc" "$ZEL_LIBDIR/cmake/zelconnector/zelconnectorConfig.cmake" \
         "$ZEL_LIBDIR/cmake/zelconnector/zelconnectorConfigVersion.cmake"; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
# Only the two public headers are installed.
extra=$(find "$prefix/include" -type f ! -name zel_connector.h ! -name proxy_settings.h)
[ -z "$extra" ] || { echo "unexpected headers installed: $extra" >&2; exit 1; }

# The consumers call the proxy functions; until the library has them there is nothing to run.
for f in initProxySettings freeProxySettings setProxySettings getProxySettings; do
  if ! "${ZEL_NM:-nm}" -D --defined-only "$prefix/$ZEL_LIBDIR/libzelconnector.so" | grep -qw "$f"; then
    echo "libzelconnector has no $f yet: skipped"
    exit 77
  fi
done

run() {
  local program=$1 dir=$2
  mkdir -p "$dir"
  # shellcheck disable=SC2086  # the emulator is a command with its arguments
  ${ZEL_EMULATOR:-} "$program" "$dir"
}

echo "== find_package"
cmake_args=(-S "$src" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix"
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
[ -n "${ZEL_TOOLCHAIN:-}" ] && cmake_args+=(-DCMAKE_TOOLCHAIN_FILE="$ZEL_TOOLCHAIN")
cmake "${cmake_args[@]}" >"$work/cmake-configure.log" || { cat "$work/cmake-configure.log"; exit 1; }
grep -F "from $prefix/" "$work/cmake-configure.log" || { echo "package not taken from $prefix" >&2; exit 1; }
cmake --build "$work/cmake-build"
run "$work/cmake-build/consumer_c" "$work/app-cmake-c"
run "$work/cmake-build/consumer_cxx" "$work/app-cmake-cxx"

echo "== pkg-config"
pcdir=$prefix/$ZEL_LIBDIR/pkgconfig
if [ -n "${ZEL_PKG_CONFIG_LIBDIR:-}" ]; then
  export PKG_CONFIG_LIBDIR="$pcdir:$ZEL_PKG_CONFIG_LIBDIR" PKG_CONFIG_PATH=
else
  export PKG_CONFIG_PATH="$pcdir${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
fi
pc=(pkg-config)
# A package unpacked outside / still names its final prefix; point it at the copy.
[ "$(pkg-config --variable=prefix zelconnector)" = "$prefix" ] || pc+=(--define-variable=prefix="$prefix")
version=$("${pc[@]}" --modversion zelconnector)
[ "$version" = "$ZEL_VERSION" ] || { echo "pkg-config reports version $version, expected $ZEL_VERSION" >&2; exit 1; }
read -r -a cflags <<<"$("${pc[@]}" --cflags zelconnector)"
read -r -a libs <<<"$("${pc[@]}" --libs zelconnector)"
libdir=$("${pc[@]}" --variable=libdir zelconnector)
[ "$libdir" = "$prefix/$ZEL_LIBDIR" ] || { echo "pkg-config libdir $libdir is not $prefix/$ZEL_LIBDIR" >&2; exit 1; }
mkdir -p "$work/pc-build"
"$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror "${cflags[@]}" "$src/consumer.c" -o "$work/pc-build/consumer_c" \
  "${libs[@]}" -Wl,-rpath,"$libdir"
"$cxx" -std=c++11 -Wall -Wextra -Wpedantic -Werror "${cflags[@]}" "$src/consumer.cpp" \
  -o "$work/pc-build/consumer_cxx" "${libs[@]}" -Wl,-rpath,"$libdir"
run "$work/pc-build/consumer_c" "$work/app-pc-c"
run "$work/pc-build/consumer_cxx" "$work/app-pc-cxx"
echo "consumers built and ran against $prefix"
