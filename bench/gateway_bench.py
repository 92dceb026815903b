#!/usr/bin/env python3
"""The gateway beside gammu-smsd, on the same simulator: rows per minute from the INSERT to
the outcome with N modems whose network takes 2 s a submit, and the time from the INSERT
(a file in the outbox, for gammu-smsd) to the PDU's first byte at an idle modem, and the CPU
of an idle gateway. Prints tab-separated result lines for bench/run.sh:

    gateway-rate     SENDER  MODEMS  ROWS  SECONDS  PER_MINUTE
    gateway-latency  SENDER  SAMPLES MEDIAN_MS  P90_MS  MAX_MS
    gateway-idle     SENDER  MODEMS  CPU_PERCENT_OF_ONE_CORE [SERVER_CPU_PERCENT]

    gateway_bench.py --build DIR [--modems 16] [--per-port 10] [--samples 20] [--idle-s 10]
                     [--db sqlite|postgresql] [--gateway BIN] [--receive]

With --db postgresql the queue is on a server of its own (as in the gateway's tests) and the
idle line adds the server's CPU; --gateway runs another build of the gateway (a former one,
to compare); --receive turns receiving and delivery reports on ([Receive] in Morvik.ini).
"""
import argparse
import glob
import json
import os
import shutil
import signal
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gateway", "tests"))
from gateway_run import Database, GatewayProcess, Simulator  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def records(sim, kind):
    with open(sim.record) as f:
        # A last line the simulator is still writing is read next time.
        return [json.loads(line) for line in f if '"type":"%s"' % kind in line and line.endswith("\n")]


def wait_for(predicate, bound, what):
    deadline = time.monotonic() + bound
    while not predicate():
        if time.monotonic() > deadline:
            sys.exit("gateway_bench: %s did not happen within %d s" % (what, bound))
        time.sleep(0.01)


def pdu_time(sim, text):
    """The monotonic time (s) the PDU of this text began at the modem, or None."""
    for sms in records(sim, "sms"):
        if sms.get("text") == text:
            return sms["pdu_us"] / 1e6
    return None


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p * (len(values) - 1))))]


def latency_line(sender, samples):
    ms = [s * 1000 for s in samples]
    return "gateway-latency\t%s\t%d\t%.1f\t%.1f\t%.1f" % (sender, len(ms), statistics.median(ms), percentile(ms, 0.9),
                                                          max(ms))


def server_cpu_seconds(pg):
    """The CPU of the PostgreSQL server: its postmaster and every backend under it."""
    with open(os.path.join(pg.data, "postmaster.pid")) as f:
        master = int(f.readline())
    total = cpu_seconds(master)
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(stat) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[1]) == master:
                total += (int(fields[11]) + int(fields[12])) / TICKS
        except (OSError, ValueError, IndexError):
            pass
    return total


