#!/usr/bin/env bash
# The database server fails while clerks work: a primary and a synchronous streaming standby on
# loopback ports of this machine (a scratch folder, started as the postgres OS user when run as
# root: initdb refuses root), zyloadtest's clients working through an alias that names both,
# the primary's postmaster killed (SIGKILL) mid-run and the standby promoted, as the failover
# manager of docs/high-availability.md does; the clients go on. Then the old primary is rewound
# and rejoins as the standby, and the same again the other way round. zyloadtest checks its
# invariants on the new primary each time (every save a client saw succeed is there, whole).
# Every server of the scratch folder is stopped at the end, whatever happened.
#   failover_test.sh SOURCE_DIR BUILD_DIR [CLIENTS]
#   failover_test.sh --fail-over FROM TO      (zyloadtest runs this mid-run; ZY_FO_SCRATCH)
set -euo pipefail
pgbin=/usr/lib/postgresql/15/bin
if [ "$(id -u)" = 0 ]; then
  as_pg() { (cd / && runuser -u postgres -- "$@"); }
else
  as_pg() { "$@"; }
fi
psql_on() { # NODE SQL...: as the servers' superuser, over loopback TCP
  local node=$1; shift
  env -u PGSERVICE -u PGPASSWORD -u PGTARGETSESSIONATTRS PGHOST=127.0.0.1 \
    PGPORT="${port[$node]}" PGUSER=postgres psql -X -q -At -v ON_ERROR_STOP=1 -d postgres "$@"
}

# Fails FROM over to TO, as the failover manager does: SIGKILL of FROM's postmaster, TO
# promoted; TO then commits without a synchronous standby until FROM rejoins. Prints how long
# TO took to take writes.
if [ "${1:-}" = --fail-over ]; then
  from=$2 to=$3 scratch=$ZY_FO_SCRATCH
  source "$scratch/ports"
  t0=$(date +%s%N)
  kill -KILL "$(head -1 "$scratch/$from/postmaster.pid")"
  as_pg "$pgbin/pg_ctl" -D "$scratch/$to" -w -t 60 promote >/dev/null
  psql_on "$to" -c "alter system set synchronous_standby_names = ''" \
    -c "select pg_reload_conf()" >/dev/null
  t1=$(date +%s%N)
  echo "failover $from->$to: the new primary took writes $(( (t1 - t0) / 1000000 )) ms" \
    "after the old one was killed"
  exit 0
fi
self=$(realpath "$0")
src=$1
bin=$2/bin
clients=${3:-4}
doc=$src/docs/high-availability.md
fail() { echo "failover: $*" >&2; exit 1; }
[ -x "$pgbin/pg_ctl" ] || fail "PostgreSQL 15 is not installed (scripts/setup test)"

scratch=$(mktemp -d /tmp/zyfailover.XXXXXX)
chmod 755 "$scratch"
[ "$(id -u)" = 0 ] && chown postgres: "$scratch"
cleanup() {
  for node in a b; do
    if [ -f "$scratch/$node/postmaster.pid" ]; then
      as_pg "$pgbin/pg_ctl" -D "$scratch/$node" -m immediate -w stop >/dev/null 2>&1 || true
    fi
  done
  rm -rf "$scratch"
}
trap cleanup EXIT
trap "exit 1" INT TERM HUP

# Two free loopback ports between 20000 and the kernel's ephemeral range (from 32768 on): a
# port there may be the local end of any client's connection, and the server could not bind it.
port_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null || return 1
  ! command -v ss >/dev/null || [ -z "$(ss -Htan "( sport = :$1 )")" ]
}
for _ in $(seq 50); do
  pa=$((20000 + RANDOM % 12000)) pb=$((pa + 1))
  port_free "$pa" && port_free "$pb" && break
done
port_free "$pa" && port_free "$pb" || fail "no free ports"
declare -A port=([a]=$pa [b]=$pb)

# The guide's settings of a node ("# guide:node-settings"), as they stand.
guide_block() {
  sed -n "/^# guide:$1\$/,/^\`\`\`\$/p" "$doc" | sed '1d;$d'
}
settings=$(guide_block node-settings)
[ -n "$settings" ] || fail "docs/high-availability.md lacks its node-settings block"

start_node() {
  as_pg "$pgbin/pg_ctl" -D "$scratch/$1" -l "$scratch/$1.log" -w -t 60 start >/dev/null \
    || { cat "$scratch/$1.log" >&2; fail "node $1 did not start"; }
}
# Waits until NODE streams to the primary PRIMARY synchronously.
wait_sync() {
  local standby=$1 primary=$2
  for _ in $(seq 300); do
    [ "$(psql_on "$primary" -c "select count(*) from pg_stat_replication
                                 where application_name = '$standby' and sync_state = 'sync'")" \
      = 1 ] && return 0
    sleep 0.1
  done
  fail "node $standby does not replicate synchronously from $primary"
}
# NODE streams from PRIMARY: its conninfo names it, so that the primary's
# synchronous_standby_names may name it.
make_standby() {
  local node=$1 primary=$2
  as_pg touch "$scratch/$node/standby.signal"
  as_pg sh -c "cat >>'$scratch/$node/postgresql.auto.conf'" <<CONF
primary_conninfo = 'host=127.0.0.1 port=${port[$primary]} user=postgres application_name=$node'
port = ${port[$node]}
CONF
}

