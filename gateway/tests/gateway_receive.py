#!/usr/bin/env python3
"""The gateway's receiving side against simulated modems and a real database.

One gateway receives ([Receive] Enabled=1, Reports=1) on two modems; another one, on modems
of its own, runs its library without receiving. In turn:

1. messages delivered to the modems (one in three parts out of order, one in UCS-2) end in
   `inbox` once each, with sender, joined text, time stamp, port and gateway; the rows the
   gateway sends get their delivery reports in `reports`, tied to the row;
2. while the inbox cannot be written, nothing is taken off the modems: the gateway is killed
   with SIGKILL in the outage, started again, and stores what came, once;
3. a message stored but still on the modem (its deletion failed) when the gateway is killed
   is handed over again by the next run, and stays one row;
4. (PostgreSQL) a held outbox stops neither the receiving nor, beyond StatementSeconds,
   the gateway's statements, and its rows go once it is free;
5. the gateway without receiving leaves `inbox` empty and sends as ever, and `status` shows
   the modems' registration only when the library tells it.

    gateway_receive.py --gateway BIN --library LIB --sim SIM --db sqlite|postgresql
"""
import argparse
import json
import os
import re
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gateway_run import Database, GatewayProcess, Simulator, fail  # noqa: E402

RECEIVING = "StatementSeconds=1\n[Receive]\nEnabled=1\nReports=1\n"
STAMP = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$")


def ask(sim, text):
    with socket.create_connection(sim.control, timeout=5) as s:
        s.sendall((text + "\n").encode())
        reply = s.makefile().readline().strip()
    if not reply.startswith("OK"):
        fail("simulator: %s -> %s" % (text, reply))
    return reply


def quote(text):
    return "".join(chr(b) if chr(b).isascii() and chr(b).isalnum() else "%%%02X" % b for b in text.encode())


def deliver(sim, com, sender, text, scts, extra=""):
    ask(sim, "deliver %d from=%s text=%s scts=%s %s" % (com, quote(sender), quote(text), quote(scts), extra))


def reads(sim, com):
    """How many times the library has read a slot of the modem (AT+CMGR)."""
    with open(sim.record) as f:
        return sum(1 for line in f if '"com":%d,' % com in line and '"text":"AT+CMGR=' in line)


def wait_for(what, predicate, bound=30):
    end = time.monotonic() + bound
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    fail("not within %d s: %s" % (bound, what))


class Tables:
    def __init__(self, db):
        self.db = db

    def query(self, statement):
        if self.db.pg is None:
            with sqlite3.connect(self.db.path, timeout=10) as c:
                return [tuple("" if v is None else str(v) for v in r) for r in c.execute(statement).fetchall()]
        return [tuple(line.split("\t")) for line in self.db.pg.sql(statement).splitlines()]

    def inbox(self):
        return self.query("SELECT gateway, port, sender, text, sent_at FROM inbox ORDER BY id")

    def reports(self):
        return self.query("SELECT outbox_id, gateway, port, tag, piece, pieces, status, done_at FROM reports ORDER BY id")


