#!/usr/bin/env bash
# Follows docs/postgresql.md step by step against the PostgreSQL server of the test run
# (scripts/test's throwaway cluster; PGHOST, PGPORT, PGUSER name its superuser), running the
# guide's "-- guide:" SQL blocks as they stand, with the names made unique to this run.
# pg_hba.conf and the listen address cannot be changed on a shared test server: those two
# steps are left out.
#   postgresql_guide_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
bin=$2/bin
doc=$src/docs/postgresql.md
scratch=$(mktemp -d)
p=zyg$$_$RANDOM                      # stands for "zystore" of the guide
superuser_env=(PGUSER="${PGUSER:-postgres}" PGPASSWORD="${PGPASSWORD:-}")
fail() { echo "postgresql_guide: $*" >&2; exit 1; }
super() { env "${superuser_env[@]}" psql -X -q -v ON_ERROR_STOP=1 "$@"; }
cleanup() {
  for d in "$p" "${p}_restored"; do
    super -d postgres -c "drop database if exists $d with (force)" >/dev/null 2>&1 || true
  done
  for r in "${p}_app" "${p}_app2" "${p}_owner" "${p}_clerk" "${p}_grp_HW" $demo_roles; do
    super -d postgres -c "drop role if exists $r" >/dev/null 2>&1 || true
  done
  rm -rf "$scratch"
}
# The login roles of the demo's users and of step 7's clerk (role names are the cluster's).
demo_roles="zy_0001 zy_1001 zy_1002 zy_1003 zy_2001 zy_9001 zy_0105"
for g in 01 02 03 04 09; do demo_roles="$demo_roles ${p}_grp_$g"; done
trap cleanup EXIT
# A "-- guide:NAME" block of the guide, with this run's names.
guide_sql() {
  sed -n "/^-- guide:$1\$/,/^\`\`\`\$/p" "$doc" | sed '$d' | sed "s/zystore/$p/g"
}
# A "# guide:NAME" shell block, with this run's names and server; "su postgres -c '...'" (the
# server's superuser, as root) runs the command with the test server's superuser instead.
guide_sh() {
  sed -n "/^# guide:$1\$/,/^\`\`\`\$/p" "$doc" | sed '1d;$d' \
    | sed "s|zystore|$p|g; s|db1\.store\.lan|$host|g; s/^su postgres -c '\(.*\)'\$/as_super \1/"
}
as_super() { env "${superuser_env[@]}" "$@"; }
# The zydb commands of a part of the guide (from a heading to the next), comments cut off.
guide_zydb() {
  sed -n "/^$1/,/^#/p" "$doc" | sed '1d' | grep '^zydb ' | sed 's/ *#.*$//' \
    | sed "s/zystore-admin/$p-admin/g"
}
[ -n "$(guide_sql create-database)" ] && [ -n "$(guide_sql create-role)" ] \
  || fail "the guide lacks its -- guide: blocks"

# The programs run as a clerk's account would: own home, no superuser password around.
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_STATE_HOME=$scratch/state
export ZY_ALIASES=$XDG_CONFIG_HOME/zy/aliases.ini ZY_SHM_NAMESPACE=zyt_guide_$$_
export QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME/zy"
host=${PGHOST:-localhost} port=${PGPORT:-5432}
run() { env -u PGPASSWORD -u PGUSER -u PGDATABASE "$@"; }

# 2. The database and its owner.
guide_sql create-database | super -d postgres

# 4. Schema: the owner's alias, its password in ~/.pgpass.
cat >"$ZY_ALIASES" <<INI
[$p-admin]
driver=postgres
host=$host
port=$port
dbname=$p
user=${p}_owner
INI
# The guide's ~/.pgpass line, host and port left open for the test server.
grep -m1 '^db1\.store\.lan:5432:.*:zystore_owner:' "$doc" | sed 's/^db1\.store\.lan:5432:/*:*:/' \
  | (umask 077; cat >"$HOME/.pgpass")
grep -q "^\*:\*:\*:zystore_owner:Own3r-pass-2026\$" "$HOME/.pgpass" \
  || fail "the guide's .pgpass line does not cover the restored database"
sed -i "s/zystore/$p/g" "$HOME/.pgpass"
run "$bin/zydb" init "$p-admin" >"$scratch/init.out" 2>"$scratch/init.err" \
  || { cat "$scratch/init.err" >&2; fail "zydb init as the owner"; }
