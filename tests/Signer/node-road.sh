#!/usr/bin/env bash
# Runs SignerNodeRoadTests against a real Ethereum node: ganache, installed from npm into the
# build tree (once; later runs reuse it) and started on loopback with chain id 1 and the known
# test wallet funded with 10 ETH. The test program puts its own HTTPS forwarder in front of it.
#
#     node-road.sh <folder for ganache> <SignerNodeRoadTests program>
#
# Exit 77 (skipped) only when npm is missing on a developer machine; in CI a missing npm fails,
# since scripts/install-deps installs it there.
set -euo pipefail

ganache_folder=$1
test_program=$2
phrase="abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about"

if ! command -v npm >/dev/null || ! command -v node >/dev/null; then
  if [ "${CI:-}" = "true" ]; then
    echo "node-road: npm is missing; scripts/install-deps installs it." >&2
    exit 1
  fi
  echo "node-road: skipped: npm is not installed here (scripts/install-deps installs nodejs and npm)."
  exit 77
fi

ganache="$ganache_folder/node_modules/.bin/ganache"
if [ ! -x "$ganache" ]; then
  echo "node-road: installing ganache into $ganache_folder"
  mkdir -p "$ganache_folder"
  npm install --prefix "$ganache_folder" --no-audit --no-fund --loglevel=error ganache@7 >&2
fi

# A free loopback port, asked of the system; ganache itself cannot listen on port 0.
port=$(node -e 'const s = require("net").createServer();
  s.listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); });')

# Its banner (the test phrase's keys) is dropped; its complaints are kept for a failed start.
errors="$ganache_folder/node-road-errors.log"
"$ganache" --server.host 127.0.0.1 --server.port "$port" --chain.chainId 1 \
  --wallet.mnemonic "$phrase" --wallet.totalAccounts 1 --wallet.defaultBalance 10 >/dev/null 2>"$errors" &
ganache_pid=$!
trap 'kill "$ganache_pid" 2>/dev/null; wait "$ganache_pid" 2>/dev/null || true' EXIT

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }

# Up to a minute for the node to listen; requests that come before its chain is ready wait.
for _ in $(seq 600); do
  listening && break
  if ! kill -0 "$ganache_pid" 2>/dev/null; then
    echo "node-road: ganache stopped at start:" >&2
    tail -n 20 "$errors" >&2
    exit 1
  fi
  sleep 0.1
done
if ! listening; then
  echo "node-road: ganache never listened on port $port" >&2
  exit 1
fi

TARVEL_TEST_NODE_PORT=$port "$test_program"
