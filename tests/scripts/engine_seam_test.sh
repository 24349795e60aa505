#!/usr/bin/env bash
# What SQLite and PostgreSQL do differently stays in platform/db's backend pair: outside them no
# code compares engines, takes the driver's native handle, includes the engines' own client
# headers or names a Qt driver. docs/ARCHITECTURE.md ("Engines") names what may.
#   engine_seam_test.sh SOURCE_DIR
set -uo pipefail
src=$1
cd "$src" || exit 2
status=0
# Lines of the code matching pattern, less those of the files allowed (a regular expression of
# paths).
offending() {
  local pattern=$1 allowed=$2 what=$3 hits
  hits=$(grep -rnE --include='*.cpp' --include='*.h' "$pattern" platform src shared suite \
    | grep -vE "^($allowed):" | grep -vE '^[^:]+:[0-9]+:\s*//')
  if [ -n "$hits" ]; then
    echo "$what:" >&2
    echo "$hits" >&2
    status=1
  fi
}
# The enumeration itself, the alias file's driver= names, and the backends' factory.
offending 'Engine::' \
  'platform/db/(Dialect\.h|AliasRegistry\.(h|cpp)|Backend\.cpp|(Sqlite|Postgres)Backend\.h)' \
  'an engine compared outside the backends'
offending '(driver\(\)|result\(\))\s*->\s*handle\(\)|\.handle\(\)' \
  'platform/db/(Sqlite|Postgres)Backend\.cpp' \
  "the driver's native handle taken outside the backends"
offending '#include\s*<(sqlite3|libpq-fe)\.h>' \
  'platform/db/(Sqlite|Postgres)[A-Za-z]*\.cpp' \
  "an engine's client header outside the backends' files"
offending '"(QSQLITE|QPSQL)"' \
  'platform/db/(Sqlite|Postgres)Backend\.cpp' \
  'a Qt driver named outside the backends'
exit $status
