#!/usr/bin/env python3
"""Runs gateways on one database against simulated modems and checks the rows afterwards.

Each gateway gets a simulator of its own (--modems modems, one of them refusing for a
temporary cause, one mute, some permanent refusals), the queue gets --rows rows (a few bad
ones), and the gateways send them all. Optionally one gateway is killed with SIGKILL in the
middle and started again, and the database is restarted in the middle. At the end every
row must be settled exactly once, and the rows must agree with what the modems recorded:
a `sent` row was answered OK once, a `failed` one never with the cause it shows, a
`refused` one never reached a modem, an `unknown` one at most once; nothing twice.

    gateway_run.py --gateway BIN --library LIB --sim SIM --db sqlite|postgresql
                   [--gateways 2] [--modems 4] [--rows 200] [--submit-ms 100]
                   [--kill] [--db-restart] [--keep DIR]
Prints one line of figures: rows, doubles, losses, unknown, seconds.
"""
import argparse
import json
import os
import pwd
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time

FINAL = ("sent", "failed", "refused", "unknown")


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


class Simulator:
    def __init__(self, binary, work, name, modems, stamps=False):
        self.dir = os.path.join(work, name)
        os.makedirs(self.dir)
        self.record = os.path.join(self.dir, "record.jsonl")
        ready = os.path.join(self.dir, "ready")
        self.log = open(os.path.join(self.dir, "sim.log"), "w")
        self.proc = subprocess.Popen([binary, "--ports", str(modems), "--control-port", "0", "--exit-with-parent",
                                      "--ready-file", ready, "--record", self.record] + (["--stamps"] if stamps else []),
                                     stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists(ready):
                break
            time.sleep(0.1)
        else:
            fail("the simulator did not come up")
        self.devices = {}
        with open(ready) as f:
            for line in f:
                key, value = line.strip().split("=", 1)
                if key == "control":
                    host, port = value.split(":")
                    self.control = (host, int(port))
                else:
                    self.devices[int(key[3:])] = value

    def command(self, text):
        with socket.create_connection(self.control, timeout=5) as s:
            s.sendall((text + "\n").encode())
            reply = s.makefile().readline().strip()
        if reply != "OK":
            fail("simulator: %s -> %s" % (text, reply))

    def sms(self):
        with open(self.record) as f:
            return [json.loads(line) for line in f if '"type":"sms"' in line]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Postgres:
    """A server of its own in a temp folder, on a Unix socket only, as an unprivileged user."""

    def __init__(self, work):
        bindir = sorted(d for d in os.listdir("/usr/lib/postgresql"))[-1]
        self.bin = os.path.join("/usr/lib/postgresql", bindir, "bin")
        self.dir = os.path.join(work, "pg")
        self.data = os.path.join(self.dir, "data")
        os.makedirs(self.dir)
        self.user = None
        if os.geteuid() == 0:
            self.user = pwd.getpwnam("postgres")
            os.chmod(work, 0o755)
            os.chown(self.dir, self.user.pw_uid, self.user.pw_gid)
        self.run("initdb", "-D", self.data, "-A", "trust", "-U", "postgres", "--no-sync", "-E", "UTF8")
        with open(os.path.join(self.data, "postgresql.conf"), "a") as f:
            f.write("listen_addresses = ''\nunix_socket_directories = '%s'\nfsync = off\n" % self.dir)
        self.start()
        self.run("createdb", "-h", self.dir, "-U", "postgres", "gateway")
        self.conninfo = "host=%s dbname=gateway user=postgres" % self.dir

    def run(self, tool, *args):
        command = [os.path.join(self.bin, tool)] + list(args)
        if self.user is not None:
            command = ["setpriv", "--reuid", str(self.user.pw_uid), "--regid", str(self.user.pw_gid),
                       "--clear-groups", "--"] + command
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=self.dir)

    def start(self):
        self.run("pg_ctl", "-D", self.data, "-l", os.path.join(self.dir, "log"), "-w", "start")

    def stop(self):
        self.run("pg_ctl", "-D", self.data, "-m", "fast", "-w", "stop")

    def sql(self, statement, stdin=None):
        out = subprocess.run(["psql", "-h", self.dir, "-U", "postgres", "-d", "gateway", "-X", "-q", "-At", "-F", "\t",
                              "-v", "ON_ERROR_STOP=1", "-c", statement] if stdin is None else
                             ["psql", "-h", self.dir, "-U", "postgres", "-d", "gateway", "-X", "-q", "-v",
                              "ON_ERROR_STOP=1"],
                             input=stdin, capture_output=True, text=True, check=True)
        return out.stdout


