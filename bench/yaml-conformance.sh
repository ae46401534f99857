#!/usr/bin/env bash
# Weighs YAML parsers by the case table of tests/project/yaml_cases.hpp
# (malformed and well-formed project files written from the YAML 1.2
# grammar's productions): builds a small driver against each parser library
# installed here (libfyaml, yaml-cpp, libyaml) and, given a build folder, also
# runs `morvend validate` on every case. `-v` lists the cases each got wrong.
#   bench/yaml-conformance.sh [build] [-v]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-}
verbose=${2:-}
[ "$build" = "-v" ] && { build=""; verbose=-v; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

flags=() libs=()
have() { pkg-config --exists "$1"; }
if have libfyaml; then flags+=(-DHAVE_FYAML $(pkg-config --cflags libfyaml)); libs+=($(pkg-config --libs libfyaml)); fi
if have yaml-cpp; then flags+=(-DHAVE_YAMLCPP $(pkg-config --cflags yaml-cpp)); libs+=($(pkg-config --libs yaml-cpp)); fi
if have yaml-0.1; then flags+=(-DHAVE_LIBYAML $(pkg-config --cflags yaml-0.1)); libs+=($(pkg-config --libs yaml-0.1)); fi
g++ -std=c++23 -O1 -I"$root/tests" "${flags[@]}" "$root/bench/yaml_conformance.cpp" -o "$work/conformance" "${libs[@]}"

args=()
[ -n "$verbose" ] && args+=(-v)
if [ -n "$build" ]; then
  [ -x "$build/morvend" ] || { echo "yaml-conformance.sh: no $build/morvend (build first)" >&2; exit 1; }
  args+=(--morvend "$(cd "$build" && pwd)/morvend" "$work")
fi
"$work/conformance" "${args[@]}"
