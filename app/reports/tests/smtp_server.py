#!/usr/bin/python3
# A local SMTP server for the mail tests: STARTTLS with the given certificate,
# AUTH required (and only after TLS), every accepted message written to a folder.
# Usage: smtp_server.py <cert> <key> <user> <password> <out-dir>; prints
# "READY <port>" when it listens and stops when its stdin closes.
import os, socket, ssl, sys
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

cert, key, user, password, out = sys.argv[1:6]

class Handler:
    def __init__(self):
        self.n = 0
    async def handle_DATA(self, server, session, envelope):
        self.n += 1
        with open(os.path.join(out, "mail%d.eml" % self.n), "wb") as f:
            f.write(b"X-Rcpt: " + ",".join(envelope.rcpt_tos).encode() + b"\r\n")
            f.write(envelope.original_content or envelope.content)
        return "250 OK"

def auth(server, session, envelope, mechanism, data):
    ok = isinstance(data, LoginPassword) and data.login.decode() == user and data.password.decode() == password
    return AuthResult(success=ok, handled=False)

ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
ctx.load_cert_chain(cert, key)
# The account's port column is a SMALLINT: stay below 32768.
import random
while True:
    port = random.randint(20000, 32000)
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", port))
        s.close()
        break
    except OSError:
        s.close()
c = Controller(Handler(), hostname="127.0.0.1", port=port, tls_context=ctx, require_starttls=True,
               auth_require_tls=True, authenticator=auth)
c.start()
print("READY %d" % port, flush=True)
sys.stdin.read()
c.stop()
