-- Migration 005: indexes for the location list's joins and order.
-- The list is read in (HwCode, SerialNo, PluCode, DepCode) order: one index gives that order
-- and holds every column the list takes from tKcHwPlu; it also serves every lookup by
-- (HwCode, SerialNo) the older index did. Item names are read by code from a narrow index
-- instead of the wide item rows.

create index ixKcHwPluOrder on tKcHwPlu (HwCode, SerialNo, PluCode, DepCode);
drop index ixKcHwPluHwSerial;
create index ixXtPluName on tXtPlu (PluCode, PluName);
