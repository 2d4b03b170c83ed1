"""A supplier's invoice received over certified mail and posted: the demo company's
certified mail points at local IMAPS and SMTPS servers (a test CA trusted by the user
service). While the program is up, the fake SdI delivers the official sample purchase
invoice for the firm into the mailbox; the user service takes it, the program registers
it, and the service files the message away. The invoice is then in "Fatture ricevute" of
"Invio / Ricezione documenti": "Contabilizza", a purchase causal, "Importa", "Salva
Scritture" and "OK" post it. Once the program has ended, the received invoice is
"Registrato" with its balanced entry and VAT row, kept in its own folder of In, and the
message was taken once: archived, nothing left in the inbox."""
import glob
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import autofatture as posta  # noqa: E402
import contabilizza  # noqa: E402
import zelsys
from zelsys import check

# The firm the sample is addressed to (its customer, by tax code), receiving over certified mail.
AZIENDA = ["0=DITTA BETA", "1=VIA TORINO 38-B", "2=00145ROMA", "3=RM", "10=09876543210", "32=09876543210",
           "43=RF01", "61=1", "60=0"]


def prepare(p):
    posta.avvia_posta(p, AZIENDA)
    p.sql(contabilizza.ARCHIVI + "COMMIT;")


def in_arrivo():
    """The messages still in the inbox, new or seen."""
    return [f for sub in ("new", "cur") for f in glob.glob(os.path.join(posta.posta["maildir"], sub, "*"))]


def run(p):
    try:
        ricevi(p)
    finally:
        posta.ferma_posta()


def ricevi(p):
    main = p.start_to_main_window(warnings_after_main=0)
    fattura = os.path.join(zelsys.standards(), "fatturapa", "samples", contabilizza.CAMPIONE)
    m = posta.posta
    r = subprocess.run(["/usr/bin/python3", os.path.join(zelsys.SOURCE, "service/sdi/tests/servers/fake_sdi.py"),
                        fattura, "FI", m["maildir"], "pec@az1.test", "120", "--standards", zelsys.standards(),
                        "--sign", m["provcrt"], m["provkey"], "--sdi-id", "7001"],
                       capture_output=True, text=True, timeout=60)
    check(r.returncode == 0, f"the fake SdI delivered the invoice: {r.stderr}")
    m["helper"].stdin.write("own\n")
    m["helper"].stdin.flush()
    m["helper"].stdout.readline()
    p.wait_for("the invoice's message taken and filed away", lambda: posta.archiviate() or None,
               limit=2 * zelsys.LIMIT)
    p.shot("fattura-presa")
    contabilizza.registra(p, main, impostazioni=False)
    p.end_program(main)
    nome = contabilizza.CAMPIONE
    contabilizza.verifica(p, f"NOMEFILESDI = '{nome}'")
    righe = p.sql(f"SELECT COUNT(*) FROM SDI WHERE NOMEFILESDI = '{nome}';")
    check(righe.split()[-1] == "1", f"one row for the received invoice: {righe}")
    cartella = os.path.join(p.demo, "Az1", "Img", "In")
    tenuti = [os.path.join(d, f) for d, _, files in os.walk(cartella) for f in files if f == nome]
    check(tenuti, f"the invoice as received is kept below {cartella}")
    check(not in_arrivo(), f"nothing left in the inbox: {in_arrivo()}")
    check(len(posta.archiviate()) == 1, f"the message archived once: {posta.archiviate()}")
