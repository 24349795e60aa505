-- Migration 009 (PostgreSQL): the list procedures as one SELECT each that the planner inlines
-- into the caller's statement, so that "select * from dbo.sKcShowHwPlu(...)" hands out its
-- first rows while the rest are still being read (through a cursor or row by row): the rows
-- come in the order of an index (tKcHwPlu (HwCode, SerialNo, PluCode, DepCode), tKcYpDx
-- (DepCode, PdPluCode)) with no sort, the user's department rights are read once as a set of
-- prefixes, the location and department names are read once from their small tables (as one
-- jsonb object each, looked up per row by code), and the tie list reads no item row. The
-- item names are the one look-up per row: a join that reads them without one (a hash join)
-- gives up the index's order and must sort every row before the first.
--
-- The planner cannot know how many rows the department tests let through: "^@ any" of a
-- set computed at run time (ours, and the row-level security policy's) is guessed at 5 % each,
-- and from such guesses it chose a sort, or looked up the small tables row by row. The
-- scan's range between the list's own first and last code (each one index probe, true for
-- every row) is guessed small, so the ordered index scan is the cheapest plan whatever the
-- rights, and the same plan serves a cursor and a whole read.
--
-- A condition or order text (the grid-tools dialogs') still goes through a PL/pgSQL function
-- that builds the statement with it; that one reads its whole result before the first row (an
-- order text other than the list's own needs a sort anyway). Same rows, same order as before.
-- The functions are STABLE with the caller's rights: under row-level security the policies of
-- the clerk's own role apply. SQL functions with a SET clause are never inlined, so the list
-- functions have none; the text functions keep the in-memory sort of migration 005.

-- The location list with a condition or an order text: the statement of migration 007 with the
-- rights read first (as a constant array, so the planner estimates it), names by join.
create or replace function dbo.zyShowHwPluText(
  pDepCode varchar, pHwCode varchar, pUserCode varchar, pWhereSql text, pOrderSql text)
returns table ("HwCode" varchar, "HwName" varchar, "PluCode" varchar, "PluName" varchar,
               "DepCode" varchar, "DepName" varchar, "SerialNo" integer)
language plpgsql
stable
set work_mem = '64MB'
as $$
declare
  rights text[];
begin
  select coalesce(array_agg(distinct rtrim(R.DepCode)), '{}')
    into rights
    from tXtRightDept R
   where R.UserCode = coalesce(pUserCode, '');
  return query execute
    'select HwCode, HwName, PluCode, PluName, DepCode, DepName, SerialNo from ('
    || ' select K.HwCode::varchar as HwCode, coalesce(H.HwName, '''')::varchar as HwName,'
    || ' K.PluCode::varchar as PluCode, coalesce(P.PluName, '''')::varchar as PluName,'
    || ' K.DepCode::varchar as DepCode, coalesce(D.DepName, '''')::varchar as DepName,'
    || ' K.SerialNo::integer as SerialNo'
    || ' from tKcHwPlu K'
    || ' left join tBmHw H on H.HwCode = K.HwCode'
    || ' left join tXtPlu P on P.PluCode = K.PluCode'
    || ' left join tBmDept D on D.DepCode = K.DepCode'
    || ' where ($2 = ''<全部>'' or K.HwCode::text ^@ $2)'
    || ' and ($1 = ''<全部>'' or K.DepCode::text ^@ $1)'
    || ' and K.DepCode::text ^@ any ($3)'
    || ') R where 1 = 1'
    || case when coalesce(btrim(pWhereSql, E' \t\r\n'), '') = '' then ''
            else ' and (' || pWhereSql || ')' end
    || ' order by '
    || coalesce(nullif(btrim(pOrderSql, E' \t\r\n'), ''), 'HwCode, SerialNo, PluCode, DepCode')
    using coalesce(pDepCode, '')::text, coalesce(pHwCode, '')::text, rights;
end
$$;

-- Items at the locations of pHwCode ("<全部>": every location; else that code and every code
-- that begins with it), of the departments of pDepCode ("<全部>" or empty: all; else by
-- prefix), limited to the departments that pUserCode has rights on (prefix of a right code,
-- trailing blanks dropped). A missing master row gives an empty name. Without condition and
-- order texts the rows come straight from the ordered index; with either, from the text
-- function above (only one of the two branches is planned for given arguments).
create or replace function dbo.sKcShowHwPlu(
  pDepCode varchar default '', pHwCode varchar default '', pUserCode varchar default '',
  pWhereSql text default '', pOrderSql text default '')
returns table ("HwCode" varchar, "HwName" varchar, "PluCode" varchar, "PluName" varchar,
               "DepCode" varchar, "DepName" varchar, "SerialNo" integer)
language sql
stable
as $$
  (select K.HwCode::varchar,
          coalesce((select jsonb_object_agg(H.HwCode, H.HwName) from tBmHw H) ->> K.HwCode,
                   '')::varchar,
          K.PluCode::varchar, coalesce(P.PluName, '')::varchar,
          K.DepCode::varchar,
          coalesce((select jsonb_object_agg(D.DepCode, D.DepName) from tBmDept D) ->> K.DepCode,
                   '')::varchar,
          K.SerialNo::integer
     from tKcHwPlu K
     left join tXtPlu P on P.PluCode = K.PluCode
    where coalesce(btrim(pWhereSql, E' \t\r\n'), '') = ''
      and coalesce(btrim(pOrderSql, E' \t\r\n'), '') = ''
      and K.HwCode >= (select min(M.HwCode) from tKcHwPlu M)
      and K.HwCode <= (select max(M.HwCode) from tKcHwPlu M)
      and (coalesce(pHwCode, '') = '<全部>' or K.HwCode::text ^@ coalesce(pHwCode, '')::text)
      and (coalesce(pDepCode, '') = '<全部>' or K.DepCode::text ^@ coalesce(pDepCode, '')::text)
      and K.DepCode::text ^@ any ((select coalesce(array_agg(distinct rtrim(R.DepCode)), '{}')
                                     from tXtRightDept R
                                    where R.UserCode = coalesce(pUserCode, ''))::text[])
    order by K.HwCode, K.SerialNo, K.PluCode, K.DepCode)
  union all
  select T.* from dbo.zyShowHwPluText(pDepCode, pHwCode, pUserCode, pWhereSql, pOrderSql) T
   where coalesce(btrim(pWhereSql, E' \t\r\n'), '') <> ''
      or coalesce(btrim(pOrderSql, E' \t\r\n'), '') <> ''
$$;

-- The tie list with a condition or an order text, which may name the stock-count item's master
-- columns (the batch screen's condition is written against them). The planner drops the item
-- join when the texts name none of its columns (the join is on the item's key).
create or replace function dbo.zyShowYpDxPluText(
  pDepCode varchar, pWhereSql text, pOrderSql text)
returns table ("DepCode" varchar, "DepName" varchar, "PdPluCode" varchar, "XsPluCode" varchar)
language plpgsql
stable
as $$
begin
  return query execute
    'select DepCode, DepName, PdPluCode, XsPluCode from ('
    || ' select Y.DepCode::varchar as DepCode, coalesce(D.DepName, '''')::varchar as DepName,'
    || ' Y.PdPluCode::varchar as PdPluCode, Y.XsPluCode::varchar as XsPluCode,'
    || ' P.PluCode, P.PluName, P.PluAbbrName, P.PluMN, P.BarCode, P.Unit, P.Spec, P.Weight,'
    || ' P.ColorCode, P.ColorName, P.SizeCode, P.SizeName, P.CargoNo, P.Produce, P.Grade,'
    || ' P.Season, P.BzDays, P.SupCode, P.HtCode, P.JsCode, P.ClsCode, P.BrandCode, P.TjCode,'
    || ' P.HJPrice, P.WJPrice, P.Price, P.HyPrice, P.PfPrice, P.JTaxRate, P.XTaxRate, P.JxCj,'
    || ' P.DkRate, P.JyMode, P.IsCount, P.IsTotal, P.PluType, P.IsColor, P.IsSize,'
    || ' P.PrePluCode, P.PrePluName, P.IsWeight, P.IsDecimal, P.PluOrigin, P.CgyCode,'
    || ' P.CgyName, P.PrnTimes, P.LrDate, P.UserCode, P.UserName, P.PluStatus, P.ZxDate,'
    || ' P.ZxUserCode, P.ZxUserName'
    || ' from tKcYpDx Y'
    || ' left join tBmDept D on D.DepCode = Y.DepCode'
    || ' left join tXtPlu P on P.PluCode = Y.PdPluCode'
    || ' where ($1 = ''<全部>'' or Y.DepCode::text ^@ $1)'
    || ') R where 1 = 1'
    || case when coalesce(btrim(pWhereSql, E' \t\r\n'), '') = '' then ''
            else ' and (' || pWhereSql || ')' end
    || ' order by '
    || coalesce(nullif(btrim(pOrderSql, E' \t\r\n'), ''), 'DepCode, PdPluCode')
    using coalesce(pDepCode, '')::text;
end
$$;

-- Stock-count ties of the departments of pDepCode ("<全部>" or empty: all; else by prefix).
create or replace function dbo.sKcShowYpDxPlu(
  pDepCode varchar default '', pWhereSql text default '', pOrderSql text default '')
returns table ("DepCode" varchar, "DepName" varchar, "PdPluCode" varchar, "XsPluCode" varchar)
language sql
stable
as $$
  (select Y.DepCode::varchar,
          coalesce((select jsonb_object_agg(D.DepCode, D.DepName) from tBmDept D) ->> Y.DepCode,
                   '')::varchar,
          Y.PdPluCode::varchar, Y.XsPluCode::varchar
     from tKcYpDx Y
    where coalesce(btrim(pWhereSql, E' \t\r\n'), '') = ''
      and coalesce(btrim(pOrderSql, E' \t\r\n'), '') = ''
      and Y.DepCode >= (select min(M.DepCode) from tKcYpDx M)
      and Y.DepCode <= (select max(M.DepCode) from tKcYpDx M)
      and (coalesce(pDepCode, '') = '<全部>' or Y.DepCode::text ^@ coalesce(pDepCode, '')::text)
    order by Y.DepCode, Y.PdPluCode)
  union all
  select T.* from dbo.zyShowYpDxPluText(pDepCode, pWhereSql, pOrderSql) T
   where coalesce(btrim(pWhereSql, E' \t\r\n'), '') <> ''
      or coalesce(btrim(pOrderSql, E' \t\r\n'), '') <> ''
$$;

-- A database already per-user lets its clerks run the text functions too (zydb per-user
-- grants them so).
do $$
begin
  if (select Layout from zyLogin) <> 'user' then
    return;
  end if;
  execute format('revoke execute on function dbo.zyShowHwPluText(varchar, varchar, varchar,'
                 ' text, text), dbo.zyShowYpDxPluText(varchar, text, text) from public');
  execute format('grant execute on function dbo.zyShowHwPluText(varchar, varchar, varchar,'
                 ' text, text), dbo.zyShowYpDxPluText(varchar, text, text) to %I',
                 (select RolePrefix from zyLogin) || '_clerk');
end $$;
