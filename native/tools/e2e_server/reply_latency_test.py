#!/usr/bin/env python3
"""Replies of ravo_e2e_server reach a client that never acknowledges quickly
without waiting for its delayed acknowledgement.

A reply is a head write and a body write; with Nagle on, the body waits for
the head's acknowledgement, which a client without quick acknowledgements
(TCP_QUICKACK off, like browsers at times) sends only after its delayed-ACK
timer, some 40 ms on Linux. Every request here clears TCP_QUICKACK again.

  reply_latency_test.py <bin dir>
"""

import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

REQUESTS = 20
LIMIT_MS = 15.0  # far below the delayed-ACK timer, far above a loopback reply


def no_quick_ack(sock):
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 0)


def read_reply(sock):
    data = b""
    while b"\r\n\r\n" not in data:
        no_quick_ack(sock)
        chunk = sock.recv(65536)
        if not chunk:
            raise SystemExit("reply_latency_test: the server closed the connection")
        data += chunk
    head, body = data.split(b"\r\n\r\n", 1)
    length = next(int(line.split(b":", 1)[1]) for line in head.split(b"\r\n")
                  if line.lower().startswith(b"content-length:"))
    while len(body) < length:
        no_quick_ack(sock)
        body += sock.recv(65536)


def main():
    server = os.path.join(sys.argv[1], "ravo_e2e_server")
    root = tempfile.mkdtemp(prefix="ravo-e2e-latency-")
    ready = os.path.join(root, "ready")
    env = dict(os.environ, HOME=root, XDG_RUNTIME_DIR=root)
    process = subprocess.Popen([server, "--port", "0", "--ready-file", ready], env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 30
        while not (os.path.exists(ready) and os.path.getsize(ready) > 0):
            if process.poll() is not None or time.monotonic() > deadline:
                raise SystemExit("reply_latency_test: ravo_e2e_server did not start")
            time.sleep(0.05)
        with open(ready) as f:
            port = json.load(f)["port"]
        times = []
        sock = None
        for i in range(REQUESTS):
            # cpp-httplib closes a connection after five requests.
            if i % 5 == 0:
                if sock:
                    sock.close()
                sock = socket.create_connection(("127.0.0.1", port))
                sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            no_quick_ack(sock)
            start = time.monotonic()
            sock.sendall(b"GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            read_reply(sock)
            times.append((time.monotonic() - start) * 1000)
        sock.close()
        median = statistics.median(times)
        print(f"reply_latency_test: median {median:.2f} ms over {REQUESTS} replies")
        if median > LIMIT_MS:
            raise SystemExit(f"reply_latency_test: median reply {median:.1f} ms, over {LIMIT_MS} ms")
    finally:
        process.terminate()
        process.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
