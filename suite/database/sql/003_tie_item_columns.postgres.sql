-- Migration 003 (PostgreSQL): the tie list's condition and order texts may name the item-master
-- columns of the stock-count item (the batch screen's condition is written against them); the
-- result keeps its four columns. A tie whose item is missing matches no such condition.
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
    || ' where ($1 = ''<全部>'' or substr(Y.DepCode, 1, length($1)) = $1)'
    || ') R where 1 = 1'
    || case when coalesce(btrim(pWhereSql, E' \t\r\n'), '') = '' then ''
            else ' and (' || pWhereSql || ')' end
    || ' order by '
    || coalesce(nullif(btrim(pOrderSql, E' \t\r\n'), ''), 'DepCode, PdPluCode')
    using coalesce(pDepCode, '');
end
$$;
