-- When each client made its classes of the last hour, for the limit of
-- new classes per client: a hash of the client key and the time, nothing
-- else, forgotten after the hour.
CREATE TABLE class_starts (
  client_hash TEXT NOT NULL,
  made_at BIGINT NOT NULL
);
CREATE INDEX class_starts_by_client ON class_starts (client_hash, made_at);
