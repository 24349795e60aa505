-- The per-user layout (zydb per-user, and zydb init on a new database), run by the owner in
-- one transaction. Every clerk's login role is a member of the role "<prefix>_clerk", which
-- holds what every user may do; the groups' roles "<prefix>_grp_<group>" add the function
-- rights of 货位管理 (zydb keeps them in step with tXtRightFunc). Row-level security narrows the rows to the
-- user's departments, as the screens do; the owner and superusers are not narrowed.
do $$
declare
  s text := current_schema();
  clerk text;
  t text;
begin
  update zyLogin set RolePrefix = left(current_database(), 40) where RolePrefix = '';
  clerk := (select RolePrefix from zyLogin) || '_clerk';
  if not exists (select 1 from pg_roles where rolname = clerk) then
    execute format('create role %I nologin noinherit', clerk);
  end if;
  execute format('revoke connect, temporary on database %I from public', current_database());
  execute format('grant connect on database %I to %I', current_database(), clerk);
  execute format('grant usage on schema %I, dbo to %I', s, clerk);
  execute format('revoke all on all tables in schema %I from public', s);
  foreach t in array array['tBmHw', 'tBmDept', 'tXtPlu', 'tXtKc', 'tXtKcAuxInfor', 'tXtUserGrp',
                           'tXtUserSub', 'tXtRightFunc', 'tXtRightFuncEx', 'tXtRightDept',
                           'zySchemaVersion', 'zyLogin', 'tKcHwPlu'] loop
    execute format('grant select on %I.%I to %I', s, lower(t), clerk);
  end loop;
  execute format('grant select (UserCode, UserName) on %I.txtuser to %I', s, clerk);
  -- 以盘定销 has no function right: every user, within the department rights.
  execute format('grant select, insert, update, delete on %I.tkcypdx to %I', s, clerk);
  -- Adding items locks the location's row (SELECT ... FOR UPDATE needs UPDATE); the policy
  -- below lets only location maintainers change a location.
  execute format('grant update on %I.tbmhw to %I', s, clerk);
  execute format('grant insert on %I.txtsyslog to %I', s, clerk);
  execute format('revoke execute on all functions in schema dbo from public');
  execute format('grant execute on function dbo.sKcShowHwPlu(varchar, varchar, varchar, text,'
                 ' text), dbo.sKcShowYpDxPlu(varchar, text, text), dbo.sKcInsertHw(varchar,'
                 ' varchar, varchar, varchar, numeric, numeric, varchar), dbo.prefixPattern(text),'
                 ' dbo.zyUserCode(), dbo.zyDeptPatterns(), dbo.zyDeptPrefixes(),'
                 ' dbo.zyMayMaintainHw(text), dbo.zyShowHwPluText(varchar, varchar, varchar,'
                 ' text, text), dbo.zyShowYpDxPluText(varchar, text, text) to %I', clerk);

  foreach t in array array['tkchwplu', 'tkcypdx', 'txtkc', 'tbmhw', 'txtsyslog'] loop
    execute format('alter table %I.%I enable row level security', s, t);
  end loop;
  -- Items at locations, ties and stock: the rows of the user's departments only, tested by the
  -- leakproof "^@" so that the statements' own leakproof tests still use the indexes.
  foreach t in array array['tkchwplu', 'tkcypdx', 'txtkc'] loop
    execute format('drop policy if exists zy_departments on %I.%I', s, t);
    execute format('create policy zy_departments on %I.%I using'
                   ' (DepCode::text ^@ any ((select dbo.zyDeptPrefixes())::text[]))'
                   ' with check (DepCode::text ^@ any ((select dbo.zyDeptPrefixes())::text[]))',
                   s, t);
  end loop;
  -- Locations: everybody reads them and may lock them; changes need the maintenance right.
  execute format('drop policy if exists zy_read on %I.tbmhw', s);
  execute format('create policy zy_read on %I.tbmhw for select using (true)', s);
  execute format('drop policy if exists zy_insert on %I.tbmhw', s);
  execute format('create policy zy_insert on %I.tbmhw for insert'
                 ' with check (dbo.zyMayMaintainHw(''IsInsert''))', s);
  execute format('drop policy if exists zy_update on %I.tbmhw', s);
  execute format('create policy zy_update on %I.tbmhw for update using (true)'
                 ' with check (dbo.zyMayMaintainHw(''IsUpdate''))', s);
  execute format('drop policy if exists zy_delete on %I.tbmhw', s);
  execute format('create policy zy_delete on %I.tbmhw for delete'
                 ' using (dbo.zyMayMaintainHw(''IsDelete''))', s);
  -- The operation log: entries in the session's own user code only; nothing is read back.
  execute format('drop policy if exists zy_own_entries on %I.txtsyslog', s);
  execute format('create policy zy_own_entries on %I.txtsyslog for insert'
                 ' with check (UserCode = dbo.zyUserCode())', s);
  update zyLogin set Layout = 'user';
end $$;
