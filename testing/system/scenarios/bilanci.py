"""The progressive balance sheet (Contabilità -> Bilanci) on the demo company: the window
opens on the fiscal year with "Bilancio progressivo" at the "Sottoconto" level, and
"Stampa" sends the balance to the PDF queue; the printed balance shows the three
accounts of the set-up's entry, debit equal to credit (1.220,00 each) and the result of
1.000,00. Esc closes the window.

The set-up gives the demo company one entry of today over the template's bank, sales VAT
and revenue accounts, and a fiscal year that holds today."""
import datetime
import re
import subprocess
import time

import vendite
import zelsys
from zelsys import check, expect

FORM = "Bilanci"
zelsys.FORMS[FORM] = ("app/vat/windows/S_Bilanci.zfm", (0, 0))
# The template's accounts the entry is on, as the balance names them.
BANCA, IVA, RICAVI = ("420001", "Banca c/c"), ("250101", "IVA c/vendite"), ("900101", "Merci c/vendite")


def prepare(p):
    oggi = datetime.date.today()
    inizio = oggi.replace(day=1)
    fine = inizio.replace(year=inizio.year + 1) - datetime.timedelta(days=1)
    p.sql(f"""
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (8, '{inizio:%d/%m/%Y}') MATCHING (ID);
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (82, '{fine:%d/%m/%Y}') MATCHING (ID);
INSERT INTO PN (ID_PN, NREG, DATREG, CAUSALE) VALUES (9801, 9801, '{oggi:%Y-%m-%d}', 'Vendita bilancio');
INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9801, 9801, '{BANCA[0]}', 'D', 1220);
INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9802, 9801, '{RICAVI[0]}', 'A', 1000);
INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9803, 9801, '{IVA[0]}', 'A', 220);
COMMIT""")
    p.coda = vendite.CodaPdf()


def run(p):
    try:
        bilancio(p)
    finally:
        p.coda.ferma()


def riga(testo, chi):
    return next((r for r in testo.splitlines() if chi in r), "")


def stampa(p, main, avvisi=0):
    """Contabilità -> "Bilanci" (the company's `avvisi` warnings closed as they show),
    "Stampa" to the PDF queue, Esc: the printed balance's text."""
    w = expect(p, lambda: p.choose(main, zelsys.MENU_TITLES.index("Contabilità"), 9), "bilanci",
               boxes=avvisi, window="Bilanci")
    inizio = time.time() - 1
    p.click_control(w, FORM, "BtnStampa")
    stampato = p.wait_for("the printed balance", vendite.pdf_stampato(p, "Bilancio progressivo", inizio))
    p.key("Escape")
    p.wait_gone(w)
    return subprocess.run(["pdftotext", "-layout", stampato, "-"], capture_output=True, text=True).stdout


def bilancio(p):
    main = p.start_to_main_window()
    testo = stampa(p, main)
    for atteso in ("Bilancio progressivo", "livello Sottoconto", BANCA[1], IVA[1], RICAVI[1]):
        check(atteso in testo, f"{atteso!r} in the printed balance:\n{testo}")
    check("1.220,00" in riga(testo, BANCA[1]), f"the bank's debit:\n{testo}")
    totali = re.findall(r"-?[\d.]+,\d\d", riga(testo, "Totali"))
    check(totali[:2] == ["1.220,00", "1.220,00"], f"debit equals credit: {totali}\n{testo}")
    check("1.000,00" in riga(testo, "Risultato d'esercizio"), f"the result of the period:\n{testo}")
    p.end_program(main)