# The primary a: the guide's settings; trust on loopback only, for this test alone.
as_pg "$pgbin/initdb" -D "$scratch/a" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 \
  >/dev/null
as_pg sh -c "cat >>'$scratch/a/postgresql.conf'" <<CONF
$settings
listen_addresses = '127.0.0.1'
unix_socket_directories = '$scratch'
port = $pa
max_connections = 100
CONF
start_node a
# The standby b: a base backup of a, streaming from it.
as_pg "$pgbin/pg_basebackup" -h 127.0.0.1 -p "$pa" -U postgres -D "$scratch/b" -X stream \
  -c fast >/dev/null
make_standby b a
start_node b
wait_sync b a

# The clients' alias names both servers (zyloadtest writes it from PG*); the primary is the
# one that takes writes.
export PGHOST=127.0.0.1,127.0.0.1 PGUSER=postgres PGDATABASE=postgres
export PGTARGETSESSIONATTRS=read-write
unset PGPASSWORD PGSERVICE || true

declare -p port >"$scratch/ports"
export ZY_FO_SCRATCH=$scratch

run_load() { # FROM TO
  local out=$scratch/load_$1$2.txt
  ZY_TEST_ENGINE=postgres PGPORT="${port[$1]},${port[$2]}" timeout 600 \
    "$bin/zyloadtest" --clients "$clients" --rounds 5 \
    --failover "'$self' --fail-over $1 $2" | tee "$out"
  grep -q 'invariants: .*all hold' "$out" || fail "invariants violated in $1->$2"
}

run_load a b
# a rejoins as b's standby: rewound to where their histories part, then streaming.
# pg_rewind first completes a's crash recovery; the killed postmaster's backends must be gone.
rewound=
for _ in $(seq 10); do
  if as_pg "$pgbin/pg_rewind" -D "$scratch/a" \
       --source-server="host=127.0.0.1 port=$pb user=postgres dbname=postgres" \
       >"$scratch/rewind.log" 2>&1; then
    rewound=1; break
  fi
  sleep 0.2
done
if [ -z "$rewound" ]; then
  # As the failover manager does when a's own WAL no longer reaches back far enough.
  echo "failover: pg_rewind could not rewind a ($(tail -1 "$scratch/rewind.log"));" \
    "a new base backup"
  rm -rf "$scratch/a"
  as_pg "$pgbin/pg_basebackup" -h 127.0.0.1 -p "$pb" -U postgres -D "$scratch/a" -X stream \
    -c fast >/dev/null
fi
make_standby a b
start_node a
psql_on b -c "alter system set synchronous_standby_names = '*'" -c "select pg_reload_conf()" \
  >/dev/null
wait_sync a b
[ "$(psql_on a -c 'select pg_is_in_recovery()')" = t ] || fail "a did not rejoin as a standby"
# A standby seen through the program: zydb check names it; a connection to it counts as lost.
check_alias() { # NAME HOSTS PORTS ATTRS
  printf '[%s]\ndriver=postgres\nhost=%s\nport=%s\ndbname=postgres\nuser=postgres\n%s\n' \
    "$1" "$2" "$3" "${4:+target_session_attrs=$4}" >>"$scratch/aliases.ini"
}
check_alias standby 127.0.0.1 "$pa" any
check_alias cluster 127.0.0.1,127.0.0.1 "$pa,$pb" ""
out=$(ZY_ALIASES=$scratch/aliases.ini "$bin/zydb" check standby 2>&1) \
  && fail "zydb check passed a standby: $out"
grep -q "127.0.0.1:$pa 是备库（只读）" <<<"$out" || fail "zydb check on the standby: $out"
out=$(ZY_ALIASES=$scratch/aliases.ini "$bin/zydb" check cluster 2>&1) || true
grep -q "127.0.0.1:$pb 是主库（可写）" <<<"$out" || fail "zydb check on the cluster: $out"
ZY_TEST_ENGINE=postgres PGHOST=127.0.0.1 PGPORT=$pb ZY_TEST_STANDBY_PORT=$pa \
  "$bin/test_platform_db" --gtest_filter='*AConnectionToAStandbyCountsAsLost*' \
  >"$scratch/standby.log" 2>&1 || { cat "$scratch/standby.log" >&2; fail "the standby test"; }
grep -q 'PASSED.*1 test' "$scratch/standby.log" \
  || { cat "$scratch/standby.log" >&2; fail "the standby test did not run"; }
echo "failover: zydb check names the standby and the primary; a connection to the standby" \
  "counts as lost"

run_load b a
echo "failover: both ways, every invariant held"
