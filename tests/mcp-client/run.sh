#!/bin/sh
# The MCP SDK client test: skipped (exit 77) only when node is absent.
#   run.sh <morvend binary> <portal-double binary>
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v node >/dev/null 2>&1; then
  echo "SKIPPED: node is not installed; the MCP SDK client test needs Node 18 or later"
  exit 77
fi
if [ ! -d "$here/node_modules/@modelcontextprotocol/sdk" ]; then
  echo "FAILED: the MCP SDK is not installed in $here/node_modules: run scripts/install-deps (npm ci there)" >&2
  exit 1
fi
exec node "$here/client.mjs" "$@"
