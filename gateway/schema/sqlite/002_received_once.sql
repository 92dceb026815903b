-- The library may hand a message over again (taken, but still on the modem when the gateway
-- stopped) and a report again (read off the modem once more): each is stored once. Two
-- messages of one sender with one text, stamped in the same second by the service centre,
-- count as one.
DELETE FROM inbox WHERE id NOT IN (SELECT MIN(id) FROM inbox GROUP BY gateway, port, sender, COALESCE(sent_at, ''), text);
CREATE UNIQUE INDEX inbox_once ON inbox (gateway, port, sender, COALESCE(sent_at, ''), text);
DELETE FROM reports WHERE id NOT IN (SELECT MIN(id) FROM reports GROUP BY gateway, port, tag, piece, status,
  COALESCE(done_at, ''));
CREATE UNIQUE INDEX reports_once ON reports (gateway, port, tag, piece, status, COALESCE(done_at, ''));
