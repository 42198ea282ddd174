#!/usr/bin/env bash
# Checks the Debian packages made by `./run package`: their control data, that dpkg
# would install them on this machine, and that they work once unpacked into a
# scratch root: the consumer project builds and runs against the unpacked
# library, and zelctl --help runs when the tools package exists.
#
# The man pages of the public headers must be in the library package.
#
# On CI (CI=true) or with ZEL_DPKG_INSTALL=1, as root, the packages are also really
# installed with dpkg -i, zelctl --help runs from /usr/bin with the system's loader,
# `man 3 createTransaction` shows the installed page (man-db),
# and the packages are purged again, so the machine is left as it was. This step is
# skipped when dpkg already knows one of the packages: an installation of the
# machine's owner is never replaced or removed.
#   tools/check-packages.sh <directory with the .deb files>
set -euo pipefail
root_dir=$(cd "$(dirname "$0")/.." && pwd)
pkgdir=$(cd "$1" && pwd)
shopt -s nullglob
debs=("$pkgdir"/*.deb)
lib_deb=("$pkgdir"/libzelconnector_*.deb)
tools_deb=("$pkgdir"/zelconnector-tools_*.deb)
[ ${#lib_deb[@]} -eq 1 ] || { echo "no libzelconnector package in $pkgdir" >&2; exit 1; }

for deb in "${debs[@]}"; do
  echo "== $(basename "$deb")"
  dpkg-deb --field "$deb" Package Version Architecture Depends
  dpkg-deb --contents "$deb" | awk '{print "   " $6 ($7 ? " " $7 " " $8 : "")}'
done

if [ "$(id -u)" -eq 0 ]; then
  # Dependencies and file conflicts as dpkg -i sees them, without changing the system.
  dpkg --dry-run -i "${debs[@]}" >/dev/null
  echo "dpkg --dry-run -i: the packages install here"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for deb in "${debs[@]}"; do dpkg -x "$deb" "$scratch/root"; done
multiarch=$(gcc -print-multiarch)
libdir=lib/$multiarch
[ -e "$scratch/root/usr/$libdir/libzelconnector.so.1" ] || { echo "library not in /usr/$libdir" >&2; exit 1; }
# The reference pages: one per exported function, `man 3 createTransaction` included.
man3=$scratch/root/usr/share/man/man3
for name in $(cat "$root_dir/tests/abi/zelconnector.symbols") zel_connector.h proxy_settings.h ErrorCode; do
  [ -e "$man3/$name.3" ] || { echo "man page $name.3 missing from the packages" >&2; exit 1; }
done
grep -q '^createTransaction \\- Records a payment transaction' "$man3/createTransaction.3" ||
  { echo "createTransaction.3 has no content" >&2; exit 1; }
echo "man pages: $(ls "$man3" | wc -l) in /usr/share/man/man3"

rc=0
ZEL_WORK_DIR=$scratch/consumer ZEL_PREFIX=$scratch/root/usr ZEL_LIBDIR=$libdir \
  ZEL_VERSION=$(dpkg-deb --field "${lib_deb[0]}" Version) "$root_dir/tests/consumer/run-consumer-test.sh" || rc=$?
[ $rc -eq 0 ] || [ $rc -eq 77 ] || exit $rc

if [ ${#tools_deb[@]} -eq 1 ]; then
  for tool in zelctl zel-platform-sim; do
    [ -x "$scratch/root/usr/bin/$tool" ] || { echo "$tool missing from the tools package" >&2; exit 1; }
  done
  LD_LIBRARY_PATH=$scratch/root/usr/$libdir "$scratch/root/usr/bin/zelctl" --help
fi

real_install() {
  local names=() name status
  for deb in "${debs[@]}"; do names+=("$(dpkg-deb --field "$deb" Package)"); done
  for name in "${names[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$name" 2>/dev/null || true)
    if [ -n "$status" ] && [ "${status:0:2}" != "un" ] && [ "${status:0:2}" != "pn" ]; then
      echo "dpkg -i: skipped, $name is already known to dpkg ($status)"
      return 0
    fi
  done
  trap 'dpkg --purge "${names[@]}" >/dev/null || true; rm -rf "$scratch"' EXIT
  dpkg -i "${debs[@]}"
  if [ ${#tools_deb[@]} -eq 1 ]; then
    # Debian merges /lib into /usr/lib: the loader may name either.
    ldd /usr/bin/zelctl | grep -Eq "libzelconnector\.so\.1 => (/usr)?/$libdir/libzelconnector\.so\.1 " ||
      { echo "zelctl does not load the installed library" >&2; ldd /usr/bin/zelctl >&2; exit 1; }
    /usr/bin/zelctl --help >/dev/null
    echo "dpkg -i: zelctl --help runs from /usr/bin"
  fi
  # The page as a developer reads it after installing the package.
  # man -w names the function's own page.
  case "$(man -w 3 createTransaction)" in
    /usr/share/man/man3/*createTransaction.3) ;;
    *) echo "man 3 createTransaction does not find the installed page: $(man -w 3 createTransaction)" >&2; exit 1 ;;
  esac
  MANWIDTH=80 man 3 createTransaction 2>/dev/null | grep -q 'Records a payment transaction' ||
    { echo "man 3 createTransaction does not show the function's page" >&2; exit 1; }
  echo "dpkg -i: man 3 createTransaction shows the installed page"
  dpkg --purge "${names[@]}"
  for name in "${names[@]}"; do
    if dpkg-query -W "$name" >/dev/null 2>&1; then echo "$name is still known to dpkg" >&2; exit 1; fi
  done
  trap 'rm -rf "$scratch"' EXIT
  echo "dpkg -i, dpkg --purge: the packages install and leave no trace"
}
if [ "$(id -u)" -eq 0 ] && { [ "${CI:-}" = true ] || [ "${ZEL_DPKG_INSTALL:-0}" = 1 ]; }; then
  real_install
fi
echo "packages checked"
