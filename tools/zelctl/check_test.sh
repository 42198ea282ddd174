#!/usr/bin/env bash
# zelctl check against a simulator that is not running must name the failing step.
set -euo pipefail
ZELCTL=$1
SIM=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$SIM" --pki "$WORK/pki" --env test --gen-pki-only >/dev/null
# A port nobody listens on: bind and release one.
PORT=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])' 2>/dev/null || echo 9)
mkdir -m 0700 "$WORK/app"
printf '{"zelEnvironment":"test","connectTo":["auth.test.zel.tarvex.cloud:9021:127.0.0.1:%s","api.test.zel.tarvex.cloud:443:127.0.0.1:%s"]}' \
  "$PORT" "$PORT" >"$WORK/app/P720Parameters.json"
set +e
OUT=$(ZEL_PLATFORM_DIR="$WORK/pki/platform" "$ZELCTL" --path "$WORK/app" check 2>&1)
STATUS=$?
set -e
echo "$OUT"
[ "$STATUS" -eq 1 ] || { echo "expected exit status 1, got $STATUS"; exit 1; }
grep -q '^\[FAIL\] tls .*auth.test.zel.tarvex.cloud:9021' <<<"$OUT" || { echo "the failing step is not named"; exit 1; }
grep -q '^\[ok\]   identity' <<<"$OUT"