class Database:
    def __init__(self, kind, work):
        self.kind = kind
        self.pg = None
        if kind == "sqlite":
            self.path = os.path.join(work, "queue.db")
            self.url = "sqlite:" + self.path
        else:
            self.pg = Postgres(work)
            self.url = self.pg.conninfo

    def insert(self, rows):
        if self.pg is None:
            with sqlite3.connect(self.path) as db:
                db.executemany("INSERT INTO outbox (phone, text, reference) VALUES (?, ?, ?)", rows)
        else:
            lines = ["COPY outbox (phone, text, reference) FROM STDIN;"]
            lines += ["%s\t%s\t%s" % r for r in rows]
            lines.append("\\.")
            self.pg.sql(None, "\n".join(lines) + "\n")

    COLUMNS = "id, phone, text, state, outcome, sent, pieces, cause, reason, attempts, claimed_by, sent_port"

    def rows(self):
        if self.pg is None:
            with sqlite3.connect(self.path, timeout=10) as db:
                result = db.execute("SELECT %s FROM outbox ORDER BY id" % self.COLUMNS).fetchall()
        else:
            result = [line.split("\t") for line in self.pg.sql("SELECT %s FROM outbox ORDER BY id" % self.COLUMNS)
                      .splitlines()]
        names = [c.strip() for c in self.COLUMNS.split(",")]
        return [dict(zip(names, r)) for r in result]

    def held_by(self, gateway):
        """Rows the gateway has claimed or handed to its library."""
        statement = "SELECT COUNT(*) FROM outbox WHERE claimed_by = '%s' AND state IN ('claimed', 'sending')" % gateway
        if self.pg is None:
            with sqlite3.connect(self.path, timeout=10) as db:
                return db.execute(statement).fetchone()[0]
        return int(self.pg.sql(statement).strip())

    def settled(self):
        if self.pg is None:
            try:
                with sqlite3.connect(self.path, timeout=10) as db:
                    return db.execute("SELECT COUNT(*) FROM outbox WHERE state IN ('sent', 'failed', 'refused', "
                                      "'unknown')").fetchone()[0]
            except sqlite3.Error:
                return -1
        try:
            return int(self.pg.sql("SELECT COUNT(*) FROM outbox WHERE state IN ('sent', 'failed', 'refused', "
                                   "'unknown')").strip())
        except subprocess.CalledProcessError:
            return -1


