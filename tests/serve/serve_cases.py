#!/usr/bin/env python3
"""End-to-end cases of `orn serve`, driven by clients written elsewhere:
liblo's oscsend and oscdump, curl for the OSCQuery documents (read with a
JSON parser), pyliblo for OSC from Python, and a WebSocket client library
for LISTEN and the namespace notices.

    serve_cases.py ORN EXAMPLES CASE

Every server runs on ports the system picked (--osc 0 --oscquery 0, the
ports read from its first lines); every wait is bounded, and a server that
does not stop in time is killed.
"""
import json
import os
import queue
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

import liblo
import websocket

ORN, EXAMPLES, CASE = sys.argv[1], sys.argv[2], sys.argv[3]
WAIT = 10.0


class Failure(Exception):
    pass


# What a case started, ended by main whatever happened.
STARTED = []


def check(condition, what):
    if not condition:
        raise Failure(what)


def wait_until(probe, what, timeout=WAIT):
    """Calls probe until it gives a true value, and returns it."""
    end = time.monotonic() + timeout
    last = None
    while time.monotonic() < end:
        last = probe()
        if last:
            return last
        time.sleep(0.02)
    raise Failure(f"timed out waiting for {what} (last: {last!r})")


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def lines_of(stream, into):
    for line in iter(stream.readline, ""):
        into.put(line.rstrip("\n"))
    into.put(None)


