-- Migration 004 (PostgreSQL): the login check runs inside the server, so that the application's
-- role needs no read right on the password hashes (zydb create-role grants it only UserCode and
-- UserName of tXtUser). Both functions run with their owner's rights and a fixed search path.

-- The algorithm, iteration count and salt of a user; no row for an unknown code.
create or replace function dbo.zyLoginSalt(pCode varchar)
  returns table ("Algo" varchar, "Iter" integer, "Salt" varchar)
  language sql stable security definer as $$
    select PwdAlgo, PwdIter, PwdSalt from tXtUser where UserCode = pCode
$$;

-- The user's name when the derived hash matches the stored one, else NULL.
create or replace function dbo.zyLoginCheck(pCode varchar, pHash varchar)
  returns varchar language sql stable security definer as $$
    select UserName from tXtUser where UserCode = pCode and PwdHash = pHash
$$;

-- The tables' schema is the one this migration runs in; nothing else is looked up there.
do $$
begin
  execute format('alter function dbo.zyLoginSalt(varchar) set search_path = %I, pg_temp',
                 current_schema());
  execute format('alter function dbo.zyLoginCheck(varchar, varchar) set search_path = %I, pg_temp',
                 current_schema());
end $$;
