-- Migration 005 (PostgreSQL): dbo.sKcShowHwPlu tests its prefixes by LIKE with the prefix's
-- own "\", "%" and "_" escaped, the user's right codes read first into an array of such
-- patterns. The planner then estimates every prefix test from the column's statistics (a
-- substr test inside EXISTS was guessed at a few rows, which picked nested loops and a sort
-- on disk for 100,000 rows). Same rows, same order as before.

create index ixKcHwPluHwPattern on tKcHwPlu (HwCode text_pattern_ops);
create index ixKcHwPluDepPattern on tKcHwPlu (DepCode text_pattern_ops);

-- A LIKE pattern that matches the codes beginning with prefix, and nothing else.
create or replace function dbo.prefixPattern(prefix text)
returns text
language sql
immutable
strict
as $$
  select replace(replace(replace(prefix, '\', '\\'), '%', '\%'), '_', '\_') || '%'
$$;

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
  select coalesce(array_agg(distinct dbo.prefixPattern(rtrim(R.DepCode))), '{}')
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
    || ' where ($2 = ''<全部>'' or K.HwCode like $4)'
    || ' and ($1 = ''<全部>'' or K.DepCode like $5)'
    || ' and K.DepCode like any ($3)'
    || ') R where 1 = 1'
    || case when coalesce(btrim(pWhereSql, E' \t\r\n'), '') = '' then ''
            else ' and (' || pWhereSql || ')' end
    || ' order by '
    || coalesce(nullif(btrim(pOrderSql, E' \t\r\n'), ''), 'HwCode, SerialNo, PluCode, DepCode')
    using coalesce(pDepCode, ''), coalesce(pHwCode, ''), rights,
          dbo.prefixPattern(coalesce(pHwCode, '')), dbo.prefixPattern(coalesce(pDepCode, ''));
end
$$;
