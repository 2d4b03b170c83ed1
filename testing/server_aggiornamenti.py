#!/usr/bin/python3
# The maker's update site for the tests: the files of a folder over HTTPS on
# loopback. A file "<name>.dichiarata" beside a served file holds the length the
# server announces for it: a larger one stands for a transfer cut short.
# Prints the port on the first line of its output.
import http.server
import os
import ssl
import sys

radice, certificato, chiave = sys.argv[1], sys.argv[2], sys.argv[3]


class Gestore(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        nome = os.path.normpath(self.path.lstrip("/"))
        percorso = os.path.join(radice, nome)
        if nome.startswith("..") or not os.path.isfile(percorso):
            self.send_error(404)
            return
        with open(percorso, "rb") as f:
            dati = f.read()
        lunghezza = len(dati)
        if os.path.isfile(percorso + ".dichiarata"):
            with open(percorso + ".dichiarata") as f:
                lunghezza = int(f.read().strip())
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(lunghezza))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(dati)
        self.wfile.flush()
        self.close_connection = True

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Gestore)
contesto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
contesto.load_cert_chain(certificato, chiave)
server.socket = contesto.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
