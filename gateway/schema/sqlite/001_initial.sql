-- The first schema: the queue, its outcomes, the gateways and their ports, what comes back.
-- Times are milliseconds since 1970-01-01 UTC, as integers.
CREATE TABLE outbox (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  phone TEXT,
  text TEXT,
  port INTEGER,
  gateway TEXT,
  priority INTEGER NOT NULL DEFAULT 0,
  not_before INTEGER,
  reference TEXT,
  state TEXT NOT NULL DEFAULT 'queued'
    CHECK (state IN ('queued', 'claimed', 'sending', 'sent', 'failed', 'refused', 'unknown')),
  outcome INTEGER,
  sent INTEGER,
  pieces INTEGER,
  cause INTEGER,
  reason TEXT,
  attempts INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL DEFAULT (CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)),
  claimed_at INTEGER,
  handed_at INTEGER,
  done_at INTEGER,
  claimed_by TEXT,
  sent_port INTEGER
);
CREATE INDEX outbox_queue ON outbox (state, priority DESC, id);
CREATE INDEX outbox_claimed ON outbox (claimed_by, state);

CREATE TABLE gateways (
  name TEXT PRIMARY KEY,
  host TEXT NOT NULL,
  pid INTEGER NOT NULL,
  started_at INTEGER NOT NULL,
  seen_at INTEGER NOT NULL,
  lease_until INTEGER NOT NULL,
  stopped_at INTEGER
);

CREATE TABLE ports (
  gateway TEXT NOT NULL,
  port INTEGER NOT NULL,
  working INTEGER NOT NULL,
  resting_until INTEGER,
  why TEXT,
  registered INTEGER,
  signal INTEGER,
  network TEXT,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (gateway, port)
);

CREATE TABLE inbox (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  gateway TEXT NOT NULL,
  port INTEGER NOT NULL,
  sender TEXT NOT NULL,
  text TEXT NOT NULL,
  sent_at TEXT,
  received_at INTEGER NOT NULL DEFAULT (CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER))
);

CREATE TABLE reports (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  outbox_id INTEGER,
  gateway TEXT NOT NULL,
  port INTEGER NOT NULL,
  tag INTEGER NOT NULL,
  piece INTEGER NOT NULL,
  pieces INTEGER NOT NULL,
  status INTEGER NOT NULL,
  done_at TEXT,
  received_at INTEGER NOT NULL DEFAULT (CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER))
);
CREATE INDEX reports_outbox ON reports (outbox_id);
