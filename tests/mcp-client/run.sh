#!/bin/sh
# Runs one of the Node tests of `morvend mcp`: skipped (exit 77) only when
# node is absent.
#   run.sh <client.mjs | inspector.mjs> <morvend binary> [<portal-double binary>]
here=$(cd "$(dirname "$0")" && pwd)
script=$1
shift
if ! command -v node >/dev/null 2>&1; then
  echo "SKIPPED: node is not installed; the MCP client tests need Node 18 or later"
  exit 77
fi
for package in @modelcontextprotocol/sdk @modelcontextprotocol/inspector ajv; do
  if [ ! -d "$here/node_modules/$package" ]; then
    echo "FAILED: $package is not installed in $here/node_modules: run scripts/install-deps (npm ci there)" >&2
    exit 1
  fi
done
exec node "$here/$script" "$@"
