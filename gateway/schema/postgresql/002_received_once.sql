-- The library may hand a message over again (taken, but still on the modem when the gateway
-- stopped) and a report again (read off the modem once more): each is stored once. Two
-- messages of one sender with one text, stamped in the same second by the service centre,
-- count as one. The text is keyed by its digest, as a long one does not fit a key.
SET LOCAL statement_timeout = 0;
DELETE FROM inbox a USING inbox b WHERE a.id > b.id AND a.gateway = b.gateway AND a.port = b.port
  AND a.sender = b.sender AND COALESCE(a.sent_at, '') = COALESCE(b.sent_at, '') AND a.text = b.text;
CREATE UNIQUE INDEX inbox_once ON inbox (gateway, port, sender, COALESCE(sent_at, ''), md5(text));
DELETE FROM reports a USING reports b WHERE a.id > b.id AND a.gateway = b.gateway AND a.port = b.port
  AND a.tag = b.tag AND a.piece = b.piece AND a.status = b.status AND COALESCE(a.done_at, '') = COALESCE(b.done_at, '');
CREATE UNIQUE INDEX reports_once ON reports (gateway, port, tag, piece, status, COALESCE(done_at, ''));

-- A row queued wakes the gateways at once (they LISTEN), instead of their looking every few
-- milliseconds.
CREATE FUNCTION outbox_queued() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  PERFORM pg_notify('morvik_outbox', '');
  RETURN NULL;
END
$$;
CREATE TRIGGER outbox_queued AFTER INSERT ON outbox FOR EACH STATEMENT EXECUTE FUNCTION outbox_queued();
