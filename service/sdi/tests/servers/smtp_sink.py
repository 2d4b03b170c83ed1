#!/usr/bin/python3
"""SMTPS sink for the tests: implicit TLS, AUTH with one account, each message
written to <outdir>/<n>.eml. Prints READY when it listens.

usage: smtp_sink.py port cert key user password mechanisms outdir [holddir]
mechanisms: comma list of the allowed ones (LOGIN, PLAIN).
holddir: when given, a message is answered only once a file named like it
(<n>.go) appears there (the test holds and releases sends)."""
import asyncio, os, ssl, sys, time, threading
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

port, cert, key, user, password, mechs, outdir = sys.argv[1:8]
holddir = sys.argv[8] if len(sys.argv) > 8 else None
allowed = set(mechs.split(","))
lock = threading.Lock()
counter = [0]


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user \
        and auth_data.password.decode() == password
    with open(os.path.join(outdir, "auth.log"), "a") as f:
        f.write("%s %s\n" % (mechanism, "ok" if ok else "no"))
    return AuthResult(success=ok, handled=False)


class Handler:
    async def handle_DATA(self, server, session, envelope):
        with lock:
            counter[0] += 1
            n = counter[0]
        if holddir:
            open(os.path.join(holddir, "%d.held" % n), "w").close()
            while not os.path.exists(os.path.join(holddir, "%d.go" % n)):
                await asyncio.sleep(0.02)
        tmp = os.path.join(outdir, "%d.tmp" % n)
        with open(tmp, "wb") as f:
            f.write(envelope.original_content)
        os.rename(tmp, os.path.join(outdir, "%d.eml" % n))
        return "250 OK"


ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
ctx.load_cert_chain(cert, key)
exclude = {m for m in ("LOGIN", "PLAIN") if m not in allowed}
c = Controller(Handler(), hostname="127.0.0.1", port=int(port), ssl_context=ctx,
               authenticator=authenticator, auth_require_tls=False, auth_exclude_mechanism=exclude)
c.start()
print("READY", flush=True)
try:
    while True:
        time.sleep(3600)
finally:
    c.stop()
