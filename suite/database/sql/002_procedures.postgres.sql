-- Migration 002 (PostgreSQL): the suite's procedures as PL/pgSQL functions in schema dbo.
-- Parameter names keep the procedures' own names without "@"; result columns are quoted so
-- they keep their case. A condition text (@pWhereSql) is a condition over the result's
-- columns, added with AND when not blank; an order text (@pOrderSql), when not blank,
-- replaces the default order. The caller runs list procedures in a read-only transaction.

create schema if not exists dbo;

-- Items at the locations of pHwCode ("<全部>": every location; else that code and every code
-- that begins with it), of the departments of pDepCode ("<全部>" or empty: all; else by
-- prefix), limited to the departments that pUserCode has rights on (prefix of a right code,
-- trailing blanks dropped). A missing master row gives an empty name.
create or replace function dbo.sKcShowHwPlu(
  pDepCode varchar default '', pHwCode varchar default '', pUserCode varchar default '',
  pWhereSql text default '', pOrderSql text default '')
returns table ("HwCode" varchar, "HwName" varchar, "PluCode" varchar, "PluName" varchar,
               "DepCode" varchar, "DepName" varchar, "SerialNo" integer)
language plpgsql
as $$
begin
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
    || ' where ($2 = ''<全部>'' or substr(K.HwCode, 1, length($2)) = $2)'
    || ' and ($1 = ''<全部>'' or substr(K.DepCode, 1, length($1)) = $1)'
    || ' and exists (select 1 from tXtRightDept R where R.UserCode = $3'
    || ' and substr(K.DepCode, 1, length(rtrim(R.DepCode))) = rtrim(R.DepCode))'
    || ') R where 1 = 1'
    || case when coalesce(btrim(pWhereSql, E' \t\r\n'), '') = '' then ''
            else ' and (' || pWhereSql || ')' end
    || ' order by '
    || coalesce(nullif(btrim(pOrderSql, E' \t\r\n'), ''), 'HwCode, SerialNo, PluCode, DepCode')
    using coalesce(pDepCode, ''), coalesce(pHwCode, ''), coalesce(pUserCode, '');
end
$$;

-- Stock-count ties of the departments of pDepCode ("<全部>" or empty: all; else by prefix).
create or replace function dbo.sKcShowYpDxPlu(
  pDepCode varchar default '', pWhereSql text default '', pOrderSql text default '')
returns table ("DepCode" varchar, "DepName" varchar, "PdPluCode" varchar, "XsPluCode" varchar)
language plpgsql
as $$
begin
  return query execute
    'select DepCode, DepName, PdPluCode, XsPluCode from ('
    || ' select Y.DepCode::varchar as DepCode, coalesce(D.DepName, '''')::varchar as DepName,'
    || ' Y.PdPluCode::varchar as PdPluCode, Y.XsPluCode::varchar as XsPluCode'
    || ' from tKcYpDx Y'
    || ' left join tBmDept D on D.DepCode = Y.DepCode'
    || ' where ($1 = ''<全部>'' or substr(Y.DepCode, 1, length($1)) = $1)'
    || ') R where 1 = 1'
    || case when coalesce(btrim(pWhereSql, E' \t\r\n'), '') = '' then ''
            else ' and (' || pWhereSql || ')' end
    || ' order by '
    || coalesce(nullif(btrim(pOrderSql, E' \t\r\n'), ''), 'DepCode, PdPluCode')
    using coalesce(pDepCode, '');
end
$$;

-- Stores a location: pFlag "1" inserts it, "0" changes the stored location of that code.
-- The parent's IsLast is left as it is.
create or replace function dbo.sKcInsertHw(
  pHwCode varchar, pHwName varchar, pIsLast varchar, pRemark varchar,
  pHwArea numeric, pHwWeight numeric, pFlag varchar)
returns void
language plpgsql
as $$
begin
  if pFlag = '1' then
    insert into tBmHw (HwCode, HwName, IsLast, Remark, HwArea, HwWeight)
    values (pHwCode, coalesce(pHwName, ''), coalesce(pIsLast, '1'), coalesce(pRemark, ''),
            coalesce(pHwArea, 0), coalesce(pHwWeight, 0));
  elsif pFlag = '0' then
    update tBmHw
       set HwName = coalesce(pHwName, ''), IsLast = coalesce(pIsLast, '1'),
           Remark = coalesce(pRemark, ''), HwArea = coalesce(pHwArea, 0),
           HwWeight = coalesce(pHwWeight, 0)
     where HwCode = pHwCode;
  end if;
end
$$;