class Inserter:
    """One open connection that INSERTs a row at a time, so that the time is the INSERT's."""

    def __init__(self, db):
        self.db = db
        if db.pg is None:
            self.connection = sqlite3.connect(db.path)
        else:
            self.proc = subprocess.Popen(["psql", "-h", db.pg.dir, "-U", "postgres", "-d", "gateway", "-X", "-q"],
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            # Connected before the first sample's clock starts.
            self.proc.stdin.write("\\echo ready\n")
            self.proc.stdin.flush()
            self.proc.stdout.readline()

    def insert(self, text):
        if self.db.pg is None:
            self.connection.execute("INSERT INTO outbox (phone, text) VALUES ('+4915551234567', ?)", (text,))
            self.connection.commit()
        else:
            self.proc.stdin.write("INSERT INTO outbox (phone, text) VALUES ('+4915551234567', '%s');\n" % text)
            self.proc.stdin.flush()

    def close(self):
        if self.db.pg is None:
            self.connection.close()
        else:
            self.proc.stdin.close()
            self.proc.wait(10)


def bench_gateway(args, work):
    sim = Simulator(args.sim, work, "sim-gateway", args.modems, stamps=True)
    db = Database(args.db, work)
    subprocess.run([args.gateway, "status", "--database", db.url], check=True, stdout=subprocess.DEVNULL)
    gateway = GatewayProcess(args.gateway, args.library, work, "bench", sim, db.url, args.modems,
                             "Prefetch=1\n" + ("[Receive]\nEnabled=1\nReports=1\n" if args.receive else ""))
    gateway.start()
    wait_for(lambda: open(gateway.log.name).read().count(": open") == args.modems, 60, "the opening of every port")

    # Rows per minute: every row queued at once, each modem's network 2 s a submit.
    for com in range(1, args.modems + 1):
        sim.command("mode %d submit 2000" % com)
    rows = args.modems * args.per_port
    started = time.monotonic()
    db.insert([("+4915%08d" % n, "rate %d" % n, "") for n in range(rows)])
    wait_for(lambda: db.settled() == rows, 600, "the end of every row")
    seconds = time.monotonic() - started
    print("gateway-rate\tgateway\t%d\t%d\t%.1f\t%.1f" % (args.modems, rows, seconds, rows / seconds * 60), flush=True)

    # INSERT to PDU at an idle gateway.
    for com in range(1, args.modems + 1):
        sim.command("mode %d normal" % com)
    time.sleep(1.5)
    samples = []
    inserter = Inserter(db)
    for n in range(args.samples):
        text = "latency %d" % n
        before = time.monotonic()
        inserter.insert(text)
        wait_for(lambda: pdu_time(sim, text) is not None, 30, "the PDU of an INSERT")
        samples.append(pdu_time(sim, text) - before)
        time.sleep(0.3)
    inserter.close()
    print(latency_line("gateway", samples), flush=True)

    # The CPU of the idle gateway with its ports open.
    time.sleep(1)
    before = cpu_seconds(gateway.proc.pid)
    server_before = server_cpu_seconds(db.pg) if db.pg is not None else 0
    time.sleep(args.idle_s)
    used = cpu_seconds(gateway.proc.pid) - before
    line = "gateway-idle\tgateway\t%d\t%.2f" % (args.modems, used / args.idle_s * 100)
    if db.pg is not None:
        line += "\t%.2f" % ((server_cpu_seconds(db.pg) - server_before) / args.idle_s * 100)
    print(line, flush=True)
    gateway.stop(30)
    sim.stop()
    if db.pg is not None:
        db.pg.stop()


def smsd_config(folder, device, tuned):
    for sub in ("inbox", "outbox", "sent", "error"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    path = os.path.join(folder, "smsdrc")
    with open(path, "w") as f:
        f.write("[gammu]\ndevice = %s\nconnection = at\n\n[smsd]\nservice = files\n" % device)
        for sub in ("inbox", "outbox", "sent", "error"):
            f.write("%spath = %s/\n" % ({"sent": "sentsms", "error": "errorsms"}.get(sub, sub), os.path.join(folder, sub)))
        f.write("logfile = %s/smsd.log\ndebuglevel = 0\nCheckSecurity = 0\nCheckBattery = 0\nCheckSignal = 0\n"
                "CheckNetwork = 0\nHardResetFrequency = 0\nResetFrequency = 0\nStatusFrequency = 0\n"
                # Receiving is not measured here: look at the modem once a day.
                "ReceiveFrequency = 86400\n" % folder)
        if tuned:
            # What makes it look at its outbox about once a second instead of every 30 s.
            f.write("CommTimeout = 0\nSendTimeout = 30\nLoopSleep = 1\n")
    return path


def drop(folder, phone, text, serial):
    """A message in gammu-smsd's outbox, written whole before it appears."""
    name = "OUTC20260101_000000_%02d_%s_sms%d.txt" % (serial % 100, phone, serial)
    temporary = os.path.join(folder, name + ".part")
    with open(temporary, "w") as f:
        f.write(text)
    os.rename(temporary, os.path.join(folder, "outbox", name))


def start_smsd(config, folder):
    log = open(os.path.join(folder, "stdout.log"), "w")
    return subprocess.Popen(["gammu-smsd", "-c", config], stdout=log, stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL, env=dict(os.environ, HOME=folder, LC_ALL="C.UTF-8"))


def stop_smsd(processes):
    for p in processes:
        p.send_signal(signal.SIGTERM)
    for p in processes:
        try:
            p.wait(15)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


def bench_smsd(args, work):
    sim = Simulator(args.sim, work, "sim-smsd", args.modems, stamps=True)
    folders, processes = [], []
    for com in range(1, args.modems + 1):
        folder = os.path.join(work, "smsd%d" % com)
        processes.append(start_smsd(smsd_config(folder, sim.devices[com], True), folder))
        folders.append(folder)
    time.sleep(5)
    for com in range(1, args.modems + 1):
        sim.command("mode %d submit 2000" % com)
    rows = args.modems * args.per_port
    started = time.monotonic()
    serial = 0
    for n in range(args.per_port):
        for folder in folders:
            drop(folder, "+4915%08d" % serial, "rate %d" % serial, serial)
            serial += 1
    wait_for(lambda: len(records(sim, "answered")) >= rows, 900, "gammu-smsd's sending of every message")
    seconds = time.monotonic() - started
    print("gateway-rate\tgammu-smsd\t%d\t%d\t%.1f\t%.1f" % (args.modems, rows, seconds, rows / seconds * 60),
          flush=True)
    stop_smsd(processes)

    # The time from the file to the PDU, one gammu-smsd on an idle modem, tuned and as it
    # comes (CommTimeout 30 s).
    for tuned, sender, samples_wanted in ((True, "gammu-smsd tuned", args.samples), (False, "gammu-smsd", 3)):
        sim.command("mode 1 normal")
        folder = os.path.join(work, "smsd-latency-%d" % tuned)
        process = start_smsd(smsd_config(folder, sim.devices[1], tuned), folder)
        time.sleep(5)
        samples = []
        for n in range(samples_wanted):
            text = "latency %s %d" % (sender, n)
            before = time.monotonic()
            drop(folder, "+4915551234567", text, n)
            wait_for(lambda: pdu_time(sim, text) is not None, 90, "the PDU of a file")
            samples.append(pdu_time(sim, text) - before)
            time.sleep(0.3)
        print(latency_line(sender, samples), flush=True)
        stop_smsd([process])
    sim.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--modems", type=int, default=16)
    parser.add_argument("--per-port", type=int, default=10)
    parser.add_argument("--samples", type=int, default=20)
    parser.add_argument("--idle-s", type=int, default=10)
    parser.add_argument("--no-smsd", action="store_true")
    parser.add_argument("--db", choices=("sqlite", "postgresql"), default="sqlite")
    parser.add_argument("--gateway")
    parser.add_argument("--receive", action="store_true")
    args = parser.parse_args()
    args.gateway = args.gateway or os.path.join(args.build, "gateway", "morvik-gateway")
    args.library = os.path.join(args.build, "lib", "libmorvik.so.1")
    args.sim = os.path.join(args.build, "tools", "modemsim", "morvik-modemsim")
    work = tempfile.mkdtemp(prefix="gateway-bench.")
    try:
        bench_gateway(args, work)
        if not args.no_smsd:
            bench_smsd(args, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
