-- The list procedures as the release before migration 009 shipped them (SQLite), kept as the
-- reference the list statements are measured and checked against: the same catalogue rows
-- under the names dbo.zyRefShowHwPlu and dbo.zyRefShowYpDxPlu.
insert into zyProc (ProcName, StmtNo, Params, WhereParam, OrderParam, DefaultOrder, Body)
values ('dbo.zyRefShowHwPlu', 1, 'pDepCode,pHwCode,pUserCode,pWhereSql,pOrderSql',
  'pWhereSql', 'pOrderSql', 'HwCode, SerialNo, PluCode, DepCode',
  'select HwCode, HwName, PluCode, PluName, DepCode, DepName, SerialNo from ('
  || ' select K.HwCode as HwCode, coalesce(H.HwName, '''') as HwName,'
  || ' K.PluCode as PluCode, coalesce(P.PluName, '''') as PluName,'
  || ' K.DepCode as DepCode, coalesce(D.DepName, '''') as DepName, K.SerialNo as SerialNo'
  || ' from (select coalesce(:pDepCode, '''') as DepCode, coalesce(:pHwCode, '''') as HwCode,'
  || ' coalesce(:pUserCode, '''') as UserCode) A'
  || ' join tKcHwPlu K on (A.HwCode = ''<全部>'''
  || ' or substr(K.HwCode, 1, length(A.HwCode)) = A.HwCode)'
  || ' and (A.DepCode = ''<全部>'' or substr(K.DepCode, 1, length(A.DepCode)) = A.DepCode)'
  || ' left join tBmHw H on H.HwCode = K.HwCode'
  || ' left join tXtPlu P on P.PluCode = K.PluCode'
  || ' left join tBmDept D on D.DepCode = K.DepCode'
  || ' where exists (select 1 from tXtRightDept R where R.UserCode = A.UserCode'
  || ' and substr(K.DepCode, 1, length(rtrim(R.DepCode))) = rtrim(R.DepCode))'
  || ') R where 1 = 1{WHERE}{ORDER}');

insert into zyProc (ProcName, StmtNo, Params, WhereParam, OrderParam, DefaultOrder, Body)
values ('dbo.zyRefShowYpDxPlu', 1, 'pDepCode,pWhereSql,pOrderSql',
  'pWhereSql', 'pOrderSql', 'DepCode, PdPluCode',
  'select DepCode, DepName, PdPluCode, XsPluCode from ('
  || ' select Y.DepCode as DepCode, coalesce(D.DepName, '''') as DepName,'
  || ' Y.PdPluCode as PdPluCode, Y.XsPluCode as XsPluCode,'
  || ' P.PluCode, P.PluName, P.PluAbbrName, P.PluMN, P.BarCode, P.Unit, P.Spec, P.Weight,'
  || ' P.ColorCode, P.ColorName, P.SizeCode, P.SizeName, P.CargoNo, P.Produce, P.Grade,'
  || ' P.Season, P.BzDays, P.SupCode, P.HtCode, P.JsCode, P.ClsCode, P.BrandCode, P.TjCode,'
  || ' P.HJPrice, P.WJPrice, P.Price, P.HyPrice, P.PfPrice, P.JTaxRate, P.XTaxRate, P.JxCj,'
  || ' P.DkRate, P.JyMode, P.IsCount, P.IsTotal, P.PluType, P.IsColor, P.IsSize,'
  || ' P.PrePluCode, P.PrePluName, P.IsWeight, P.IsDecimal, P.PluOrigin, P.CgyCode,'
  || ' P.CgyName, P.PrnTimes, P.LrDate, P.UserCode, P.UserName, P.PluStatus, P.ZxDate,'
  || ' P.ZxUserCode, P.ZxUserName'
  || ' from (select coalesce(:pDepCode, '''') as DepCode) A'
  || ' join tKcYpDx Y on (A.DepCode = ''<全部>'''
  || ' or substr(Y.DepCode, 1, length(A.DepCode)) = A.DepCode)'
  || ' left join tBmDept D on D.DepCode = Y.DepCode'
  || ' left join tXtPlu P on P.PluCode = Y.PdPluCode'
  || ') R where 1 = 1{WHERE}{ORDER}');
