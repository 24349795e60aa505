-- Migration 007 (PostgreSQL): prefix tests by starts_with ("^@") instead of LIKE. Under
-- row-level security only leakproof tests may run before the policy's, and LIKE is not
-- leakproof: a clerk's location or department test was then checked row by row after the
-- policy instead of through the index. "^@" is leakproof, needs no escaping of "\", "%" and
-- "_", and uses the text_pattern_ops indexes of migration 005. Same rows, same order.

-- The session user's department right codes, trailing blanks dropped (a right on 01 covers
-- 0101; an empty code covers every department).
do $$
begin
  execute format($f$
    create or replace function dbo.zyDeptPrefixes()
      returns text[] language sql stable
      set search_path = pg_catalog, %1$I, pg_temp
    as 'select coalesce(array_agg(rtrim(R.DepCode)), ''{}'')
          from %1$I.tXtRightDept R where R.UserCode = dbo.zyUserCode()'
  $f$, current_schema());
end $$;

create or replace function dbo.sKcShowHwPlu(
  pDepCode varchar default '', pHwCode varchar default '', pUserCode varchar default '',
  pWhereSql text default '', pOrderSql text default '')
returns table ("HwCode" varchar, "HwName" varchar, "PluCode" varchar, "PluName" varchar,
               "DepCode" varchar, "DepName" varchar, "SerialNo" integer)
language plpgsql
-- The whole list is sorted at once: in memory rather than on disk.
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

create or replace function dbo.sKcShowYpDxPlu(
  pDepCode varchar default '', pWhereSql text default '', pOrderSql text default '')
returns table ("DepCode" varchar, "DepName" varchar, "PdPluCode" varchar, "XsPluCode" varchar)
language plpgsql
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

-- A database already per-user gets the policies in the new form; zydb per-user writes them so.
do $$
declare
  s text := current_schema();
  t text;
begin
  if (select Layout from zyLogin) <> 'user' then
    return;
  end if;
  execute format('grant execute on function dbo.zyDeptPrefixes() to %I',
                 (select RolePrefix from zyLogin) || '_clerk');
  foreach t in array array['tkchwplu', 'tkcypdx', 'txtkc'] loop
    execute format('drop policy if exists zy_departments on %I.%I', s, t);
    execute format('create policy zy_departments on %I.%I using'
                   ' (DepCode::text ^@ any ((select dbo.zyDeptPrefixes())::text[]))'
                   ' with check (DepCode::text ^@ any ((select dbo.zyDeptPrefixes())::text[]))',
                   s, t);
  end loop;
end $$;
