#!/bin/sh
# Runs the Node test of `morvend lsp`: skipped (exit 77) only when node is
# absent.
#   run.sh <morvend binary>
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v node >/dev/null 2>&1; then
  echo "SKIPPED: node is not installed; the LSP client test needs Node 18 or later"
  exit 77
fi
if [ ! -d "$here/node_modules/vscode-languageserver-protocol" ]; then
  echo "FAILED: vscode-languageserver-protocol is not installed in $here/node_modules: run scripts/install-deps (npm ci there)" >&2
  exit 1
fi
exec node "$here/client.mjs" "$@"
