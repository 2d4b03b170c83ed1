"""A program update downloaded as a user asks for it: "Aggiornamenti" of the Servizi
menu reads the maker's index (a local HTTPS site with a test authority and a test
signing key), downloads the package and its signature, verifies it and announces it
for the next start ("Attenzione !"); the shared Data.ini then records its version and
size and the package waits in Res. The 15-second timer closes the window."""
import configparser
import os
import subprocess

import zelsys
from zelsys import check

PACCHETTO = "ver421530.tar.xz"


def _ssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


def prepare(p):
    d = os.path.join(p.tmp, "sito")
    www = os.path.join(d, "www")
    src = os.path.join(d, "src", "Res")
    os.makedirs(www)
    os.makedirs(src)
    f = lambda n: os.path.join(d, n)  # noqa: E731
    _ssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", f("ca.key"), "-out", f("ca.pem"), "-days", "2",
         "-subj", "/O=Test/CN=Test CA")
    _ssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", f("srv.key"), "-out", f("srv.csr"), "-subj",
         "/O=Test/CN=127.0.0.1")
    with open(f("srv.ext"), "w") as e:
        e.write("subjectAltName=IP:127.0.0.1\n")
    _ssl("x509", "-req", "-in", f("srv.csr"), "-CA", f("ca.pem"), "-CAkey", f("ca.key"), "-CAcreateserial", "-out",
         f("srv.pem"), "-days", "2", "-extfile", f("srv.ext"))
    _ssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", f("firma.key"))
    # The demo's Res holds the test key's public half in place of the maker's.
    _ssl("pkey", "-in", f("firma.key"), "-pubout", "-out", os.path.join(p.demo, "Res", "aggiornamenti.pem"))
    with open(os.path.join(src, "novita.txt"), "w") as n:
        n.write("4.21.530\n")
    pacchetto = os.path.join(www, PACCHETTO)
    subprocess.run(["tar", "-cJf", pacchetto, "-C", os.path.join(d, "src"), "Res/novita.txt"], check=True)
    _ssl("dgst", "-sha256", "-sign", f("firma.key"), "-out", pacchetto + ".sig", pacchetto)
    with open(os.path.join(www, "indice.txt"), "w") as i:
        i.write(PACCHETTO + "\n")
    p.sito = subprocess.Popen(["/usr/bin/python3", os.path.join(zelsys.SOURCE, "testing/server_aggiornamenti.py"), www,
                               f("srv.pem"), f("srv.key")], stdout=subprocess.PIPE, text=True)
    porta = p.sito.stdout.readline().strip()
    check(porta.isdigit(), "the update site started")
    with open(os.path.join(p.demo, "Zelvora.ini"), "a", encoding="latin-1") as z:
        z.write(f"\n[Aggiornamenti]\nIndice=https://127.0.0.1:{porta}/indice.txt\nFileCA={f('ca.pem')}\nDownload=\n")
    p.dimensione = os.path.getsize(pacchetto)


def _data_ini(p, chiave):
    ini = configparser.ConfigParser(interpolation=None, strict=False)
    ini.optionxform = str
    ini.read(os.path.join(p.demo, "Res", "Data.ini"), encoding="latin-1")
    for s in ini.sections():
        if s.upper() == "GENERAL":
            for k, v in ini.items(s):
                if k.upper() == chiave.upper():
                    return v
    return None


def run(p):
    try:
        main = p.start_to_main_window()
        before = zelsys.box_ids(p)
        p.choose(main, 0, 5)  # Servizi, Aggiornamenti
        finestra = p.wait_window("Aggiornamenti", new_after=before)
        box = p.wait_window("Attenzione !", new_after=before)
        p.shot("annunciato")
        p.answer_box(box)
        check(_data_ini(p, "ZelVers") == "4.21.530", f"ZelVers recorded: {_data_ini(p, 'ZelVers')}")
        check(_data_ini(p, "FAggSize") == str(p.dimensione), f"FAggSize recorded: {_data_ini(p, 'FAggSize')}")
        check(os.path.exists(os.path.join(p.demo, "Res", PACCHETTO)), "the package waits in Res")
        check(os.path.exists(os.path.join(p.demo, "Res", PACCHETTO + ".sig")), "its signature beside it")
        p.wait_gone(finestra, limit=40)
        p.shot("chiusa")
        p.end_program(main)
    finally:
        p.sito.terminate()
        p.sito.wait()
