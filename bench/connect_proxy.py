#!/usr/bin/python3
"""A loopback HTTP CONNECT proxy for the benchmarks, without delay of its own.

    connect_proxy.py [--lifetime SECONDS]

Prints "port N" (a free port of 127.0.0.1) and tunnels each CONNECT to a loopback address,
byte for byte. Behind the delaying proxy it lets programs reach the simulator's HTTPS hosts
through https_proxy, each with its own address and certificate, while every turn of theirs is
delayed. At most 64 tunnels at a time; the proxy exits after --lifetime seconds (default 1800).
"""
import asyncio
import ipaddress
import sys

MAX_TUNNELS = 64
MAX_HEAD = 8192
tunnels = 0


async def pipe(reader, writer):
    try:
        while data := await reader.read(65536):
            writer.write(data)
            await writer.drain()
    except (ConnectionError, asyncio.CancelledError):
        pass
    finally:
        writer.close()


async def serve(reader, writer):
    global tunnels
    try:
        head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), 10)
    except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, asyncio.TimeoutError):
        writer.close()
        return
    parts = head.split(b"\r\n", 1)[0].split()
    target = parts[1].decode("ascii", "replace") if len(parts) == 3 else ""
    host, _, port = target.rpartition(":")
    try:
        loopback = parts[0] == b"CONNECT" and ipaddress.ip_address(host).is_loopback
        port = int(port)
    except ValueError:
        loopback = False
    if not loopback or tunnels >= MAX_TUNNELS:
        writer.write(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
        writer.close()
        return
    try:
        up_reader, up_writer = await asyncio.open_connection(host, port)
    except OSError:
        writer.write(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
        writer.close()
        return
    tunnels += 1
    writer.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
    await writer.drain()
    try:
        await asyncio.gather(pipe(reader, up_writer), pipe(up_reader, writer))
    finally:
        tunnels -= 1


async def main():
    lifetime = 1800
    if len(sys.argv) == 3 and sys.argv[1] == "--lifetime":
        lifetime = int(sys.argv[2])
    server = await asyncio.start_server(serve, "127.0.0.1", 0, limit=MAX_HEAD)
    print("port %d" % server.sockets[0].getsockname()[1], flush=True)
    try:
        await asyncio.wait_for(server.serve_forever(), lifetime)
    except asyncio.TimeoutError:
        pass


asyncio.run(main())
