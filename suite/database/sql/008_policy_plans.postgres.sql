-- Migration 008 (PostgreSQL): the functions the row-level security policies call keep their
-- plans for the session. As SQL functions with their own search_path they were never inlined,
-- so every statement a clerk ran planned their queries afresh: a save's hundred renumbering
-- updates each planned the user and department lookups, and the location lock was held that
-- much longer. As PL/pgSQL they plan once per session, and the department lookups find the
-- login user themselves (through an index on its role name) instead of calling a second
-- function. Same rows.
create index if not exists ixXtUserLoginRole on tXtUser (('zy_' || lower(UserCode)));
do $$
begin
  -- The rows' owner: the login user of the session (per-user layout), else none.
  execute format($f$
    create or replace function dbo.zyUserCode()
      returns varchar language plpgsql stable
      set search_path = pg_catalog, %1$I, pg_temp
    as 'begin
          return (select UserCode from %1$I.tXtUser
                   where ''zy_'' || lower(UserCode) = current_user);
        end'
  $f$, current_schema());
  -- LIKE patterns of the session user's department rights (a right on 01 covers 0101).
  execute format($f$
    create or replace function dbo.zyDeptPatterns()
      returns text[] language plpgsql stable
      set search_path = pg_catalog, %1$I, pg_temp
    as 'begin
          return (select coalesce(array_agg(dbo.prefixPattern(rtrim(R.DepCode))), ''{}'')
                    from %1$I.tXtRightDept R where R.UserCode = (select U.UserCode
                     from %1$I.tXtUser U where ''zy_'' || lower(U.UserCode) = current_user));
        end'
  $f$, current_schema());
  -- The session user's department right codes, trailing blanks dropped.
  execute format($f$
    create or replace function dbo.zyDeptPrefixes()
      returns text[] language plpgsql stable
      set search_path = pg_catalog, %1$I, pg_temp
    as 'begin
          return (select coalesce(array_agg(rtrim(R.DepCode)), ''{}'')
                    from %1$I.tXtRightDept R where R.UserCode = (select U.UserCode
                     from %1$I.tXtUser U where ''zy_'' || lower(U.UserCode) = current_user));
        end'
  $f$, current_schema());
  -- Whether the session user may maintain locations with the flag given ("IsInsert",
  -- "IsUpdate", "IsDelete"): extended function 1 of Kc0106 through an enabled group.
  execute format($f$
    create or replace function dbo.zyMayMaintainHw(pFlag text)
      returns boolean language plpgsql stable
      set search_path = pg_catalog, %1$I, pg_temp
    as 'begin
          return exists (select 1 from %1$I.tXtRightFunc R
            join %1$I.tXtUserSub S on S.UGrpCode = R.UGrpCode
            join %1$I.tXtUserGrp G on G.UGrpCode = R.UGrpCode and G.IsForbid = ''0''
            join %1$I.tXtRightFuncEx X on X.UGrpCode = R.UGrpCode and X.FunCode = R.FunCode
                                     and X.FunExCode = ''1''
           where S.UserCode = (select U.UserCode from %1$I.tXtUser U
                                where ''zy_'' || lower(U.UserCode) = current_user)
             and R.FunCode = ''Kc0106''
             and R.IsExtend = ''1''
             and case pFlag when ''IsInsert'' then R.IsInsert when ''IsUpdate'' then R.IsUpdate
                            when ''IsDelete'' then R.IsDelete end = ''1'');
        end'
  $f$, current_schema());
end $$;
