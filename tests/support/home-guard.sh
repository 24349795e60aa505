#!/bin/sh
# The home every test process is started with: "prepare DIR" makes it empty and read-only,
# "check DIR" fails when anything was written under it since.
set -eu
dir=$2
case "$1" in
  prepare)
    if [ -d "$dir" ]; then chmod -R u+w "$dir"; rm -rf "$dir"; fi
    mkdir -p "$dir"
    chmod 0555 "$dir"
    ;;
  check)
    [ -d "$dir" ] || { echo "the test home $dir is gone"; exit 1; }
    if [ -n "$(find "$dir" -mindepth 1 -print -quit)" ]; then
      echo "tests wrote under the home they were given ($dir):"
      find "$dir" -mindepth 1
      exit 1
    fi
    echo "the test home $dir is untouched"
    ;;
  *) echo "usage: home-guard.sh prepare|check DIR" >&2; exit 2 ;;
esac
