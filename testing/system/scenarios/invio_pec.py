"""An invoice sent to the SdI over certified mail with the sales editor's "Invia": the
demo company's certified mail points at local IMAPS and SMTPS servers (a test CA
trusted by the user service), and its invoice is saved before the start. Found with
"Cerca", "Invia" and "OK" in the question make its e-invoice and hand it to the user
service, which mails it to the SdI's address; the fake SdI's delivery receipt for it
comes back into the mailbox, the service takes it and files it away. Once the program
has ended, the invoice's journal entry is delivered (2) under the file that was mailed."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import autofatture as posta  # noqa: E402
import vendite
import zelsys
from zelsys import check


def prepare(p):
    # The certified mail for receiving is on (B2B active, the PEC channel).
    posta.avvia_posta(p, posta.AZIENDA + ["61=1", "60=0"])
    db = os.path.join(p.demo, "Az1", "Dati", "Zelvora.fdb")
    r = subprocess.run([os.path.join(zelsys.BUILD, "testing/system/zel_system_fattura"), db],
                       capture_output=True, text=True, timeout=zelsys.LIMIT)
    check(r.returncode == 0, f"the invoice is saved: {r.stderr}")
    p.id_doc, p.numero = r.stdout.split()


def run(p):
    try:
        invia(p)
    finally:
        posta.ferma_posta()


def invia(p):
    main = p.start_to_main_window(warnings_after_main=0)
    editor = vendite.apri_editor(p, main)
    ricerca = vendite.finestra(p, lambda: vendite.clic(p, editor, vendite.CERCA), "Ricerca documenti di vendita",
                               "ricerca")
    vendite.clic(p, ricerca, vendite.RICERCA_PRIMA_RIGA_VAI, vendite.RICERCA_LARGA)
    p.shot("fattura-aperta")
    if p.shown(ricerca):
        zelsys.close_window(p, ricerca)
    prima = zelsys.box_ids(p)
    vendite.clic(p, editor, vendite.INVIA)
    domanda = p.wait_window("Attenzione!", new_after=prima)
    p.shot("invia-domanda")
    zelsys.expect(p, lambda: vendite.clic(p, domanda, vendite.TRASCINA_OK, vendite.TRASCINA_LARGA), "invia-esito")
    mail = p.wait_for("the invoice mailed to the SdI", lambda: posta.mail_inviate() or None)[0]
    p.shot("fattura-inviata")
    posta.consegna(p, mail)
    zelsys.close_window(p, editor)
    p.end_program(main)

    righe = p.sql(f"SELECT '<' || STATOSDI || '|' || TRIM(NOMEFILESDI) || '>' FROM PN WHERE ID_DOC = {p.id_doc}")
    trovate = [r.strip()[1:-1].split("|") for r in righe.splitlines() if r.strip().startswith("<")]
    check(len(trovate) == 1, f"the invoice's journal entry: {righe}")
    stato, nome = trovate[0]
    check(stato == "2", f"the invoice is delivered: {trovate}")
    with open(mail, errors="replace") as f:
        check("filename=" + nome in f.read(), f"the mail carries the invoice's file {nome}")
