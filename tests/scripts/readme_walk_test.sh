#!/usr/bin/env bash
# Follows README's "A new store": the alias as it stands there, then the block's zydb and
# zyhost lines exactly, in their order, from the source folder (the sample files are
# docs/samples/). The clerk's password comes from a file where a person would type it; zyhost
# logs in with it and renders 货位管理 instead of opening a window. With "postgres" the same
# lines run on a new database of the test server (PGHOST, PGPORT, PGUSER), the alias "store"
# pointing there instead.
#   readme_walk_test.sh SOURCE_DIR BUILD_DIR [sqlite|postgres]
set -euo pipefail
src=$1
bin=$2/bin
readme=$src/README.md
engine=${3:-sqlite}
scratch=$(mktemp -d)
pgdb=zyrw$$_$RANDOM
cleanup() {
  [ "$engine" = postgres ] && psql -X -q -d postgres -c "drop database if exists $pgdb with (force)" \
    >/dev/null 2>&1
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "readme_walk: $*" >&2; exit 1; }

export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_STATE_HOME=$scratch/state
export XDG_DATA_HOME=$scratch/home/.local/share ZY_SHM_NAMESPACE=zyt_readme_$$_
export ZY_ALIASES=$XDG_CONFIG_HOME/zy/aliases.ini QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME/zy"

section=$(sed -n '/^### A new store, from an empty database/,/^## /p' "$readme")
[ -n "$section" ] || fail "README has no new-store section"
# The alias block, its database moved from /home/me into this run's home.
sed -n '/^```ini$/,/^```$/p' <<<"$section" | sed '1d;$d' | sed "s|/home/me|$HOME|" \
  >"$ZY_ALIASES"
grep -q '^\[store\]$' "$ZY_ALIASES" || fail "no [store] alias in the section"
db=$HOME/.local/share/zy/store.db
q() { sqlite3 "$db" "$1"; }
if [ "$engine" = postgres ]; then
  psql -X -q -d postgres -c "create database $pgdb" || fail "no test server"
  printf '[store]\ndriver=postgres\nhost=%s\nport=%s\ndbname=%s\nuser=%s\n' \
    "${PGHOST:-localhost}" "${PGPORT:-5432}" "$pgdb" "${PGUSER:-postgres}" >"$ZY_ALIASES"
  q() { psql -X -A -t -d "$pgdb" -c "$1"; }
fi
# The commands: the section's zydb and zyhost lines, comments cut off.
grep -E '^(zydb|zyhost) ' <<<"$section" | sed 's/ *#.*$//' >"$scratch/walk.txt"
[ "$(grep -c '^zydb import-' "$scratch/walk.txt")" -ge 5 ] || fail "the walk imports too little"
(umask 077; echo 'clerk-pass' >"$scratch/clerk.pass")

cd "$src"
while read -r -a cmd; do
  input=/dev/null extra=()
  [ "${cmd[1]}" = adduser ] && input=$scratch/clerk.pass
  [ "${cmd[0]}" = zyhost ] \
    && extra=(--password-file "$scratch/clerk.pass" --screen hwgl --screenshot "$scratch/hwgl.png")
  "$bin/${cmd[0]}" "${cmd[@]:1}" "${extra[@]}" <"$input" >"$scratch/out" 2>&1 \
    || { cat "$scratch/out" >&2; fail "${cmd[*]}"; }
  if [[ "${cmd[1]}" == import-* ]]; then
    grep -q '拒绝 0 行' "$scratch/out" || { cat "$scratch/out" >&2; fail "${cmd[*]} refused rows"; }
    grep -q '^已写入 [1-9]' "$scratch/out" || { cat "$scratch/out" >&2; fail "${cmd[*]} wrote nothing"; }
  fi
done <"$scratch/walk.txt"

[ -s "$scratch/hwgl.png" ] || fail "zyhost rendered no screen for the clerk"
[ "$(q "select count(*) from tKcHwPlu where DepCode = '0101'")" -ge 4 ] \
  || fail "the clerk's assignments are missing"
"$bin/zydb" rights store 0105 | grep -q '部门：0101' || fail "the clerk's rights"
[ "$(q "select count(*) from tXtSysLog where LogContent like '导入%'")" -eq 5 ] \
  || fail "each import should leave one log row"
echo "readme_walk: README's new store worked from the empty database to the clerk ($engine)"