class Serve:
    """One `orn serve` process with its stdin open for commands."""

    def __init__(self, patch, *args, before=()):
        self.proc = subprocess.Popen(
            [ORN, "serve", *before, patch, "--osc", "0", "--oscquery", "0", *args],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        STARTED.append(self.proc)
        self.out = queue.Queue()
        self.err = queue.Queue()
        threading.Thread(target=lines_of, args=(self.proc.stdout, self.out), daemon=True).start()
        threading.Thread(target=lines_of, args=(self.proc.stderr, self.err), daemon=True).start()
        self.lines = []
        self.osc = self.http = None
        end = time.monotonic() + WAIT
        while self.http is None:
            line = self.next_line(end)
            if line.startswith("osc udp "):
                self.osc = int(line.rsplit(":", 1)[1])
            elif line.startswith("oscquery http "):
                self.http = int(line.rsplit(":", 1)[1])
        check(self.osc, "no osc endpoint line")

    def next_line(self, end):
        try:
            line = self.out.get(timeout=max(0.0, end - time.monotonic()))
        except queue.Empty:
            raise Failure(f"orn serve printed nothing in time; so far: {self.lines}")
        if line is None:
            raise Failure(f"orn serve ended: {self.lines} {self.stderr_now()}")
        self.lines.append(line)
        return line

    def stderr_now(self):
        got = []
        while not self.err.empty():
            got.append(self.err.get())
        return [g for g in got if g is not None]

    def command(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def oscsend(self, address, types="", *values):
        args = ["oscsend", "127.0.0.1", str(self.osc), address]
        if types:
            args.append(types)
        subprocess.run(args + [str(v) for v in values], check=True, timeout=WAIT)

    def udp(self, data):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.sendto(data, ("127.0.0.1", self.osc))

    def get(self, path):
        """curl's status and the JSON document (None when there is no body)."""
        r = subprocess.run(["curl", "-s", "-g", "--max-time", str(WAIT), "-w", "\n%{http_code}",
                            f"http://127.0.0.1:{self.http}{path}"],
                           capture_output=True, text=True, timeout=WAIT + 5)
        body, _, code = r.stdout.rpartition("\n")
        return int(code), (json.loads(body) if body else None)

    def value(self, path):
        status, doc = self.get(path + "?VALUE")
        return doc["VALUE"] if status == 200 else None

    def stop(self, sig=signal.SIGTERM):
        self.proc.send_signal(sig)
        try:
            rc = self.proc.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise Failure("orn serve did not stop on the signal")
        time.sleep(0.05)
        out = []
        while not self.out.empty():
            line = self.out.get()
            if line is not None:
                out.append(line)
        self.lines += out
        return rc, self.stderr_now()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class Listener:
    """A WebSocket client of the OSCQuery port: OSC packets and text frames."""

    def __init__(self, serve):
        self.ws = websocket.create_connection(f"ws://127.0.0.1:{serve.http}/", timeout=WAIT)
        self.binary = queue.Queue()
        self.text = queue.Queue()
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        try:
            while True:
                opcode, data = self.ws.recv_data()
                if opcode == websocket.ABNF.OPCODE_BINARY:
                    self.binary.put(data)
                elif opcode == websocket.ABNF.OPCODE_TEXT:
                    self.text.put(json.loads(data.decode()))
                elif opcode == websocket.ABNF.OPCODE_CLOSE:
                    return
        except Exception:
            return

    def send(self, command, data):
        self.ws.send(json.dumps({"COMMAND": command, "DATA": data}))

    def next_text(self, what):
        try:
            return self.text.get(timeout=WAIT)
        except queue.Empty:
            raise Failure(f"no text frame for {what}")

    def close(self):
        self.ws.close()


class OscDump:
    """oscdump on a free port: the messages it printed."""

    def __init__(self):
        self.port = free_udp_port()
        self.proc = subprocess.Popen(["oscdump", "-L", str(self.port)], stdout=subprocess.PIPE, text=True)
        STARTED.append(self.proc)
        self.out = queue.Queue()
        threading.Thread(target=lines_of, args=(self.proc.stdout, self.out), daemon=True).start()
        self.seen = []

    def saw(self, text):
        while not self.out.empty():
            line = self.out.get()
            if line is not None:
                # "[time] /path types values" or "/path types values", by version
                self.seen.append(line[line.find("/"):])
        return text in self.seen

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=WAIT)


def listening(listener, s, path):
    """LISTEN to path, and sets of it until the first frame shows the server
    took the command (the frames of those sets are read away)."""
    listener.send("LISTEN", path)
    end = time.monotonic() + WAIT
    n = 0
    while listener.binary.empty():
        check(time.monotonic() < end, f"no frame after LISTEN {path}")
        n += 1
        liblo.send(("127.0.0.1", s.osc), path, 1000 + n)
        time.sleep(0.02)
    time.sleep(0.1)
    while not listener.binary.empty():
        listener.binary.get()


def decode_with_liblo(packet):
    """The OSC packet of a binary frame, read by a liblo server."""
    got = []
    server = liblo.Server()
    server.add_method(None, None, lambda path, args, types, src: got.append((path, types, args)))
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.sendto(packet, ("127.0.0.1", server.port))
    end = time.monotonic() + WAIT
    while not got and time.monotonic() < end:
        server.recv(50)
    server.free()
    check(got, "liblo did not read the frame as OSC")
    return got[0]


def copy_examples(work):
    for name in os.listdir(EXAMPLES):
        src = os.path.join(EXAMPLES, name)
        if os.path.isfile(src):
            shutil.copy(src, work)


# ---- the cases -----------------------------------------------------------

def case_values(work):
    """Every OSC type tag in, read back through OSCQuery and heard as OSC out."""
    dump = OscDump()
    s = Serve("synth.json", "--osc-out", f"127.0.0.1:{dump.port}")
    try:
        kinds = [  # types, values, VALUE read back, TYPE, what oscdump prints
            ("i", [5], [5], "i", "/master i 5"),
            ("h", [5000000000], [5000000000], "i", "/master h 5000000000"),
            ("f", [0.5], [0.5], "f", "/master f 0.500000"),
            ("d", [0.25], [0.25], "f", "/master f 0.250000"),
            ("s", ["hello"], ["hello"], "s", '/master s "hello"'),
            ("S", ["word"], ["word"], "s", '/master s "word"'),
            ("T", [], [1], "i", "/master i 1"),
            ("F", [], [0], "i", "/master i 0"),
            ("c", ["A"], [65], "i", "/master i 65"),
            ("iii", [1, 2, 3], [1, 2, 3], "iii", "/master iii 1 2 3"),
            ("sif", ["foo", 1, 2.5], ["foo", 1, 2.5], "sif", '/master sif "foo" 1 2.500000'),
        ]
        for types, values, back, tag, dumped in kinds:
            s.oscsend("/master", types, *values)
            wait_until(lambda: s.value("/master") == back, f"/master {types} {values} read back as {back}")
            status, doc = s.get("/master?TYPE")
            check(status == 200 and doc == {"TYPE": tag}, f"TYPE after {types}: {status} {doc}")
            wait_until(lambda: dump.saw(dumped), f"oscdump printing {dumped!r}")
        # No argument (and nil alone) is a bang: the value stays.
        s.oscsend("/master", "N")
        s.oscsend("/master")
        s.oscsend("/master", "i", 9)
        wait_until(lambda: s.value("/master") == [9], "/master 9 after the bangs")
        # An instance bound to a box, one in a voice.
        s.oscsend("/osc/pitch", "f", 440.5)
        s.oscsend("/poly.1/level", "i", 7)
        wait_until(lambda: s.value("/osc/pitch") == [440.5], "/osc/pitch")
        wait_until(lambda: s.value("/poly.1/level") == [7], "/poly.1/level")
        check(s.value("/poly/level") == [0], "voice 0 kept its value")
        rc, err = s.stop()
        check(rc == 0, f"exit status {rc}: {err}")
        check(any("applied" in e for e in err), f"no summary line: {err}")
    finally:
        s.kill()
        dump.stop()


def case_namespace(work):
    """The OSCQuery documents: the tree, one node, each attribute, HOST_INFO, errors."""
    s = Serve("synth.json")
    try:
        status, root = s.get("/")
        check(status == 200, f"GET / gave {status}")
        check(root["FULL_PATH"] == "/", "root FULL_PATH")
        contents = root["CONTENTS"]
        for name in ("master", "brightness", "osc", "filter", "poly", "poly.1", "poly.2", "poly.3", "storage"):
            check(name in contents, f"{name} missing from {sorted(contents)}")
        pitch = contents["osc"]["CONTENTS"]["pitch"]
        check(pitch["FULL_PATH"] == "/osc/pitch", "FULL_PATH of /osc/pitch")
        for attr, want in (("TYPE", "i"), ("VALUE", [0]), ("ACCESS", 3)):
            check(pitch[attr] == want, f"{attr} of /osc/pitch: {pitch.get(attr)}")
        check("bindto freq" in pitch["DESCRIPTION"], f"DESCRIPTION {pitch['DESCRIPTION']}")
        check(contents["storage"]["ACCESS"] == 2, "the storage object takes messages")
        status, node = s.get("/osc/pitch")
        check(status == 200 and node == pitch, f"GET /osc/pitch: {status} {node}")
        status, node = s.get("/osc/")
        check(status == 200 and set(node["CONTENTS"]) == {"pitch", "shape"}, f"GET /osc/: {node}")
        for query, want_status, want in (
            ("/osc/pitch?VALUE", 200, {"VALUE": [0]}),
            ("/osc/pitch?TYPE", 200, {"TYPE": "i"}),
            ("/osc/pitch?ACCESS", 200, {"ACCESS": 3}),
            ("/osc/pitch?FULL_PATH", 200, {"FULL_PATH": "/osc/pitch"}),
            ("/osc/pitch?RANGE", 204, None),
            ("/storage?VALUE", 204, None),
            ("/osc/pitch?NOSUCH", 400, None),
            ("/nosuch", 404, None),
            ("/osc/nosuch?VALUE", 404, None),
            ("/%6Fsc/pitch?TYPE", 200, {"TYPE": "i"}),
            ("/osc%2", 400, None),
        ):
            status, doc = s.get(query)
            check((status, doc) == (want_status, want), f"GET {query}: {status} {doc}")
        status, info = s.get("/?HOST_INFO")
        check(status == 200, "HOST_INFO")
        check(info["OSC_PORT"] == s.osc and info["OSC_TRANSPORT"] == "UDP", f"HOST_INFO {info}")
        check(info["OSC_IP"] == "127.0.0.1", f"OSC_IP {info}")
        ext = info["EXTENSIONS"]
        for e in ("ACCESS", "VALUE", "DESCRIPTION", "LISTEN", "PATH_ADDED", "PATH_REMOVED", "PATH_RENAMED"):
            check(ext.get(e) is True, f"extension {e}: {ext}")
        check("WS_PORT" not in info, "the WebSocket is on the HTTP port")
    finally:
        s.kill()


def case_recall(work):
    """A recall reaches every client: two --osc-out destinations and a LISTEN."""
    dumps = [OscDump(), OscDump()]
    s = Serve("synth.json", *sum((["--osc-out", f"127.0.0.1:{d.port}"] for d in dumps), []))
    listener = Listener(s)
    try:
        listening(listener, s, "/master")
        listening(listener, s, "/osc/pitch")
        liblo.send(("127.0.0.1", s.osc), "/master", 1)
        liblo.send(("127.0.0.1", s.osc), "/osc/pitch", 60)
        liblo.send(("127.0.0.1", s.osc), "/storage", "store", 1)
        liblo.send(("127.0.0.1", s.osc), "/master", 2)
        liblo.send(("127.0.0.1", s.osc), "/osc/pitch", 61)
        wait_until(lambda: s.value("/master") == [2], "/master 2")
        # The frames of the sets so far are read before the recall.
        wait_until(lambda: listener.binary.qsize() >= 4, "the frames of the four sets")
        seen = [decode_with_liblo(listener.binary.get()) for _ in range(4)]
        # Every change goes out, two of one address in one turn of the host's loop too.
        check(seen == [("/master", "i", [1]), ("/osc/pitch", "i", [60]), ("/master", "i", [2]),
                       ("/osc/pitch", "i", [61])], f"frames {seen}")
        liblo.send(("127.0.0.1", s.osc), "/storage", "recall", 1)
        wait_until(lambda: s.value("/master") == [1], "/master recalled")
        for d in dumps:
            wait_until(lambda: d.saw("/master i 1") and d.saw("/osc/pitch i 60"), "the recall at oscdump")
        got = set()
        while len(got) < 2:
            path, types, args = decode_with_liblo(listener.binary.get(timeout=WAIT))
            got.add((path, types, tuple(args)))
        check(got == {("/master", "i", (1,)), ("/osc/pitch", "i", (60,))}, f"recall frames {got}")
        # IGNORE stops the frames of that address.
        listener.send("IGNORE", "/master")
        # Sent over the same connection after the IGNORE, a LISTEN that takes
        # effect shows that the IGNORE did too.
        listening(listener, s, "/poly.1/level")
        liblo.send(("127.0.0.1", s.osc), "/master", 3)
        liblo.send(("127.0.0.1", s.osc), "/osc/pitch", 62)
        path, types, args = decode_with_liblo(listener.binary.get(timeout=WAIT))
        check(path == "/osc/pitch" and args == [62], f"after IGNORE: {path} {args}")
        check(listener.binary.empty(), "a frame of an ignored address")
    finally:
        listener.close()
        s.kill()
        for d in dumps:
            d.stop()


def case_paths(work):
    """Instances made, renamed and freed while serving: the namespace follows."""
    s = Serve("synth.json")
    listener = Listener(s)
    try:
        # The client is known to the server once a LISTEN of it has taken effect.
        listening(listener, s, "/poly.3/level")
        s.command("new . extra vexil extra")
        frame = listener.next_text("the new instance")
        check(frame == {"COMMAND": "PATH_ADDED", "DATA": "/extra"}, f"added: {frame}")
        check(s.value("/extra") is not None, "/extra served")
        s.command("attr master name main")
        frame = listener.next_text("the rename")
        check(frame == {"COMMAND": "PATH_RENAMED", "DATA": {"OLD": "/master", "NEW": "/main"}}, f"renamed: {frame}")
        check(s.get("/master")[0] == 404, "/master is gone")
        liblo.send(("127.0.0.1", s.osc), "/main", 4)
        wait_until(lambda: s.value("/main") == [4], "/main takes values")
        s.command("free filter")
        frame = listener.next_text("the free")
        check(frame == {"COMMAND": "PATH_REMOVED", "DATA": "/filter/cut"}, f"removed: {frame}")
        check(s.get("/filter/cut")[0] == 404, "/filter/cut is gone")
        _, root = s.get("/")
        check("filter" not in root["CONTENTS"], "no /filter container left")
        # A reopen starts the host anew: the namespace is served from the new one.
        liblo.send(("127.0.0.1", s.osc), "/poly.1/level", 33)
        wait_until(lambda: s.value("/poly.1/level") == [33], "/poly.1/level before reopen")
        s.command("reopen")
        s.command("echo reopened")
        wait_until(lambda: "reopened" in s.lines or s.next_line(time.monotonic() + WAIT) == "reopened",
                   "the reopen")
        check(s.value("/poly.1/level") == [33], "/poly.1/level after reopen")
        liblo.send(("127.0.0.1", s.osc), "/poly.1/level", 34)
        wait_until(lambda: s.value("/poly.1/level") == [34], "/poly.1/level takes values after reopen")
    finally:
        listener.close()
        s.kill()


def case_listened(work):
    """A client listens to served addresses only: a LISTEN of another is ignored, a gone one forgotten."""
    s = Serve("synth.json")
    listener = Listener(s)
    osc = ("127.0.0.1", s.osc)

    def frames_until_master(n):
        """The addresses of the frames up to the one of /master n."""
        liblo.send(osc, "/later", 100 + n)
        liblo.send(osc, "/master", n)
        got = []
        while not got or got[-1] != ("/master", [n]):
            path, _, args = decode_with_liblo(listener.binary.get(timeout=WAIT))
            got.append((path, args))
        return got

    try:
        for n in range(200):
            listener.send("LISTEN", f"/nosuch{n}")
        listener.send("LISTEN", "/later")
        # Taken after the LISTENs before it on the same connection.
        listening(listener, s, "/master")
        s.command("new . later vexil later")
        frame = listener.next_text("the new instance")
        check(frame == {"COMMAND": "PATH_ADDED", "DATA": "/later"}, f"added: {frame}")
        check(frames_until_master(1) == [("/master", [1])], "a LISTEN before the address was served holds")
        listening(listener, s, "/later")
        got = frames_until_master(2)
        check(got == [("/later", [102]), ("/master", [2])], f"LISTEN /later: {got}")
        s.command("free later")
        frame = listener.next_text("the free")
        check(frame == {"COMMAND": "PATH_REMOVED", "DATA": "/later"}, f"removed: {frame}")
        s.command("new . later vexil later")
        frame = listener.next_text("the instance made again")
        check(frame == {"COMMAND": "PATH_ADDED", "DATA": "/later"}, f"added again: {frame}")
        check(frames_until_master(3) == [("/master", [3])], "an address gone was still listened to")
    finally:
        listener.close()
        s.kill()


def case_faults(work):
    """Malformed packets, unknown addresses and over-long messages: counted and ignored."""
    s = Serve("synth.json")
    try:
        s.udp(b"garbage")                                  # malformed
        s.udp(b"/master\x00,i\x00\x00\x00\x00")            # truncated argument: malformed
        # A bundle holding a blob: none of its messages is applied.
        liblo.send(("127.0.0.1", s.osc), liblo.Bundle(liblo.Message("/master", 98),
                                                      liblo.Message("/master", ("b", [1, 2, 3]))))
        s.udp(b"/master\x00" + b",b\x00\x00" + bytes(4))   # a blob: no atom
        s.udp(b"/" + b"x" * 9000 + b"\x00\x00\x00,\x00\x00\x00")  # over-long
        s.oscsend("/nosuch", "i", 1)                        # unknown address
        s.oscsend("/master", "s", "\x1b[31mred\nline")      # a control character in a symbol
        s.oscsend("/osc/pi*", "i", 12)                      # a pattern
        wait_until(lambda: s.value("/osc/pitch") == [12], "the pattern applied")
        wait_until(lambda: s.value("/master") == ["\x1b[31mred\nline"], "the symbol stored as it is")
        rc, err = s.stop()
        check(rc == 0, f"exit {rc}")
        summary = [e for e in err if e.startswith("orn: osc:")]
        check(summary == ["orn: osc: 2 applied, 1 unknown address, 0 refused, 2 malformed, 1 too long, "
                          "2 unsupported, 0 dropped"], f"summary {summary}")
        # Nothing printed holds the raw escape character.
        check(not any("\x1b" in line for line in s.lines + err), "a raw control character was printed")
    finally:
        s.kill()


def case_bundles(work):
    """A bundle's messages are applied in their order, at once whatever its time tag."""
    s = Serve("synth.json")
    try:
        osc = ("127.0.0.1", s.osc)
        liblo.send(osc, liblo.Bundle(liblo.time() + 3600, liblo.Message("/master", 5),
                                     liblo.Message("/storage", "store", 1), liblo.Message("/master", 6),
                                     liblo.Message("/osc/pi*", 7)))
        wait_until(lambda: s.value("/osc/pitch") == [7], "the bundle applied")
        check(s.value("/master") == [6], f"/master {s.value('/master')}")
        liblo.send(osc, liblo.Bundle(liblo.Message("/storage", "recall", 1), liblo.Message("/nosuch", 1)))
        wait_until(lambda: s.value("/master") == [5], "preset 1 stored between the two sets")
        # One element that is no message to apply keeps the whole bundle out.
        liblo.send(osc, liblo.Bundle(liblo.Message("/master", 8), liblo.Message("/master", ("b", [1]))))
        liblo.send(osc, liblo.Bundle())
        liblo.send(osc, "/osc/pitch", 9)
        wait_until(lambda: s.value("/osc/pitch") == [9], "the message after the bundles")
        check(s.value("/master") == [5], f"a message of a bundle with a blob was applied: {s.value('/master')}")
        rc, err = s.stop()
        check(rc == 0, f"exit {rc}")
        summary = [e for e in err if e.startswith("orn: osc:")]
        check(summary == ["orn: osc: 6 applied, 1 unknown address, 0 refused, 0 malformed, 0 too long, "
                          "1 unsupported, 0 dropped"], f"summary {summary}")
    finally:
        s.kill()


def case_files(work):
    """A storage object's write and read name a file: refused over OSC, nothing touched."""
    s = Serve("synth.json")
    try:
        kept, made = os.path.join(work, "kept.json"), os.path.join(work, "made.json")
        # Written from standard input, which may name files: a file a read would take.
        s.command("send storage store 3")
        s.command("send storage write kept.json")
        wait_until(lambda: os.path.exists(kept), "kept.json written")
        with open(kept, "rb") as f:
            before = f.read()
        stamp = os.stat(kept).st_mtime_ns
        osc = ("127.0.0.1", s.osc)
        liblo.send(osc, "/storage", "clear")
        for args in (("read", kept), ("read", kept, "merge"), ("write", made), ("write", kept),
                     ("write", "made.json"), ("write", os.path.join(work, "\x1b[31m.json")), ("accept", 0)):
            liblo.send(osc, "/storage", *args)
        liblo.send(osc, "/master", 77)
        wait_until(lambda: s.value("/master") == [77], "the messages before /master 77 handled")
        s.command("send storage presets")
        end = time.monotonic() + WAIT
        while "[vexilstorage storage] no presets" not in s.lines:
            check(not any(l.startswith("[vexilstorage storage] 3") for l in s.lines), f"read: {s.lines}")
            s.next_line(end)
        # Nor through an instance that passes what it takes on down a cord.
        s.command("connect master 0 storage 0")
        s.command("echo connected")
        while "connected" not in s.lines:
            s.next_line(end)
        liblo.send(osc, "/master", "write", made)
        refusal = "[error vexilstorage storage] write: refused: no file is written or read by a message now"
        while refusal not in s.lines:
            s.next_line(end)
        rc, err = s.stop()
        check(rc == 0, f"exit {rc} {err}")
        summary = [e for e in err if e.startswith("orn: osc:")]
        check(summary == ["orn: osc: 3 applied, 0 unknown address, 7 refused, 0 malformed, 0 too long, "
                          "0 unsupported, 0 dropped"], f"summary {summary}")
        check(sorted(f for f in os.listdir(work) if "made" in f or f.endswith("m.json")) == [],
              f"a file was made: {os.listdir(work)}")
        with open(kept, "rb") as f:
            check(f.read() == before and os.stat(kept).st_mtime_ns == stamp, "kept.json was written")
        check(not any("\x1b" in line for line in s.lines + err), "a raw control character was printed")
    finally:
        s.kill()


def case_save(work):
    """SIGTERM with --save keeps every value, and the presets."""
    s = Serve("synth.json", "--save")
    try:
        sets = [("/master", 3), ("/osc/pitch", 440.5), ("/poly.2/level", 8), ("/osc/shape", "saw")]
        for path, v in sets:
            liblo.send(("127.0.0.1", s.osc), path, v)
        liblo.send(("127.0.0.1", s.osc), "/storage", "store", 1)
        # Sent right before the signal (loopback puts it in the server's
        # socket at once): applied before the save all the same.
        liblo.send(("127.0.0.1", s.osc), "/master", 4)
        rc, err = s.stop()
        check(rc == 0, f"exit {rc} {err}")
        check("saved synth.json" in s.lines, f"no saved line: {s.lines}")
    finally:
        s.kill()
    s = Serve("synth.json")
    try:
        want = {"/master": [4], "/osc/pitch": [440.5], "/poly.2/level": [8], "/osc/shape": ["saw"]}
        for path, v in want.items():
            check(s.value(path) == v, f"{path} after the save: {s.value(path)}")
        liblo.send(("127.0.0.1", s.osc), "/storage", "recall", 1)
        wait_until(lambda: s.value("/master") == [3], "preset 1 kept")
    finally:
        s.kill()


def case_unsaved(work):
    """At the stop, unsaved changes are named as at the end of orn run, or saved with --save."""
    run = subprocess.run([ORN, "run", "synth.json"], input="send master 5\n", capture_output=True, text=True,
                         timeout=WAIT)
    warning = run.stderr.splitlines()
    check(len(warning) == 1 and "patch not saved" in warning[0], f"orn run: {run.stderr}")
    with open("synth.json", "rb") as f:
        original = f.read()
    stamp = os.stat("synth.json").st_mtime_ns

    def stopped(s):
        rc, err = s.stop()
        check(rc == 0, f"exit {rc} {err}")
        return [e for e in err if not e.startswith("orn: osc:")]

    # Changed, not saved: the warning of orn run, word for word.
    s = Serve("synth.json")
    try:
        liblo.send(("127.0.0.1", s.osc), "/master", 5)
        wait_until(lambda: s.value("/master") == [5], "/master 5")
        err = stopped(s)
        check(err == warning, f"warning {err}, orn run's {warning}")
    finally:
        s.kill()
    # Nothing changed: no warning, and --save writes nothing.
    for args in ((), ("--save",)):
        s = Serve("synth.json", *args)
        try:
            err = stopped(s)
            check(err == [] and not any(l.startswith("saved") for l in s.lines), f"{args}: {err} {s.lines}")
        finally:
            s.kill()
    with open("synth.json", "rb") as f:
        check(f.read() == original and os.stat("synth.json").st_mtime_ns == stamp, "synth.json was written")
    # --save writes the file the patch has at the stop: the one save FILE gave it.
    s = Serve("synth.json", "--save")
    try:
        s.command("save other.json")
        wait_until(lambda: os.path.exists("other.json"), "other.json saved")
        liblo.send(("127.0.0.1", s.osc), "/master", 6)
        wait_until(lambda: s.value("/master") == [6], "/master 6")
        err = stopped(s)
        check(err == [] and "saved other.json" in s.lines, f"{err} {s.lines}")
    finally:
        s.kill()
    with open("synth.json", "rb") as f:
        check(f.read() == original, "synth.json was written")
    s = Serve("other.json")
    try:
        check(s.value("/master") == [6], f"other.json holds /master {s.value('/master')}")
    finally:
        s.kill()


def case_listen(work):
    """--listen: loopback by default; another address only when given, with a warning."""
    s = Serve("synth.json")
    rc, err = s.stop(signal.SIGINT)
    check(rc == 0 and not any("warning" in e for e in err), f"loopback: {rc} {err}")
    check(s.lines[-2:] != [] and any(l.startswith("osc udp 127.0.0.1:") for l in s.lines), f"{s.lines}")
    s = Serve("synth.json", "--listen", "0.0.0.0")
    try:
        rc, err = s.stop()
        check(any("warning" in e and "anyone" in e for e in err), f"no warning: {err}")
    finally:
        s.kill()
    # --osc-out takes one destination each time, before the patch too.
    s = Serve("synth.json", before=("--osc-out", "127.0.0.1:9", "--osc-out", "[::1]:10"))
    try:
        end = time.monotonic() + WAIT
        while len([l for l in s.lines if l.startswith("osc out")]) < 2:
            s.next_line(end)
        check([l for l in s.lines if l.startswith("osc out")] == ["osc out udp 127.0.0.1:9", "osc out udp [::1]:10"],
              f"{s.lines}")
    finally:
        s.kill()
    r = subprocess.run([ORN, "serve", "synth.json", "--listen", "localhost"], capture_output=True, text=True,
                       timeout=WAIT)
    check(r.returncode == 2 and "numeric" in r.stderr, f"a host name: {r.returncode} {r.stderr}")


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}


def main():
    work = tempfile.mkdtemp()
    try:
        copy_examples(work)
        os.chdir(work)
        CASES[CASE](work)
    except Failure as e:
        print(f"serve {CASE}: FAILED: {e}")
        return 1
    finally:
        for proc in STARTED:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        shutil.rmtree(work, ignore_errors=True)
    print(f"serve {CASE}: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