grep -q '检查：没有登录用户' "$scratch/init.err" || fail "init did not end with the check"
[ "$(super -d "$p" -Atc "select Layout || ' ' || RolePrefix from zyLogin")" = "user $p" ] \
  || fail "init did not make the new database per-user"

# 4. The store's master data: the guide's imports, in the folder of the sample files.
guide_zydb '### The store.s master data' >"$scratch/master.sh"
[ "$(grep -c '^zydb import-' "$scratch/master.sh")" -eq 4 ] || fail "step 4 lists no imports"
grep -q 'zydb demo' "$doc" && fail "the guide should not need zydb demo"
while read -r -a cmd; do
  (cd "$src/docs/samples" && run "$bin/${cmd[0]}" "${cmd[@]:1}") >"$scratch/import.out" 2>&1 \
    || { cat "$scratch/import.out" >&2; fail "step 4: ${cmd[*]}"; }
  grep -q '拒绝 0 行' "$scratch/import.out" || fail "step 4: ${cmd[*]} refused rows"
done <"$scratch/master.sh"

# 5. The application role, by the guide's SQL as the superuser on the database; then by
#    zydb create-role as the owner holding CREATEROLE, as the guide puts first: over the role
#    the SQL made (its rights set again) and for a new one. Nothing of a refused run stays.
guide_sql create-role | super -d "$p"
super -d postgres -c "ALTER ROLE ${p}_owner CREATEROLE"
for role in "${p}_app" "${p}_app2"; do
  sed -n "s/.*CREATE ROLE ${p}_app LOGIN PASSWORD '\(.*\)';/\1/p" <(guide_sql create-role) \
    | run "$bin/zydb" create-role "$p-admin" "$role" >"$scratch/role.out" 2>&1 \
    || { cat "$scratch/role.out" >&2; fail "zydb create-role $role as the owner"; }
done
[ "$(super -d "$p" -Atc "select has_column_privilege('${p}_app2', 'txtuser', 'pwdsalt', 'SELECT')
  or rolcreaterole from pg_roles where rolname = '${p}_app2'")" = f ] \
  || fail "create-role gave more than the program's rights"
# A create-role the server refuses shows no password in its error (nor in the server's log,
# checked at the end): the server only ever receives the SCRAM verifier.
super -d postgres -c "ALTER ROLE ${p}_owner NOCREATEROLE"
if echo 'Leak9pw' | run "$bin/zydb" create-role "$p-admin" "${p}_app3" >"$scratch/refused.out" 2>&1
then fail "create-role without CREATEROLE succeeded"; fi
grep -q 'Leak9pw' "$scratch/refused.out" && fail "create-role printed the password"
grep -qi 'permission denied' "$scratch/refused.out" || fail "create-role: $(cat "$scratch/refused.out")"
super -d postgres -c "ALTER ROLE ${p}_owner CREATEROLE"

