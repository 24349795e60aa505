-- Migration 001: the suite's tables, the same text on both engines.
-- Codes are varchar of their display width and stored unpadded; flags are char(1) "0"/"1";
-- amounts and measures are fixed-point. {AUTOID} is an engine's auto-numbered key column.

create table zySchemaVersion (
  Version   integer not null primary key,
  AppliedAt varchar(19) not null
);

-- Storage locations: a coded hierarchy, a child's code begins with its parent's.
create table tBmHw (
  HwCode   varchar(8) not null primary key,
  HwName   varchar(20) not null default '',
  IsLast   char(1) not null default '1',
  Remark   varchar(200) not null default '',
  HwArea   numeric(18,4) not null default 0,
  HwWeight numeric(18,4) not null default 0
);

-- Departments, coded like the locations.
create table tBmDept (
  DepCode varchar(8) not null primary key,
  DepName varchar(20) not null default '',
  IsLast  char(1) not null default '1',
  DepType char(1) not null default '1'
);

-- Items at a location, in display order. The same item and department may stand at a
-- location more than once, and serial numbers may collide while a renumbering is saved,
-- so neither (HwCode, PluCode, DepCode) nor (HwCode, SerialNo) is a key.
create table tKcHwPlu (
  HwCode   varchar(8) not null,
  PluCode  varchar(13) not null,
  DepCode  varchar(8) not null,
  SerialNo integer not null default 0
);
create index ixKcHwPluHwSerial on tKcHwPlu (HwCode, SerialNo);

-- Stock-count item tied to the sales item whose sales follow from its count, per department.
create table tKcYpDx (
  PdPluCode varchar(13) not null,
  DepCode   varchar(8) not null,
  XsPluCode varchar(13) not null
);
create unique index ixKcYpDxDepPd on tKcYpDx (DepCode, PdPluCode);

-- Item master.
create table tXtPlu (
  PluCode     varchar(13) not null primary key,
  PluName     varchar(30) not null default '',
  PluAbbrName varchar(10) not null default '',
  PluMN       varchar(15) not null default '',
  BarCode     varchar(13) not null default '',
  Unit        varchar(6) not null default '',
  Spec        varchar(20) not null default '',
  Weight      numeric(18,2) not null default 0,
  ColorCode   varchar(3) not null default '',
  ColorName   varchar(10) not null default '',
  SizeCode    varchar(3) not null default '',
  SizeName    varchar(10) not null default '',
  DepCode     varchar(8) not null default '',
  CargoNo     varchar(20) not null default '',
  Produce     varchar(20) not null default '',
  Grade       varchar(20) not null default '',
  Season      varchar(20) not null default '',
  BzDays      smallint not null default 0,
  SupCode     varchar(10) not null default '',
  HtCode      varchar(10) not null default '',
  JsCode      varchar(4) not null default '',
  ClsCode     varchar(10) not null default '',
  BrandCode   varchar(6) not null default '',
  TjCode      varchar(12) not null default '',
  HJPrice     numeric(18,4) not null default 0,
  WJPrice     numeric(18,4) not null default 0,
  Price       numeric(18,4) not null default 0,
  HyPrice     numeric(18,4) not null default 0,
  PfPrice     numeric(18,4) not null default 0,
  JTaxRate    smallint not null default 0,
  XTaxRate    smallint not null default 0,
  JxCj        numeric(18,4) not null default 0,
  DkRate      numeric(18,2) not null default 0,
  JyMode      char(1) not null default '1',
  IsCount     char(1) not null default '1',
  IsTotal     char(1) not null default '1',
  PluType     char(1) not null default '0',
  IsColor     char(1) not null default '0',
  IsSize      char(1) not null default '0',
  PrePluCode  varchar(13) not null default '',
  PrePluName  varchar(30) not null default '',
  IsWeight    char(1) not null default '0',
  IsDecimal   char(1) not null default '0',
  PluOrigin   char(1) not null default '0',
  CgyCode     varchar(6) not null default '',
  CgyName     varchar(8) not null default '',
  PrnTimes    smallint not null default 0,
  LrDate      varchar(10) not null default '',
  UserCode    varchar(6) not null default '',
  UserName    varchar(8) not null default '',
  PluStatus   char(1) not null default '0',
  ZxDate      varchar(10) not null default '',
  ZxUserCode  varchar(6) not null default '',
  ZxUserName  varchar(8) not null default ''
);
create index ixXtPluDep on tXtPlu (DepCode);
create index ixXtPluBarCode on tXtPlu (BarCode);

-- Stock records: one per item and department.
create table tXtKc (
  PluCode  varchar(13) not null,
  DepCode  varchar(8) not null,
  KcQty    numeric(18,4) not null default 0,
  KcAmount numeric(18,4) not null default 0,
  primary key (PluCode, DepCode)
);
create index ixXtKcDep on tXtKc (DepCode);

-- Auxiliary stock information of an item in a department (stock limits, usual location).
create table tXtKcAuxInfor (
  PluCode varchar(13) not null,
  DepCode varchar(8) not null default '',
  MinQty  numeric(18,4) not null default 0,
  MaxQty  numeric(18,4) not null default 0,
  HwCode  varchar(8) not null default '',
  primary key (PluCode, DepCode)
);

-- User groups and their members.
create table tXtUserGrp (
  UGrpCode varchar(4) not null primary key,
  UGrpName varchar(20) not null default '',
  IsForbid char(1) not null default '0'
);

create table tXtUserSub (
  UserCode varchar(6) not null,
  UGrpCode varchar(4) not null,
  primary key (UserCode, UGrpCode)
);
create index ixXtUserSubGrp on tXtUserSub (UGrpCode);

-- Function rights per group; each flag "1" grants, "0" refuses.
create table tXtRightFunc (
  UGrpCode  varchar(4) not null,
  FunCode   varchar(10) not null,
  IsAccess  char(1) not null default '0',
  IsInsert  char(1) not null default '0',
  IsUpdate  char(1) not null default '0',
  IsDelete  char(1) not null default '0',
  IsQuery   char(1) not null default '0',
  IsPrint   char(1) not null default '0',
  IsConvert char(1) not null default '0',
  IsCheck   char(1) not null default '0',
  IsExtend  char(1) not null default '0',
  primary key (UGrpCode, FunCode)
);

-- Extended functions granted to a group on a function.
create table tXtRightFuncEx (
  UGrpCode  varchar(4) not null,
  FunCode   varchar(10) not null,
  FunExCode varchar(4) not null,
  primary key (UGrpCode, FunCode, FunExCode)
);

-- Department rights per user: a right on a code covers every department below it.
create table tXtRightDept (
  UserCode varchar(6) not null,
  DepCode  varchar(8) not null,
  primary key (UserCode, DepCode)
);

-- Operation log; every value is written as text, and a missing one must not lose the entry.
create table tXtSysLog (
  LogId       {AUTOID},
  LogDate     varchar(10) default '',
  LogTime     varchar(8) default '',
  UserCode    varchar(20) default '',
  UserName    varchar(40) default '',
  Computer    varchar(64) default '',
  SysType     varchar(10) default '',
  LogPosition varchar(100) default '',
  LogContent  text default '',
  LogType     varchar(2) default ''
);
create index ixXtSysLogDate on tXtSysLog (LogDate, LogTime);
