#!/bin/sh
# Runs one of the Node checks of `morvend schema`: skipped (exit 77) only when
# node is absent.
#   run.sh <ajv.mjs | editor.mjs> <morvend binary> <source tree>
here=$(cd "$(dirname "$0")" && pwd)
script=$1
shift
if ! command -v node >/dev/null 2>&1; then
  echo "SKIPPED: node is not installed; the schema checks need Node 18 or later"
  exit 77
fi
for package in ajv yaml yaml-language-server; do
  if [ ! -d "$here/node_modules/$package" ]; then
    echo "FAILED: $package is not installed in $here/node_modules: run scripts/install-deps (npm ci there)" >&2
    exit 1
  fi
done
exec node "$here/$script" "$@"
