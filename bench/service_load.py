#!/usr/bin/env python3
"""Load on ravonde-service over loopback: CLIENTS clients send commands for SECONDS seconds, one
connection per command as the program does, while SLOW connections from another loopback address
send their request head a byte a second. Prints the clients' rate, p50 and p99 and every error.

    bench/service_load.py BUILD_FOLDER [--clients 50] [--seconds 60] [--slow 300]
"""
import argparse
import os
import secrets
import selectors
import socket
import subprocess
import sys
import tempfile
import threading
import time

VERSION = "9.8.7.6"
SLOW_SOURCE = "127.0.0.2"  # the trickling clients come from an address of their own
TIMEOUT = 10.0


def start_service(build, folder):
    key = secrets.token_hex(8)
    settings = os.path.join(folder, "settings.ini")
    with open(settings, "w") as out:
        out.write(f"[settings]\r\nserviceKey={key}\r\nprogramVersion={VERSION}\r\n")
    env = dict(os.environ, RAVONDE_SETTINGS=settings)
    program = os.path.join(build, "tools", "service", "ravonde-service")
    service = subprocess.Popen([program, "--state", os.path.join(folder, "state"), "--port", "0"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, text=True)
    line = service.stdout.readline()
    if not line.startswith("listening on 127.0.0.1:"):
        service.kill()
        sys.exit("ravonde-service did not start: " + line + service.stderr.read())
    return service, int(line.split(":")[-1])


def request(port):
    # A command whose body the service cannot decipher: it answers with its refusal, encrypted,
    # through the whole path of a command but the handler.
    body = b"bm90IGEgY29tbWFuZA=="
    head = (f"POST /{VERSION}/income HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nConnection: close\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\nUID: 1\r\n"
            f"Content-Length: {len(body)}\r\n\r\n").encode()
    with socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT) as sock:
        sock.sendall(head + body)
        reply = b""
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                break
            reply += chunk
    status = reply.split(b" ", 2)[1] if reply.startswith(b"HTTP/1.1 ") else b"none"
    return status.decode(errors="replace")


def client(port, until, latencies, errors, lock):
    while time.monotonic() < until:
        start = time.monotonic()
        try:
            status = request(port)
            error = None if status == "200" else "status " + status
        except OSError as e:
            error = type(e).__name__ + ": " + str(e)
        took = time.monotonic() - start
        with lock:
            if error:
                errors[error] = errors.get(error, 0) + 1
            else:
                latencies.append(took)


def slow_clients(port, count, until, stats):
    """Keeps `count` connections open that send a request head one byte a second; one that the
    service closes is opened again a second later."""
    head = (f"POST /{VERSION}/income HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nabcd").encode()
    selector = selectors.DefaultSelector()
    conns = {}
    reopen = []  # when to open again the ones the service closed, a second later

    def open_one():
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.bind((SLOW_SOURCE, 0))
        sock.setblocking(False)
        try:
            sock.connect(("127.0.0.1", port))
        except BlockingIOError:
            pass
        conns[sock] = 0
        selector.register(sock, selectors.EVENT_READ)
        stats["opened"] += 1

    for _ in range(count):
        open_one()
    next_byte = time.monotonic()
    while time.monotonic() < until:
        for key, _ in selector.select(timeout=0.1):
            sock = key.fileobj
            try:
                data = sock.recv(4096)
            except OSError:
                data = b""
            if not data:
                selector.unregister(sock)
                del conns[sock]
                sock.close()
                stats["cut"] += 1
                reopen.append(time.monotonic() + 1.0)
        while reopen and reopen[0] <= time.monotonic():
            reopen.pop(0)
            open_one()
        if time.monotonic() >= next_byte:
            next_byte += 1.0
            for sock, sent in list(conns.items()):
                try:
                    sock.send(head[sent % len(head):sent % len(head) + 1])
                    conns[sock] = sent + 1
                except OSError:
                    pass
    for sock in conns:
        sock.close()


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))] if ordered else float("nan")


def run(port, clients, seconds, slow):
    latencies, errors, lock = [], {}, threading.Lock()
    stats = {"opened": 0, "cut": 0}
    threads = []
    if slow:
        # The trickle is under way before the clients come and lasts as long as they do.
        threads.append(threading.Thread(target=slow_clients,
                                        args=(port, slow, time.monotonic() + seconds + 2, stats)))
        threads[-1].start()
        time.sleep(2)
    start = time.monotonic()
    until = start + seconds
    for _ in range(clients):
        threads.append(threading.Thread(target=client, args=(port, until, latencies, errors, lock)))
        threads[-1].start()
    for thread in threads:
        thread.join()
    elapsed = time.monotonic() - start
    label = f"{clients} clients, {slow} slow connections"
    print(f"{label}: {len(latencies)} commands in {elapsed:.1f} s, "
          f"{len(latencies) / elapsed:.0f}/s, p50 {percentile(latencies, 0.5) * 1000:.1f} ms, "
          f"p99 {percentile(latencies, 0.99) * 1000:.1f} ms, "
          f"errors {sum(errors.values())}")
    for error, count in sorted(errors.items()):
        print(f"  {count} x {error}")
    if slow:
        print(f"  slow connections opened {stats['opened']}, cut by the service {stats['cut']}")
    return sum(errors.values())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--clients", type=int, default=50)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--slow", type=int, default=300)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        service, port = start_service(args.build, folder)
        try:
            errors = run(port, args.clients, args.seconds, 0)
            errors += run(port, args.clients, args.seconds, args.slow)
        finally:
            service.terminate()
            service.wait(timeout=30)
    sys.exit(1 if errors else 0)


if __name__ == "__main__":
    main()
