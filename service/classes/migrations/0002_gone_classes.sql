-- What is left of a class that was deleted or expired, kept for as long
-- as a class is, so that its links say it went instead of that it never
-- was. Its join code may be given to a new class meanwhile.
CREATE TABLE gone_classes (
  id TEXT PRIMARY KEY,
  join_code TEXT NOT NULL,
  reason TEXT NOT NULL CHECK (reason IN ('deleted', 'expired')),
  gone_at BIGINT NOT NULL
);
CREATE INDEX gone_classes_by_join_code ON gone_classes (join_code);
CREATE INDEX gone_classes_by_gone_at ON gone_classes (gone_at);
