-- The list procedures as the release before migration 009 shipped them (PostgreSQL,
-- migration 007), kept as the reference the list statements are measured and checked
-- against: the same functions under the names dbo.zyRefShowHwPlu and dbo.zyRefShowYpDxPlu.

create or replace function dbo.zyRefShowHwPlu(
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

create or replace function dbo.zyRefShowYpDxPlu(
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
