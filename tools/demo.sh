#!/usr/bin/env bash
# Drives every exported function of libzelconnector through zelctl against a
# local platform simulator. Usage: tools/demo.sh BUILD_DIR
set -euo pipefail

BUILD=${1:?usage: demo.sh BUILD_DIR}
ZELCTL="$BUILD/tools/zelctl/zelctl"
SIM="$BUILD/tools/platform-sim/zel-platform-sim"
DOMAIN=$(sed -n 's/^ZEL_SERVICE_DOMAIN:STRING=//p' "$BUILD/CMakeCache.txt")
DOMAIN=${DOMAIN:-zel.tarvex.cloud}
ENVIRONMENT=demo
MERCHANT=5a0f6d8e-3c1b-4e2a-9f7d-2b8c4e6a1d30

WORK=$(mktemp -d "${TMPDIR:-/tmp}/zel-demo.XXXXXX")
SIM_PID=""
cleanup() {
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

heading() { printf '\n\033[1m== %s\033[0m\n' "$*"; }
show() { printf '$ zelctl %s\n' "$*"; "$ZELCTL" "$@"; }

heading "Starting the platform simulator (throw-away PKI in $WORK)"
"$SIM" --pki "$WORK/pki" --env "$ENVIRONMENT" --domain "$DOMAIN" >"$WORK/sim.out" 2>"$WORK/sim.err" &
SIM_PID=$!
for _ in $(seq 1 100); do
  grep -q '"control"' "$WORK/sim.out" 2>/dev/null && break
  kill -0 "$SIM_PID" 2>/dev/null || { cat "$WORK/sim.err" >&2; exit 1; }
  sleep 0.1
done
PORTS=$(head -n 1 "$WORK/sim.out")
port() { sed -n "s/.*\"$1\":\([0-9]*\).*/\1/p" <<<"$PORTS"; }
API_PORT=$(port api)
AUTH_PORT=$(port auth)
[ -n "$API_PORT" ] && [ -n "$AUTH_PORT" ] || { echo "simulator did not start" >&2; exit 1; }
echo "API host on 127.0.0.1:$API_PORT, authentication host on 127.0.0.1:$AUTH_PORT"

# The library reaches the simulator through connectTo entries in the
# parameters file; TLS still verifies the real host names.
export ZEL_PLATFORM_DIR="$WORK/pki/platform"
export ZEL_LOG_FILE="$WORK/zelconnector.log"
export ZELCTL_PATH="$WORK/app"
export ZELCTL_MERCHANT="$MERCHANT"
mkdir -m 0700 "$ZELCTL_PATH"
cat >"$ZELCTL_PATH/P720Parameters.json" <<JSON
{"zelEnvironment":"$ENVIRONMENT","connectTo":["api.$ENVIRONMENT.$DOMAIN:443:127.0.0.1:$API_PORT","auth.$ENVIRONMENT.$DOMAIN:9021:127.0.0.1:$AUTH_PORT"]}
JSON

heading "Proxy settings: initProxySettings, setProxySettings, getProxySettings, freeProxySettings"
show proxy get
show proxy set proxy.example.com 3128 --type http
show proxy get
show proxy clear
show proxy get

heading "Can the platform be reached?"
show check

heading "getMerchants"
show merchants

heading "getDeviceConfigurations"
show config '{"deviceModel":"P720","softwareVersion":"1.0.0"}'

heading "createTransaction"
TX_MESSAGE='{"amount":{"value":1250,"currency":"EUR"},"type":"PAYMENT","status":"APPROVED"}'
printf '$ zelctl tx create %s\n' "$TX_MESSAGE"
TX_REPLY=$("$ZELCTL" --raw tx create "$TX_MESSAGE")
echo "$TX_REPLY"
TX_ID=$(sed -n 's/^{"id":"\([^"]*\)".*/\1/p' <<<"$TX_REPLY")

heading "getTransactionById"
show tx get "$TX_ID"

heading "searchTransactions"
show tx search '{"type":"PAYMENT"}' --offset 0 --limit 5

heading "searchTransactionsDetails"
show tx details '{"type":"PAYMENT"}' --offset 0 --limit 1

heading "getSearchFields"
show tx fields

heading "getSearchFieldValues"
show tx values type

heading "uploadReceipts"
printf '%%PDF-1.4 merchant copy\n' >"$WORK/merchant.pdf"
printf '%%PDF-1.4 consumer copy\n' >"$WORK/consumer.pdf"
RECEIPT_MESSAGE="{\"transactionId\":\"$TX_ID\",\"types\":[\"MERCHANT\",\"CONSUMER\"]}"
printf '$ zelctl receipt upload ... --merchant-file merchant.pdf --consumer-file consumer.pdf\n'
RECEIPT_ID=$("$ZELCTL" --raw receipt upload "$RECEIPT_MESSAGE" \
  --merchant-file "$WORK/merchant.pdf" --consumer-file "$WORK/consumer.pdf")
echo "receipt $RECEIPT_ID"

heading "createShareReceiptAction"
show receipt share "$RECEIPT_ID" '{"channel":"EMAIL","recipient":"customer@example.com"}'

heading "getReceiptDownloadLink"
show receipt link "$RECEIPT_ID"

heading "Done: all fifteen functions answered"
