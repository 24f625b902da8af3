#!/usr/bin/env python3
"""A local score server for the end-to-end upload test.

Listens on 127.0.0.1, answers every GET with status 200 and the given body text, appends each
request path (with its hex query) to a log file, and closes the connection after each answer.
POST requests are answered and logged the same way; with --bodies their bodies are kept in that
folder as post-1.bin, post-2.bin, ...

    scoreserver.py --answer "Upload successful." --portfile port.txt --log requests.log

With --port 0 (the default) it takes a free port and writes it to --portfile once it listens, so
a test can wait for that file and then start the game with TESSARY_SCORE_SERVER=127.0.0.1:<port>.
It ends by itself after --lifetime seconds, or on SIGTERM.
"""
import argparse
import http.server
import os
import signal
import sys
import threading


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--answer", default="Upload successful.", help="body of every answer")
    parser.add_argument("--status", type=int, default=200, help="status code of every answer")
    parser.add_argument("--port", type=int, default=0, help="port to listen on; 0 = a free one")
    parser.add_argument("--portfile", help="file that receives the port once listening")
    parser.add_argument("--log", help="file that receives one line per request: the request target")
    parser.add_argument("--bodies", help="folder that receives the body of each POST request")
    parser.add_argument("--lifetime", type=float, default=300, help="seconds before it stops itself")
    args = parser.parse_args()
    body = args.answer.encode("latin-1")
    lock = threading.Lock()
    posts = [0]

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"  # one answer per connection, then close

        def do_GET(self):
            if args.log:
                with lock, open(args.log, "a", encoding="latin-1") as log:
                    log.write(self.path + "\n")
            self.send_response(args.status)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)

        def do_POST(self):
            data = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            if args.bodies:
                with lock:
                    posts[0] += 1
                    with open(os.path.join(args.bodies, "post-%d.bin" % posts[0]), "wb") as f:
                        f.write(data)
            self.do_GET()

        def log_message(self, *unused):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    if args.portfile:
        temporary = args.portfile + ".tmp"
        with open(temporary, "w") as f:
            f.write(str(server.server_address[1]) + "\n")
        os.replace(temporary, args.portfile)
    signal.signal(signal.SIGTERM, lambda *unused: threading.Thread(target=server.shutdown).start())
    threading.Timer(args.lifetime, server.shutdown).start()
    server.serve_forever()
    server.server_close()
    os._exit(0)


if __name__ == "__main__":
    sys.exit(main())
