#!/usr/bin/env python3
"""The command line of morvik-gateway: what `queue` and `status` print, and how `run` refuses
what it cannot start with. One row per case; SQLite in a temp folder.

    gateway_cli.py GATEWAY LIBRARY
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    work = tempfile.mkdtemp(prefix="gateway-cli.")
    try:
        check(sys.argv[1], sys.argv[2], work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def check(gateway, library, work):
    db = "sqlite:" + os.path.join(work, "q.db")
    failures = []

    def run(args, env=None):
        return subprocess.run([gateway] + args, capture_output=True, text=True, timeout=60,
                              env=dict(os.environ, **(env or {})))

    # Every command line that is not one: status 2, the reason and the usage on stderr.
    for args, why in ((["send"], "unknown command send"),
                      (["queue", "+1", "hi"], "queue needs --database"),
                      (["queue", "--database", db, "+1"], "queue takes PHONE and TEXT"),
                      (["queue", "--database", db, "--port", "32", "+1", "hi"], "--port 32: not a port 0 to 31"),
                      (["status", "--database", db, "--ports", "1"], "unknown option --ports for status"),
                      (["run", "--database"], "--database needs a value")):
        r = run(args)
        if r.returncode != 2 or why not in r.stderr or "usage:" not in r.stderr:
            failures.append("%s: status %d, %r" % (args, r.returncode, r.stderr))

    # queue prints the new row's id; status counts it, per gateway and port.
    ids = [run(["queue", "--database", db] + extra + ["+4915551234567", "hello"]).stdout.strip()
           for extra in ([], ["--port", "3", "--priority", "5", "--reference", "order-7"])]
    if ids != ["1", "2"]:
        failures.append("queue printed %r" % ids)
    lines = [json.loads(l) for l in run(["status", "--database", db, "--json"]).stdout.splitlines()]
    expected = [{"gateway": None, "port": None, "queued": 1, "sending": 0, "sent": 0, "failed": 0, "refused": 0,
                 "unknown": 0},
                {"gateway": None, "port": 3, "queued": 1, "sending": 0, "sent": 0, "failed": 0, "refused": 0,
                 "unknown": 0}]
    if lines != expected:
        failures.append("status --json: %r" % lines)
    table = run(["status", "--database", db]).stdout.splitlines()
    if len(table) != 3 or not table[0].split()[:8] == ["gateway", "port", "queued", "sending", "sent", "failed",
                                                        "refused", "unknown"]:
        failures.append("status: %r" % table)

    # run refuses, with status 1 and the reason, what it cannot start with.
    home = os.path.join(work, "home")
    os.makedirs(home)
    for ini, args, why in (("", ["--database", db], "no ports"),
                           ("[Devices]\nCOM1=/dev/null\n", [], "no database"),
                           ("[Gateway]\nRetryPause=soon\n", ["--database", db], "[Gateway] RetryPause=soon: not a number"),
                           ("[Gateway]\nStatementSeconds=0\n", ["--database", db],
                            "[Gateway] StatementSeconds=0: not a number from 1 to 3600"),
                           ("", ["--database", db, "--ports", "1,x"], "--ports 1,x: not a list of ports"),
                           ("[Devices]\nCOM1=/dev/null\n", ["--database", "mysql://x"], "not a database: mysql://x")):
        with open(os.path.join(home, "Morvik.ini"), "w") as f:
            f.write(ini)
        r = run(["run", "--library", library] + args, {"MORVIK_HOME": home})
        if r.returncode != 1 or why not in r.stderr:
            failures.append("run %s with %r: status %d, %r" % (args, ini, r.returncode, r.stderr))
    r = run(["run", "--library", os.path.join(work, "none.so"), "--database", db, "--ports", "0"])
    if r.returncode != 1 or "did not load" not in r.stderr:
        failures.append("run without a library: status %d, %r" % (r.returncode, r.stderr))

    if failures:
        print("FAIL:\n" + "\n".join(failures), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
