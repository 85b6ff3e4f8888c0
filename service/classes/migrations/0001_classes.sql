-- The classes not gone, open or closed, and the latest hand-in of each
-- pupil key in them. Times are milliseconds since 1970 (UTC). The same
-- statements make the schema in SQLite and in PostgreSQL.
CREATE TABLE classes (
  id TEXT PRIMARY KEY,
  join_code TEXT NOT NULL UNIQUE,
  token_hash TEXT NOT NULL,
  title TEXT NOT NULL,
  task TEXT NOT NULL,
  start_code TEXT NOT NULL,
  made_at BIGINT NOT NULL,
  closed_at BIGINT,
  last_handin_at BIGINT
);
CREATE INDEX classes_by_made_at ON classes (made_at);

CREATE TABLE handins (
  class_id TEXT NOT NULL REFERENCES classes (id),
  pupil_key TEXT NOT NULL,
  name TEXT NOT NULL,
  code TEXT NOT NULL,
  svg TEXT NOT NULL,
  mistake TEXT NOT NULL,
  times INTEGER NOT NULL,
  first_at BIGINT NOT NULL,
  handed_in_at BIGINT NOT NULL,
  PRIMARY KEY (class_id, pupil_key)
);
