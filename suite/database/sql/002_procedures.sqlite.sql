-- Migration 002 (SQLite): the procedure catalogue and the suite's procedures.
-- SQLite has no stored procedures: the data layer runs each procedure's statements from
-- zyProc, in StmtNo order, binding :pName parameters, putting " AND (<condition>)" for
-- {WHERE} and " ORDER BY <order>" for {ORDER}; the last statement's rows are the result.
-- Each parameter appears once per statement (a one-row derived table A carries them).

create table zyProc (
  ProcName     varchar(64) not null,
  StmtNo       integer not null,
  Params       varchar(200) not null,
  WhereParam   varchar(30),
  OrderParam   varchar(30),
  DefaultOrder varchar(200),
  Body         text not null,
  primary key (ProcName, StmtNo)
);

-- Items at the locations of @pHwCode ("<全部>": every location; else that code and every code
-- that begins with it), of the departments of @pDepCode ("<全部>" or empty: all; else by
-- prefix), limited to the departments that @pUserCode has rights on (prefix of a right code,
-- trailing blanks dropped). A missing master row gives an empty name.
insert into zyProc (ProcName, StmtNo, Params, WhereParam, OrderParam, DefaultOrder, Body)
values ('dbo.sKcShowHwPlu', 1, 'pDepCode,pHwCode,pUserCode,pWhereSql,pOrderSql',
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

-- Stock-count ties of the departments of @pDepCode ("<全部>" or empty: all; else by prefix).
insert into zyProc (ProcName, StmtNo, Params, WhereParam, OrderParam, DefaultOrder, Body)
values ('dbo.sKcShowYpDxPlu', 1, 'pDepCode,pWhereSql,pOrderSql',
  'pWhereSql', 'pOrderSql', 'DepCode, PdPluCode',
  'select DepCode, DepName, PdPluCode, XsPluCode from ('
  || ' select Y.DepCode as DepCode, coalesce(D.DepName, '''') as DepName,'
  || ' Y.PdPluCode as PdPluCode, Y.XsPluCode as XsPluCode'
  || ' from (select coalesce(:pDepCode, '''') as DepCode) A'
  || ' join tKcYpDx Y on (A.DepCode = ''<全部>'''
  || ' or substr(Y.DepCode, 1, length(A.DepCode)) = A.DepCode)'
  || ' left join tBmDept D on D.DepCode = Y.DepCode'
  || ') R where 1 = 1{WHERE}{ORDER}');

-- Stores a location: @pFlag "1" inserts it, "0" changes the stored location of that code.
-- The parent's IsLast is left as it is.
insert into zyProc (ProcName, StmtNo, Params, WhereParam, OrderParam, DefaultOrder, Body)
values ('dbo.sKcInsertHw', 1, 'pHwCode,pHwName,pIsLast,pRemark,pHwArea,pHwWeight,pFlag',
  null, null, null,
  'insert into tBmHw (HwCode, HwName, IsLast, Remark, HwArea, HwWeight)'
  || ' select A.HwCode, A.HwName, A.IsLast, A.Remark, A.HwArea, A.HwWeight from ('
  || ' select :pHwCode as HwCode, coalesce(:pHwName, '''') as HwName,'
  || ' coalesce(:pIsLast, ''1'') as IsLast, coalesce(:pRemark, '''') as Remark,'
  || ' coalesce(:pHwArea, 0) as HwArea, coalesce(:pHwWeight, 0) as HwWeight,'
  || ' :pFlag as Flag) A where A.Flag = ''1''');

insert into zyProc (ProcName, StmtNo, Params, WhereParam, OrderParam, DefaultOrder, Body)
values ('dbo.sKcInsertHw', 2, 'pHwCode,pHwName,pIsLast,pRemark,pHwArea,pHwWeight,pFlag',
  null, null, null,
  'update tBmHw set HwName = coalesce(:pHwName, ''''), IsLast = coalesce(:pIsLast, ''1''),'
  || ' Remark = coalesce(:pRemark, ''''), HwArea = coalesce(:pHwArea, 0),'
  || ' HwWeight = coalesce(:pHwWeight, 0)'
  || ' where HwCode = :pHwCode and :pFlag = ''0''');
