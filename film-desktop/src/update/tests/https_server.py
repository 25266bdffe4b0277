"""A small HTTPS server for the update client's tests.

Usage: https_server.py CERT KEY ROOT. Listens on 127.0.0.1 at a free port,
prints the port on its first line, and serves the files of ROOT, besides:
/redirect-http (to plain HTTP), /redirect-https (to /latest.json over
HTTPS), /big (2 MiB with its length), /big-chunked (2 MiB without it),
/stall (headers, then nothing for a minute), /missing (404).
"""

import http.server
import os
import ssl
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, kind="application/octet-stream", length=True):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        if length:
            self.wfile.write(body)
        else:
            for i in range(0, len(body), 65536):
                part = body[i : i + 65536]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
            self.wfile.write(b"0\r\n\r\n")

    def do_GET(self):
        port = self.server.server_address[1]
        path = self.path.split("?")[0]
        if path == "/redirect-http":
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:%d/latest.json" % port)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path == "/redirect-https":
            self.send_response(302)
            self.send_header("Location", "https://127.0.0.1:%d/latest.json" % port)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path == "/big":
            self.send_body(200, b"x" * (2 << 20))
        elif path == "/big-chunked":
            self.send_body(200, b"x" * (2 << 20), length=False)
        elif path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "10")
            self.end_headers()
            self.wfile.flush()
            time.sleep(60)
        else:
            file = os.path.join(self.server.root, path.lstrip("/"))
            if "/.." in path or not os.path.isfile(file):
                self.send_body(404, b"not found", "text/plain")
                return
            with open(file, "rb") as f:
                body = f.read()
            kind = "application/json" if file.endswith(".json") else "application/octet-stream"
            self.send_body(200, body, kind)


def main():
    cert, key, root = sys.argv[1:4]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.root = root
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