class GatewayProcess:
    def __init__(self, binary, library, work, name, sim, database, modems, settings=""):
        self.binary, self.library, self.name, self.database = binary, library, name, database
        self.home = os.path.join(work, "home-" + name)
        os.makedirs(self.home)
        with open(os.path.join(self.home, "Morvik.ini"), "w") as f:
            f.write("[Devices]\n")
            for com in range(1, modems + 1):
                f.write("COM%d=%s\n" % (com, sim.devices[com]))
            f.write("[Engine]\nPacing=0\nWorkerPerPort=1\n")
            f.write("[Gateway]\nRetryPause=1\nRestSeconds=3\nLeaseSeconds=3\nStopSeconds=5\nMaxAttempts=3\n"
                    "ReconnectMs=200\n"
                    # Rows claimed ahead, so that a kill also leaves rows never handed over.
                    "Prefetch=2\n" + settings)
        self.logs = 0
        self.proc = None

    def start(self):
        self.logs += 1
        self.log = open(os.path.join(self.home, "stderr.%d.log" % self.logs), "w")
        self.proc = subprocess.Popen([self.binary, "run", "--database", self.database, "--name", self.name,
                                      "--library", self.library], env=dict(os.environ, MORVIK_HOME=self.home),
                                     stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)

    def kill(self):
        self.proc.kill()
        self.proc.wait()

    def stop(self, bound):
        """SIGTERM; the exit status, or None when it did not end within the bound."""
        if self.proc.poll() is not None:
            return self.proc.returncode
        self.proc.send_signal(signal.SIGTERM)
        try:
            return self.proc.wait(bound)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return None

    def stderr(self):
        text = ""
        for n in range(1, self.logs + 1):
            with open(os.path.join(self.home, "stderr.%d.log" % n)) as f:
                text += "--- %s run %d\n" % (self.name, n) + f.read()
        return text


def queue_rows(count):
    rows = []
    for n in range(1, count + 1):
        phone = "+4915%08d" % n
        if n % 50 == 7:
            phone = "12x%d" % n  # malformed: refused
        if n % 50 == 23:
            phone = ""  # empty: refused
        rows.append((phone, "row %d of the run" % n, "ref-%d" % n))
    return rows