class Hold:
    """Holds a table so that no one else can write it (SQLite: the whole database)."""

    def __init__(self, db, table="inbox"):
        self.db = db
        if db.pg is None:
            self.conn = sqlite3.connect(db.path, timeout=10, isolation_level=None)
            self.conn.execute("BEGIN EXCLUSIVE")
        else:
            pg = db.pg
            self.proc = subprocess.Popen(["psql", "-h", pg.dir, "-U", "postgres", "-d", "gateway", "-X", "-q",
                                          "-v", "ON_ERROR_STOP=1"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=subprocess.STDOUT, text=True)
            self.proc.stdin.write("BEGIN;\nLOCK TABLE %s IN ACCESS EXCLUSIVE MODE;\n\\echo held\n" % table)
            self.proc.stdin.flush()
            if self.proc.stdout.readline().strip() != "held":
                fail("psql did not lock " + table)

    def release(self):
        if self.db.pg is None:
            self.conn.rollback()
            self.conn.close()
        else:
            self.proc.stdin.write("ROLLBACK;\n")
            self.proc.stdin.close()
            self.proc.wait(10)


def received_lines(gateway, run, sender):
    path = os.path.join(gateway.home, "stderr.%d.log" % run)
    with open(path) as f:
        return sum(1 for line in f if "received a message from " + sender in line)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--gateway", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--db", choices=("sqlite", "postgresql"), default="sqlite")
    parser.add_argument("--keep", help="keep the run's files in this folder")
    args = parser.parse_args()

    work = args.keep or tempfile.mkdtemp(prefix="gateway-receive.")
    os.makedirs(work, exist_ok=True)
    sims, gateways, db = [], [], None
    try:
        db = Database(args.db, work)
        tables = Tables(db)
        subprocess.run([args.gateway, "status", "--database", db.url], check=True, stdout=subprocess.DEVNULL)
        sim = Simulator(args.sim, work, "sim-rx", 2)
        quiet = Simulator(args.sim, work, "sim-tx", 1)
        sims += [sim, quiet]
        sim.command("reports 1 100 0")
        sim.command("reports 2 100 70")
        rx = GatewayProcess(args.gateway, args.library, work, "rx", sim, db.url, 2, RECEIVING)
        tx = GatewayProcess(args.gateway, args.library, work, "tx", quiet, db.url, 1)
        gateways += [rx, tx]
        rx.start()
        tx.start()

        # 1. Received messages and delivery reports.
        long_text = "".join("part %03d of a long message. " % n for n in range(12))
        expected = [("rx", "0", "+4915123456789", "Hello from one", "2026-03-04T05:06:07+02:00"),
                    ("rx", "1", "Shop", "Grüße, €5", "2026-03-04T05:06:08+00:00"),
                    ("rx", "0", "+4915123456780", long_text, "2026-03-04T05:06:09-01:30")]
        deliver(sim, 1, expected[0][2], expected[0][3], expected[0][4])
        deliver(sim, 2, expected[1][2], expected[1][3], expected[1][4], "coding=ucs2")
        deliver(sim, 1, expected[2][2], expected[2][3], expected[2][4], "parts=3 order=3,1,2")
        deliver(quiet, 1, "+4915000000001", "not for an inbox", "2026-03-04T05:06:10+00:00")
        for n in range(4):
            subprocess.run([args.gateway, "queue", "--database", db.url, "--gateway", "rx" if n < 3 else "tx",
                            "+49151000000%02d" % n, "reported %d" % n], check=True, stdout=subprocess.DEVNULL)
        wait_for("three messages in the inbox", lambda: len(tables.inbox()) >= 3)
        wait_for("the three rows of rx sent and reported",
                 lambda: len(tables.reports()) >= 3 and
                 len(tables.query("SELECT id FROM outbox WHERE state = 'sent'")) == 4)
        if sorted(tables.inbox()) != sorted(expected):
            fail("inbox: %r, expected %r" % (tables.inbox(), expected))
        sent = {r[0]: r[1] for r in tables.query("SELECT id, sent_port FROM outbox WHERE claimed_by = 'rx'")}
        reports = tables.reports()
        if sorted(r[0] for r in reports) != sorted(sent):
            fail("reports %r for the rows %r" % (reports, sent))
        for outbox_id, gateway, port, tag, piece, pieces, status, done_at in reports:
            want_status = "0" if sent[outbox_id] == "0" else "70"
            if (gateway, port, tag, piece, pieces, status) != ("rx", sent[outbox_id], outbox_id, "1", "1",
                                                              want_status) or not STAMP.match(done_at):
                fail("report %r of the row %s sent on port %s" % ((outbox_id, gateway, port, tag, piece, pieces,
                                                                   status, done_at), outbox_id, sent[outbox_id]))

        # 2. The inbox held: nothing is taken, the kill loses nothing.
        hold = Hold(db)
        before = [reads(sim, 1), reads(sim, 2)]
        outage = [("rx", "0", "+4915123456781", "sent in the outage, one", "2026-03-04T06:00:01+00:00"),
                  ("rx", "1", "+4915123456782", "sent in the outage, two", "2026-03-04T06:00:02+00:00")]
        for com, row in ((1, outage[0]), (2, outage[1])):
            deliver(sim, com, row[2], row[3], row[4])
        wait_for("the library reading the messages of the outage",
                 lambda: reads(sim, 1) > before[0] and reads(sim, 2) > before[1])
        time.sleep(1.0)  # several rounds of the gateway's asking
        for row in outage:
            if received_lines(rx, 1, row[2]):
                fail("the gateway took %s while the inbox could not be written" % row[2])
        rx.kill()
        hold.release()
        rx.start()
        expected += outage
        wait_for("the messages of the outage in the inbox", lambda: len(tables.inbox()) >= 5)

        # 3. Stored, but still on the modem at the kill: handed over again, stored once.
        hold = Hold(db)
        before = reads(sim, 1)
        again = ("rx", "0", "+4915123456783", "its deletion failed", "2026-03-04T07:00:00+00:00")
        deliver(sim, 1, again[2], again[3], again[4])
        wait_for("the library reading the message", lambda: reads(sim, 1) > before)
        sim.command("storage 1 error")
        hold.release()
        wait_for("the message in the inbox", lambda: len(tables.inbox()) >= 6)
        time.sleep(0.5)  # the deletion, refused
        rx.kill()
        if "used 0 " in ask(sim, "storage 1"):
            fail("the message was deleted from the modem in spite of its storage error")
        sim.command("storage 1 ok")
        rx.start()
        wait_for("the message handed over again", lambda: received_lines(rx, 3, again[2]) > 0)
        wait_for("the message deleted from the modem", lambda: "used 0 " in ask(sim, "storage 1"))
        expected.append(again)
        time.sleep(0.5)
        if sorted(tables.inbox()) != sorted(expected):
            fail("inbox: %r, expected %r" % (tables.inbox(), expected))

        # 4. PostgreSQL: a held outbox stalls neither the receiving nor, beyond a statement's
        # bound, the claims; its row goes once the table is free.
        if db.pg is not None:
            hold = Hold(db, "outbox")
            held = ("rx", "1", "+4915123456784", "while the outbox was held", "2026-03-04T08:00:00+00:00")
            deliver(sim, 2, held[2], held[3], held[4])
            wait_for("the message in the inbox while the outbox is held", lambda: len(tables.inbox()) >= 7)
            expected.append(held)

            def timed_out():
                with open(os.path.join(rx.home, "stderr.3.log")) as f:
                    return "statement timeout" in f.read()
            wait_for("a statement of rx ending at its bound", timed_out, 15)
            hold.release()
            subprocess.run([args.gateway, "queue", "--database", db.url, "--gateway", "rx", "+4915100000099",
                            "after the hold"], check=True, stdout=subprocess.DEVNULL)
            wait_for("the row queued after the hold sent",
                     lambda: tables.query("SELECT state FROM outbox WHERE text = 'after the hold'") == [("sent",)])

        # 5. Without receiving: nothing in the inbox, its row sent; the ports' state.
        if sorted(tables.inbox()) != sorted(expected):
            fail("inbox: %r, expected %r (none of tx)" % (tables.inbox(), expected))
        exported = subprocess.run(["nm", "-D", "--defined-only", args.library], capture_output=True,
                                  text=True).stdout
        tells_state = " GetSmsPortState" in exported
        lines = [json.loads(l) for l in subprocess.run([args.gateway, "status", "--database", db.url, "--json"],
                                                       capture_output=True, text=True, check=True).stdout.splitlines()]
        ports = [l for l in lines if l["gateway"] in ("rx", "tx") and l["port"] is not None and "working" in l]
        if len(ports) != 3:
            fail("status: %r" % lines)
        for l in ports:
            shown = [k in l for k in ("registered", "signal", "network")]
            if shown != [tells_state] * 3:
                fail("status of %s port %s: %r (the library %s GetSmsPortState)" %
                     (l["gateway"], l["port"], l, "has" if tells_state else "has no"))

        for gateway in gateways:
            status = gateway.stop(30)
            if status != 0:
                fail("%s: exit status %s on SIGTERM\n%s" % (gateway.name, status, gateway.stderr()))
        print("inbox %d rows, reports %d; a kill in an outage and a kill before a deletion: each message once" %
              (len(tables.inbox()), len(tables.reports())))
    except SystemExit:
        for g in gateways:
            print(g.stderr()[-3000:], file=sys.stderr)
        raise
    finally:
        for gateway in gateways:
            if gateway.proc is not None and gateway.proc.poll() is None:
                gateway.proc.kill()
                gateway.proc.wait()
        for s in sims:
            s.stop()
        if db is not None and db.pg is not None:
            try:
                db.pg.stop()
            except subprocess.CalledProcessError:
                pass
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
