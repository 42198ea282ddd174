#!/usr/bin/env bash
# zelctl check compares the device clock with the Date of a platform answer: an
# offset beyond 5 minutes is named (how far, ahead or behind), one within it is not.
# zelctl runs under faketime (LD_PRELOAD), the simulator on the real clock.
set -euo pipefail
ZELCTL=$1
SIM=$2
DOMAIN=${3:-zel.tarvex.cloud}
command -v faketime >/dev/null || { echo "SKIP: faketime is not installed"; exit 77; }
[ "$(faketime '2001-02-03 04:05:06' date +%Y 2>/dev/null)" = 2001 ] ||
  { echo "SKIP: faketime has no effect here (LD_PRELOAD does not reach the program)"; exit 77; }

WORK=$(mktemp -d)
SIM_PID=""
cleanup() {
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
"$SIM" --pki "$WORK/pki" --env test --domain "$DOMAIN" >"$WORK/sim.out" 2>"$WORK/sim.err" &
SIM_PID=$!
for _ in $(seq 1 300); do
  grep -q '"control"' "$WORK/sim.out" 2>/dev/null && break
  kill -0 "$SIM_PID" 2>/dev/null || { cat "$WORK/sim.err"; exit 1; }
  sleep 0.1
done
port() { sed -n "s/.*\"$1\":\([0-9]*\).*/\1/p" "$WORK/sim.out" | head -n 1; }
API_PORT=$(port api)
AUTH_PORT=$(port auth)
[ -n "$API_PORT" ] && [ -n "$AUTH_PORT" ] || { echo "the simulator did not start"; exit 1; }
mkdir -m 0700 "$WORK/app"
printf '{"zelEnvironment":"test","connectTo":["auth.test.%s:9021:127.0.0.1:%s","api.test.%s:443:127.0.0.1:%s"]}' \
  "$DOMAIN" "$AUTH_PORT" "$DOMAIN" "$API_PORT" >"$WORK/app/P720Parameters.json"

# offset of the device clock | exit status | the clock line expected
CASES=(
  "+4m|0|^\[ok\]   clock      the device clock agrees with the platform's \(within 5 minutes\)$"
  "-4m|0|^\[ok\]   clock      the device clock agrees with the platform's \(within 5 minutes\)$"
  "+6m|1|^\[FAIL\] clock      the device clock is 3[56][0-9] s ahead of the platform's \(Date: .* GMT\): "
  "-6m|1|^\[FAIL\] clock      the device clock is 3[56][0-9] s behind the platform's \(Date: .* GMT\): "
)
failed=0
for c in "${CASES[@]}"; do
  IFS='|' read -r offset status expected <<<"$c"
  set +e
  OUT=$(ZEL_PLATFORM_DIR="$WORK/pki/platform" DONT_FAKE_MONOTONIC=1 faketime -f "$offset" \
    "$ZELCTL" --path "$WORK/app" check 2>&1)
  STATUS=$?
  set -e
  echo "--- device clock $offset"
  echo "$OUT"
  grep -Eq '^\[ok\]   tls ' <<<"$OUT" || { echo "FAILED ($offset): the platform was not reached"; failed=1; continue; }
  [ "$(grep -Ec '^\[(ok|FAIL)\] +clock ' <<<"$OUT")" -eq 1 ] || { echo "FAILED ($offset): not exactly one clock line"; failed=1; }
  grep -Eq "$expected" <<<"$OUT" || { echo "FAILED ($offset): expected a clock line matching: $expected"; failed=1; }
  [ "$STATUS" -eq "$status" ] || { echo "FAILED ($offset): exit status $STATUS, expected $status"; failed=1; }
done
exit "$failed"