# 6. A clerk's aliases: as the clerk who logs in, directly and through a pg_service.conf
#    service; one of the shared layout whose password is too long for the block.
app_pw=$(sed -n "s/.*CREATE ROLE ${p}_app LOGIN PASSWORD '\(.*\)';/\1/p" <(guide_sql create-role))
[ ${#app_pw} -le 10 ] || fail "the guide's application password is over 10 bytes"
(umask 077; printf '%s\n' "${app_pw}toolong" >"$XDG_CONFIG_HOME/zy/long.pass")
export PGSERVICEFILE=$scratch/pg_service.conf
printf '[%s]\nhost=%s\nport=%s\ndbname=%s\n' "$p" "$host" "$port" "$p" >"$PGSERVICEFILE"
cat >>"$ZY_ALIASES" <<INI

[store1]
driver=postgres
host=$host
port=$port
dbname=$p
login=user
sslmode=prefer                      ; the test server may have no certificate
connect_timeout=5                   ; seconds

[store1-svc]
driver=postgres
service=$p
login=user

[store1-long]
driver=postgres
host=$host
port=$port
dbname=$p
user=${p}_app
password_file=$XDG_CONFIG_HOME/zy/long.pass
INI

# 7. Users and rights: the guide's commands, on this run's admin alias.
(umask 077; echo 'clerk-pass' >"$scratch/clerk.pass")
sed -n '/^## 7\./,/^## 8\./p' "$doc" | grep '^zydb ' | sed 's/ *#.*$//' \
  | sed "s/zystore-admin/$p-admin/g" >"$scratch/rights.sh"
[ "$(wc -l <"$scratch/rights.sh")" -ge 6 ] || fail "step 7 lists no commands"
while read -r -a cmd; do
  input=/dev/null
  case "${cmd[1]}" in adduser|passwd) input=$scratch/clerk.pass ;; esac
  run "$bin/${cmd[0]}" "${cmd[@]:1}" <"$input" >/dev/null || fail "step 7: ${cmd[*]}"
done <"$scratch/rights.sh"
[ "$(super -d "$p" -Atc "select rolcanlogin and not rolcreaterole and not rolsuper
  and pg_has_role('zy_0105', '${p}_grp_HW', 'MEMBER') from pg_roles where rolname = 'zy_0105'")" = t ] \
  || fail "adduser did not make 0105's role as step 5 says"
echo 'toolong-pass' | run "$bin/zydb" passwd "$p-admin" 0105 >/dev/null 2>&1 \
  && fail "passwd took a password over 10 bytes"

# 8. The check on the clerk's PC, as the clerk, directly and through the service.
for alias in store1 store1-svc; do
  out=$(run "$bin/zydb" check "$alias" --user 0105 <"$scratch/clerk.pass") \
    || fail "zydb check $alias: $out"
  grep -q '可以第一次登录了' <<<"$out" || fail "check $alias: $out"
done
if out=$(echo 'wrong-pw' | run "$bin/zydb" check store1 --user 0105); then
  fail "check passed with a wrong password"
fi
if out=$(run "$bin/zydb" check store1-long); then fail "an 11+ byte password passed"; fi
grep -q '超过登录块的 10 字节' <<<"$out" || fail "check store1-long: $out"

# The clerk works: 货位管理 and 以盘定销 as 0105 with the password typed at the login.
for alias in store1 store1-svc; do
  run "$bin/zyhost" --alias "$alias" --user 0105 --password-file "$scratch/clerk.pass" \
    --screen hwgl --screenshot "$scratch/$alias.png" || fail "zyhost on $alias"
  [ -s "$scratch/$alias.png" ] || fail "no screenshot on $alias"
done
run "$bin/zyhost" --alias store1 --user 0105 --password-file "$scratch/clerk.pass" \
  --screen ypdx --screenshot "$scratch/ypdx.png" || fail "以盘定销 as 0105"
[ -s "$scratch/ypdx.png" ] || fail "no screenshot of 以盘定销"

# 9. A clerk at work: the clerk's planogram with the clerk's rights, through the clerk's alias.
guide_zydb '## 9\.' >"$scratch/clerk.sh"
[ -s "$scratch/clerk.sh" ] || fail "step 9 lists no command"
while read -r -a cmd; do
  (cd "$src/docs/samples" && run "$bin/${cmd[0]}" "${cmd[@]:1}" <"$scratch/clerk.pass") \
    >"$scratch/clerk.out" 2>&1 || { cat "$scratch/clerk.out" >&2; fail "step 9: ${cmd[*]}"; }
done <"$scratch/clerk.sh"
[ "$(super -d "$p" -Atc "select count(*) from tKcHwPlu where DepCode = '0101'")" -ge 4 ] \
  || fail "the clerk's assignments are missing"
run "$bin/zyhost" --alias store1 --user 0105 --password-file "$scratch/clerk.pass" \
  --screen hwgl --screenshot "$scratch/clerk.png" || fail "zyhost after the clerk's import"
# psql with 0105's password sees the rows of 0105's department only.
super -d "$p" -c "insert into tKcHwPlu values ('ZZ', 'P', '99', 1)" >/dev/null
clerk_sql() { run env PGPASSWORD=clerk-pass psql -X -Atq -h "$host" -p "$port" -U zy_0105 -d "$p" -c "$1"; }
[ "$(clerk_sql "select count(*) from tKcHwPlu where DepCode not like '0101%'")" = 0 ] \
  || fail "psql as 0105 sees other departments"
[ "$(clerk_sql "select count(*) from tKcHwPlu where DepCode like '0101%'")" -ge 4 ] \
  || fail "psql as 0105 does not see 0105's rows"
super -d "$p" -c "delete from tKcHwPlu where HwCode = 'ZZ'" >/dev/null

# 10. Backups: the guide's dump and restore blocks as they stand (the owner's .pgpass line of
#     step 4 covers the restored database), checked as the clerk.
[ -n "$(guide_sh backup)" ] && [ -n "$(guide_sh restore)" ] || fail "no backup blocks"
(cd "$scratch" && export PGPORT=$port && unset PGPASSWORD PGUSER PGDATABASE \
  && eval "$(guide_sh backup)" && eval "$(guide_sh restore)") \
  || fail "the guide's backup and restore"
printf '\n[restored]\ndriver=postgres\nhost=%s\nport=%s\ndbname=%s_restored\nlogin=user\n' \
  "$host" "$port" "$p" >>"$ZY_ALIASES"
printf '\n[restored-admin]\ndriver=postgres\nhost=%s\nport=%s\ndbname=%s_restored\nuser=%s_owner\n' \
  "$host" "$port" "$p" "$p" >>"$ZY_ALIASES"
out=$(run "$bin/zydb" check restored --user 0105 <"$scratch/clerk.pass") \
  || fail "check of the restored database: $out"
run "$bin/zydb" rights restored-admin 0105 | grep -q '部门：0101' || fail "rights not restored"
[ "$(stat -c %a "$scratch/$p-$(date +%F).dump")" = 600 ] || fail "the dump is not 0600"

# Beyond the guide, on the restored copy as its owner: zydb demo refuses the store's rows and
# names them; with --replace it runs, analyzing only its own tables (the owner may not analyze
# the system catalogues, and the demo should not try).
printf '\n[restored-owner]\ndriver=postgres\nhost=%s\nport=%s\ndbname=%s_restored\nuser=%s_owner\n' \
  "$host" "$port" "$p" "$p" >>"$ZY_ALIASES"
(umask 077; echo 'demo-pass1' >"$scratch/demo.pass")
if run "$bin/zydb" demo restored-owner --items 20 --password-file "$scratch/demo.pass" \
  >"$scratch/demo.out" 2>&1; then
  fail "zydb demo went over the store's data"
fi
grep -q '用户组 1 个：HW' "$scratch/demo.out" || { cat "$scratch/demo.out" >&2; fail "demo refusal"; }
run "$bin/zydb" demo restored-owner --items 20 --password-file "$scratch/demo.pass" --replace \
  >"$scratch/demo.out" 2>&1 || { cat "$scratch/demo.out" >&2; fail "zydb demo --replace"; }
if grep -qi 'superuser' "$scratch/demo.out"; then cat "$scratch/demo.out" >&2; fail "analyze warnings"; fi

# 11. Upgrades: a database newer than the program is refused by init and check.
latest=$(super -d "${p}_restored" -Atc "select max(Version) from zySchemaVersion")
super -d "${p}_restored" -c \
  "insert into zySchemaVersion (Version, AppliedAt) values ($((latest + 1)), 'later')"
if run "$bin/zydb" init restored-admin >/dev/null 2>"$scratch/newer.err"; then
  fail "init accepted a newer database"
fi
if out=$(run "$bin/zydb" check restored --user 0105 <"$scratch/clerk.pass"); then
  fail "check accepted a newer database"
fi
grep -q '比本程序的 [0-9]* 新' <<<"$out" || fail "check of a newer database: $out"

# 10. SQLite: zydb backup.
printf '\n[lite]\ndriver=sqlite\ndatabase=%s\n' "$scratch/lite.db" >>"$ZY_ALIASES"
run "$bin/zydb" init lite >/dev/null 2>&1 || fail "zydb init lite"
run "$bin/zydb" backup lite "$scratch/lite-copy.db" >/dev/null || fail "zydb backup"
[ "$(stat -c %a "$scratch/lite-copy.db")" = 600 ] || fail "the SQLite copy is not 0600"
[ "$(sqlite3 "$scratch/lite-copy.db" 'select max(Version) from zySchemaVersion')" = "$latest" ] \
  || fail "the SQLite copy is not the database"
# No password of this run in the server's log (scripts/test's cluster keeps it beside its
# configuration).
server_log=$(ls "${PG_CLUSTER_CONF_ROOT:-/nonexistent}"/../log/*.log 2>/dev/null | head -1)
if [ -n "$server_log" ]; then
  # log_connections (as step 5 sets it): the refused login above is there with its role.
  grep -q 'password authentication failed for user "zy_0105"' "$server_log" \
    || fail "the server's log does not name the role of a failed login"
  for secret in Leak9pw clerk-pass demo-pass1 toolong-pass "$app_pw"; do
    grep -qF -- "$secret" "$server_log" && fail "the server's log holds the password $secret"
  done
fi
echo "postgresql_guide: every step of docs/postgresql.md worked"
