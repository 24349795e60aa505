-- Migration 002 (both engines): the host's login users. Passwords are kept only as salted
-- PBKDF2-HMAC-SHA256 hashes; each row keeps its own iteration count so it can be raised later.

create table tXtUser (
  UserCode varchar(6) not null primary key,
  UserName varchar(8) not null default '',
  PwdAlgo  varchar(20) not null default 'pbkdf2-sha256',
  PwdIter  integer not null,
  PwdSalt  varchar(64) not null,
  PwdHash  varchar(128) not null
);
