-- Migration 003 (SQLite): the tie list's condition and order texts may name the item-master
-- columns of the stock-count item (the batch screen's condition is written against them); the
-- result keeps its four columns. A tie whose item is missing matches no such condition.
update zyProc set Body =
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
  || ') R where 1 = 1{WHERE}{ORDER}'
where ProcName = 'dbo.sKcShowYpDxPlu' and StmtNo = 1;