def check(rows, records):
    """The figures; fails on a row that is lost or doubled or disagrees with the modems."""
    by_text = {}
    for sms in records:
        by_text.setdefault(sms.get("text", ""), []).append(sms)
    doubles = losses = unknown = 0
    problems = []
    known_texts = set()
    for row in rows:
        known_texts.add(row["text"])
        seen = by_text.get(row["text"], [])
        ok = [s for s in seen if s.get("answer") == "OK"]
        state = row["state"]
        if len(ok) > 1:
            doubles += 1
            problems.append("row %s answered OK %d times" % (row["id"], len(ok)))
        if state not in FINAL:
            losses += 1
            problems.append("row %s left %s" % (row["id"], state))
        elif state == "sent" and len(ok) != 1:
            problems.append("row %s is sent, but the modems answered OK %d times" % (row["id"], len(ok)))
        elif state == "failed":
            if ok:
                problems.append("row %s is failed, but a modem answered OK" % row["id"])
            elif str(row["outcome"]) == "2" and seen and ("+CMS ERROR: %s" % row["cause"]) not in seen[-1].get("answer", ""):
                problems.append("row %s failed with cause %s, the modem answered %r" %
                                (row["id"], row["cause"], seen[-1].get("answer")))
        elif state == "refused" and seen:
            problems.append("row %s is refused, but reached a modem" % row["id"])
        elif state == "unknown":
            unknown += 1
    for text in by_text:
        if text not in known_texts:
            problems.append("a modem got %r, which is no row" % text)
    return doubles, losses, unknown, problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--gateway", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--db", choices=("sqlite", "postgresql"), default="sqlite")
    parser.add_argument("--gateways", type=int, default=2)
    parser.add_argument("--modems", type=int, default=4)
    parser.add_argument("--rows", type=int, default=200)
    parser.add_argument("--submit-ms", type=int, default=100)
    parser.add_argument("--kill", action="store_true")
    parser.add_argument("--db-restart", action="store_true")
    parser.add_argument("--bound", type=int, default=240, help="seconds the whole run may take")
    parser.add_argument("--keep", help="keep the run's files in this folder")
    args = parser.parse_args()

    work = args.keep or tempfile.mkdtemp(prefix="gateway-run.")
    os.makedirs(work, exist_ok=True)
    sims, gateways, db = [], [], None
    try:
        db = Database(args.db, work)
        # The schema first, as any program that writes the queue would find it.
        subprocess.run([args.gateway, "status", "--database", db.url], check=True, stdout=subprocess.DEVNULL)
        for g in range(args.gateways):
            sim = Simulator(args.sim, work, "sim%d" % (g + 1), args.modems)
            for com in range(1, args.modems + 1):
                sim.command("mode %d submit %d" % (com, args.submit_ms))
            sims.append(sim)
            gateways.append(GatewayProcess(args.gateway, args.library, work, "gw%d" % (g + 1), sim, db.url,
                                           args.modems))
        # The first gateway's last modem refuses for a temporary cause (congestion): its
        # rows go again, to it or to another; the second's last modem is mute; a few
        # permanent refusals (unknown subscriber) on the first modem of each.
        if args.modems >= 2:
            sims[0].command("mode %d cms 42 submit %d" % (args.modems, args.submit_ms))
            if len(sims) > 1:
                sims[1].command("mode %d silent" % args.modems)
        for sim in sims:
            sim.command("answers 1 ok cms:30 ok ok cms:30")
        rows = queue_rows(args.rows)
        db.insert(rows)

        started = time.monotonic()
        for gateway in gateways:
            gateway.start()
        killed = restarted = False
        deadline = started + args.bound
        while True:
            settled = db.settled()
            if settled == args.rows:
                break
            if time.monotonic() > deadline:
                fail("only %d of %d rows settled within %d s" % (settled, args.rows, args.bound))
            if args.kill and not killed and settled >= args.rows * 0.3:
                gateways[0].kill()
                killed = True
                if len(gateways) > 1:
                    # The others see its lease run out and settle its rows; it comes back later.
                    wait_until = time.monotonic() + 30
                    while db.held_by("gw1") > 0:
                        if time.monotonic() > wait_until:
                            fail("the rows of the killed gateway were not settled by the others")
                        time.sleep(0.2)
                else:
                    time.sleep(0.5)
                gateways[0].start()
            if args.db_restart and not restarted and settled >= args.rows * 0.6:
                restarted = True
                if db.pg is not None:
                    db.pg.stop()
                    time.sleep(2)
                    db.pg.start()
            time.sleep(0.2)
        elapsed = time.monotonic() - started

        for gateway in gateways:
            t = time.monotonic()
            status = gateway.stop(30)
            if status != 0:
                fail("%s: exit status %s on SIGTERM\n%s" % (gateway.name, status, gateway.stderr()))
            if time.monotonic() - t > 25:
                fail("%s took %.1f s to stop" % (gateway.name, time.monotonic() - t))

        final = db.rows()
        records = [sms for sim in sims for sms in sim.sms()]
        doubles, losses, unknown, problems = check(final, records)
        states = {}
        for row in final:
            states[row["state"]] = states.get(row["state"], 0) + 1
        retried = sum(1 for row in final if row["state"] == "sent" and int(row["attempts"] or 0) > 1)
        print("rows %d, doubles %d, losses %d; %s; sent after a retry %d; %.1f s" %
              (len(final), doubles, losses, ", ".join("%s %d" % kv for kv in sorted(states.items())),
               retried, elapsed))
        if len(final) != args.rows:
            problems.append("%d rows in the table, %d queued" % (len(final), args.rows))
        expected_refused = sum(1 for r in rows if r[0] == "" or r[0].startswith("12x"))
        if states.get("refused", 0) != expected_refused:
            problems.append("%d rows refused, %d bad ones queued" % (states.get("refused", 0), expected_refused))
        if not args.kill and unknown:
            problems.append("%d rows unknown without a kill" % unknown)
        if problems:
            for g in gateways:
                print(g.stderr()[-4000:], file=sys.stderr)
            fail("\n".join(problems[:30]))
    finally:
        for gateway in gateways:
            if gateway.proc is not None and gateway.proc.poll() is None:
                gateway.proc.kill()
                gateway.proc.wait()
        for sim in sims:
            sim.stop()
        if db is not None and db.pg is not None:
            try:
                db.pg.stop()
            except subprocess.CalledProcessError:
                pass
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
