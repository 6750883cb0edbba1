#!/usr/bin/env python3
"""Serves a folder over HTTPS on 127.0.0.1 for the update test.

usage: update_https_server.py FOLDER CERT KEY PORT_FILE
Listens on a free port and writes it to PORT_FILE (a FIFO the test reads) once it accepts
connections.
"""
import functools
import http.server
import ssl
import sys


def main():
    folder, cert, key, port_file = sys.argv[1:5]
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(port_file, "w") as f:
        f.write(str(server.server_address[1]))
    server.serve_forever()


if __name__ == "__main__":
    try:
        main()
    except BaseException:
        # An empty answer ends the test's wait instead of leaving it blocked.
        with open(sys.argv[4], "w"):
            pass
        raise
