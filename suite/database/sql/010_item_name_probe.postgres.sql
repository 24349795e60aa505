-- Migration 010 (PostgreSQL): the location list's item-name look-up, one probe per row, goes
-- through an index whose code column compares bytes (collation "C") and that carries the name,
-- so each probe is an index-only scan comparing bytes: under a language collation each of the
-- probe's key comparisons calls the C library's collation. Equality under the database's
-- collation (always a deterministic one) is byte equality, so the rows are the same; the list
-- keeps its order from ixKcHwPluOrder under the database's collation. The index-only scan
-- needs the item master's visibility map, which autovacuum keeps (VACUUM after a master-data
-- import brings it up at once). ixXtPluName stays for the other name joins.
create index ixXtPluCodeName on tXtPlu (PluCode collate "C") include (PluName);

-- The location list of migration 009, its item join on the byte-compared code.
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
     left join tXtPlu P on P.PluCode collate "C" = K.PluCode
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
