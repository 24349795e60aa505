-- Migration 006 (PostgreSQL): the login layout and what every layout needs hardened.
-- zyLogin holds one row: "shared" (every PC connects as one application role and the host
-- checks the password against tXtUser) or "user" (each login user is a login role of its own,
-- "zy_" + the code in lower case, and the server checks the password). A database migrated
-- here keeps "shared"; zydb init makes a new one "user", zydb per-user moves one. RolePrefix
-- begins the names of the database's clerk and group roles ("<prefix>_clerk",
-- "<prefix>_grp_<group>"): the database's name when it became per-user, kept when it is
-- renamed or restored under another name, so that its grants still name those roles.
create table zyLogin (
  Layout     varchar(10) not null primary key,
  RolePrefix varchar(40) not null default ''
);
insert into zyLogin (Layout) values ('shared');

-- Nobody but the owner creates objects in the schemas the program uses: a function or an
-- operator of a clerk's making could otherwise be picked up by the owner's statements. The
-- public schema of a database made before PostgreSQL 15 belongs to the superuser; its CREATE
-- is then left to the superuser (zydb check refuses the database until it is revoked).
do $$
begin
  if pg_has_role(current_user, (select nspowner from pg_namespace
                                  where nspname = current_schema()), 'USAGE') then
    execute format('revoke create on schema %I from public', current_schema());
  end if;
  revoke create on schema dbo from public;
end $$;

-- The login check of the shared layout runs with its owner's rights: every name it uses is
-- qualified or found first in pg_catalog, and its comparison is pg_catalog's own operator, so
-- nothing a caller may create decides what it does. Only the roles granted it may call it.
do $$
begin
  execute format($f$
    create or replace function dbo.zyLoginSalt(pCode varchar)
      returns table ("Algo" varchar, "Iter" integer, "Salt" varchar)
      language sql stable security definer
      set search_path = pg_catalog, %1$I, pg_temp
    as 'select PwdAlgo, PwdIter, PwdSalt from %1$I.tXtUser
         where UserCode OPERATOR(pg_catalog.=) pCode'
  $f$, current_schema());
  execute format($f$
    create or replace function dbo.zyLoginCheck(pCode varchar, pHash varchar)
      returns varchar language sql stable security definer
      set search_path = pg_catalog, %1$I, pg_temp
    as 'select UserName from %1$I.tXtUser
         where UserCode OPERATOR(pg_catalog.=) pCode and PwdHash OPERATOR(pg_catalog.=) pHash'
  $f$, current_schema());
  -- The rows' owner: the login user of the session (per-user layout), else none.
  execute format($f$
    create or replace function dbo.zyUserCode()
      returns varchar language sql stable
      set search_path = pg_catalog, %1$I, pg_temp
    as 'select UserCode from %1$I.tXtUser where ''zy_'' || lower(UserCode) = current_user'
  $f$, current_schema());
  -- LIKE patterns of the session user's department rights (a right on 01 covers 0101).
  execute format($f$
    create or replace function dbo.zyDeptPatterns()
      returns text[] language sql stable
      set search_path = pg_catalog, %1$I, pg_temp
    as 'select coalesce(array_agg(dbo.prefixPattern(rtrim(R.DepCode))), ''{}'')
          from %1$I.tXtRightDept R where R.UserCode = dbo.zyUserCode()'
  $f$, current_schema());
  -- Whether the session user may maintain locations with the flag given ("IsInsert",
  -- "IsUpdate", "IsDelete"): extended function 1 of Kc0106 through an enabled group.
  execute format($f$
    create or replace function dbo.zyMayMaintainHw(pFlag text)
      returns boolean language sql stable
      set search_path = pg_catalog, %1$I, pg_temp
    as 'select exists (select 1 from %1$I.tXtRightFunc R
          join %1$I.tXtUserSub S on S.UGrpCode = R.UGrpCode
          join %1$I.tXtUserGrp G on G.UGrpCode = R.UGrpCode and G.IsForbid = ''0''
          join %1$I.tXtRightFuncEx X on X.UGrpCode = R.UGrpCode and X.FunCode = R.FunCode
                                   and X.FunExCode = ''1''
         where S.UserCode = dbo.zyUserCode() and R.FunCode = ''Kc0106''
           and R.IsExtend = ''1''
           and case pFlag when ''IsInsert'' then R.IsInsert when ''IsUpdate'' then R.IsUpdate
                          when ''IsDelete'' then R.IsDelete end = ''1'')'
  $f$, current_schema());
end $$;
revoke execute on function dbo.zyLoginSalt(varchar), dbo.zyLoginCheck(varchar, varchar)
  from public;
