#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Drives a device through VELTO's script socket while the window shows the
traffic: opens the port, sends a line, waits for the device's prompt,
answers it, and flashes a HEX file. Standard library only.

    python3 velto_script.py [--socket PATH] [--port PORT] [--baud N]
                            [--send TEXT] [--prompt TEXT] [--answer TEXT]
                            [--flash FILE.hex] [--verify]

TEXT uses the send box's escapes (\\r \\n \\xHH). The exit status is 0 when
every step worked, 1 when one was refused or timed out.
"""
import argparse
import json
import os
import socket
import sys


def default_socket():
    runtime = os.environ.get("XDG_RUNTIME_DIR", "")
    if runtime.startswith("/"):
        return os.path.join(runtime, "velto", "velto.sock")
    config = os.environ.get("XDG_CONFIG_HOME", "")
    if not config.startswith("/"):
        config = os.path.join(os.path.expanduser("~"), ".config")
    return os.path.join(config, "velto", "velto.sock")


class Velto:
    """One connection to the control socket (PATH.ctl)."""

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path + ".ctl")
        self.pending = b""

    def _line(self):
        while b"\n" not in self.pending:
            piece = self.sock.recv(65536)
            if not piece:
                raise ConnectionError("the window closed the script socket")
            self.pending += piece
        line, self.pending = self.pending.split(b"\n", 1)
        return json.loads(line)

    def commands(self, *commands):
        """Sends the commands in one write and returns their replies in
        order. Commands run one after the other, so a "wait" sent together
        with the "send" before it is armed before the device can answer."""
        self.sock.sendall(b"".join(json.dumps(c).encode() + b"\n" for c in commands))
        replies = []
        while len(replies) < len(commands):
            reply = self._line()
            if "event" in reply:
                print("  %s %d%%" % (reply["event"], reply.get("percent", 0)), file=sys.stderr)
                continue
            replies.append(reply)
        return replies

    def command(self, **fields):
        return self.commands(fields)[0]


def check(reply, what):
    if not reply.get("ok"):
        sys.exit("%s: %s" % (what, reply.get("error", "refused")))
    return reply


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--socket", default=default_socket())
    ap.add_argument("--port", help="a COM name or a device path; without it the window's choice")
    ap.add_argument("--baud", type=int)
    ap.add_argument("--send", help="a line to send")
    ap.add_argument("--prompt", help="what the device answers it with")
    ap.add_argument("--answer", help="what to send once the prompt came")
    ap.add_argument("--timeout", type=int, default=5000, help="ms to wait for the prompt")
    ap.add_argument("--flash", help="a HEX file to program through the chip's bootloader")
    ap.add_argument("--verify", action="store_true")
    args = ap.parse_args()

    v = Velto(args.socket)
    status = check(v.command(cmd="status"), "status")
    print("link %s, open: %s" % (status["kind"], status["open"]), file=sys.stderr)
    if args.port or args.baud or not status["open"]:
        opening = {"cmd": "open"}
        if args.port:
            opening["port"] = args.port
        if args.baud:
            opening["baud"] = args.baud
        check(v.command(**opening), "open")
    v.command(cmd="mark", text="velto_script.py: start")

    if args.send is not None:
        steps = [{"cmd": "send", "text": args.send}]
        if args.prompt:
            steps.append({"cmd": "wait", "text": args.prompt, "timeout_ms": args.timeout})
        replies = v.commands(*steps)
        check(replies[0], "send")
        if args.prompt:
            waited = check(replies[1], "wait")
            if not waited["matched"]:
                sys.exit("no prompt %r within %d ms" % (args.prompt, args.timeout))
            print("prompt after %d ms" % waited["ms"], file=sys.stderr)
            if args.answer is not None:
                check(v.command(cmd="send", text=args.answer), "answer")

    if args.flash:
        result = check(v.command(cmd="flash", file=os.path.abspath(args.flash), verify=args.verify), "flash")
        print("flash: %s" % result["text"], file=sys.stderr)

    v.command(cmd="mark", text="velto_script.py: done")
    return 0


if __name__ == "__main__":
    sys.exit(main())
