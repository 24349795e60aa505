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
  for r in "${p}_app" "${p}_app2" "${p}_owner"; do
    super -d postgres -c "drop role if exists $r" >/dev/null 2>&1 || true
  done
  rm -rf "$scratch"
}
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

# 6. A clerk's aliases: with password_file, through a pg_service.conf service, and with the
#    password left to libpq's password file; one whose password is too long for the block.
app_pw=$(sed -n "s/.*CREATE ROLE ${p}_app LOGIN PASSWORD '\(.*\)';/\1/p" <(guide_sql create-role))
[ ${#app_pw} -le 10 ] || fail "the guide's application password is over 10 bytes"
(umask 077; printf '%s\n' "$app_pw" >"$XDG_CONFIG_HOME/zy/store1.pass"
 printf '%s\n' "${app_pw}toolong" >"$XDG_CONFIG_HOME/zy/long.pass"
 echo "*:*:$p:${p}_app:$app_pw" >>"$HOME/.pgpass")
export PGSERVICEFILE=$scratch/pg_service.conf
printf '[%s]\nhost=%s\nport=%s\ndbname=%s\n' "$p" "$host" "$port" "$p" >"$PGSERVICEFILE"
cat >>"$ZY_ALIASES" <<INI

[store1]
driver=postgres
host=$host
port=$port
dbname=$p
user=${p}_app
password_file=$XDG_CONFIG_HOME/zy/store1.pass
sslmode=prefer                      ; the test server may have no certificate
connect_timeout=5                   ; seconds

[store1-svc]
driver=postgres
service=$p
user=${p}_app
password_file=$XDG_CONFIG_HOME/zy/store1.pass

[store1-pgpass]
driver=postgres
host=$host
port=$port
dbname=$p
user=${p}_app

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
[ "$(wc -l <"$scratch/rights.sh")" -ge 5 ] || fail "step 7 lists no commands"
while read -r -a cmd; do
  input=/dev/null
  [ "${cmd[1]}" = adduser ] && input=$scratch/clerk.pass
  run "$bin/${cmd[0]}" "${cmd[@]:1}" <"$input" >/dev/null || fail "step 7: ${cmd[*]}"
done <"$scratch/rights.sh"

# 8. The check on the clerk's PC, each way of giving the password.
for alias in store1 store1-svc store1-pgpass; do
  out=$(run "$bin/zydb" check "$alias") || fail "zydb check $alias: $out"
  grep -q '可以第一次登录了' <<<"$out" || fail "check $alias: $out"
done
if out=$(run "$bin/zydb" check store1-long); then fail "an 11+ byte password passed"; fi
grep -q '超过登录块的 10 字节' <<<"$out" || fail "check store1-long: $out"

# The clerk works: 货位管理 as 0105 through the application role, once with the password
# from password_file (in the login block), once from libpq's password file.
for alias in store1 store1-pgpass; do
  run "$bin/zyhost" --alias "$alias" --user 0105 --password-file "$scratch/clerk.pass" \
    --screen hwgl --screenshot "$scratch/$alias.png" || fail "zyhost on $alias"
  [ -s "$scratch/$alias.png" ] || fail "no screenshot on $alias"
done

# 9. A clerk at work: the clerk's planogram with the clerk's rights, through the clerk's alias.
guide_zydb '## 9\.' >"$scratch/clerk.sh"
[ -s "$scratch/clerk.sh" ] || fail "step 9 lists no command"
while read -r -a cmd; do
  (cd "$src/docs/samples" && run "$bin/${cmd[0]}" "${cmd[@]:1}") >"$scratch/clerk.out" 2>&1 \
    || { cat "$scratch/clerk.out" >&2; fail "step 9: ${cmd[*]}"; }
done <"$scratch/clerk.sh"
[ "$(super -d "$p" -Atc "select count(*) from tKcHwPlu where DepCode = '0101'")" -ge 4 ] \
  || fail "the clerk's assignments are missing"
run "$bin/zyhost" --alias store1 --user 0105 --password-file "$scratch/clerk.pass" \
  --screen hwgl --screenshot "$scratch/clerk.png" || fail "zyhost after the clerk's import"

# 10. Backups: the guide's dump and restore blocks as they stand (the owner's .pgpass line of
#     step 4 covers the restored database), checked as the clerk.
[ -n "$(guide_sh backup)" ] && [ -n "$(guide_sh restore)" ] || fail "no backup blocks"
(cd "$scratch" && export PGPORT=$port && unset PGPASSWORD PGUSER PGDATABASE \
  && eval "$(guide_sh backup)" && eval "$(guide_sh restore)") \
  || fail "the guide's backup and restore"
echo "*:*:${p}_restored:${p}_app:$app_pw" >>"$HOME/.pgpass"
printf '\n[restored]\ndriver=postgres\nhost=%s\nport=%s\ndbname=%s_restored\nuser=%s_app\n' \
  "$host" "$port" "$p" "$p" >>"$ZY_ALIASES"
out=$(run "$bin/zydb" check restored) || fail "check of the restored database: $out"
run "$bin/zydb" rights restored 0105 | grep -q '部门：0101' || fail "rights not restored"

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
printf '\n[restored-admin]\ndriver=postgres\nhost=%s\nport=%s\ndbname=%s_restored\nuser=%s_owner\n' \
  "$host" "$port" "$p" "$p" >>"$ZY_ALIASES"
if run "$bin/zydb" init restored-admin >/dev/null 2>"$scratch/newer.err"; then
  fail "init accepted a newer database"
fi
if out=$(run "$bin/zydb" check restored); then fail "check accepted a newer database"; fi
grep -q '比本程序的 [0-9]* 新' <<<"$out" || fail "check of a newer database: $out"

# 10. SQLite: zydb backup.
printf '\n[lite]\ndriver=sqlite\ndatabase=%s\n' "$scratch/lite.db" >>"$ZY_ALIASES"
run "$bin/zydb" init lite >/dev/null 2>&1 || fail "zydb init lite"
run "$bin/zydb" backup lite "$scratch/lite-copy.db" >/dev/null || fail "zydb backup"
[ "$(sqlite3 "$scratch/lite-copy.db" 'select max(Version) from zySchemaVersion')" = "$latest" ] \
  || fail "the SQLite copy is not the database"
echo "postgresql_guide: every step of docs/postgresql.md worked"
