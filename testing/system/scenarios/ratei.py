"""Accruals and deferrals (Contabilità -> Ratei) on the demo company: the window opens on
"Ratei Attivi" with the credit line that started before the fiscal year, and "Stampa"
sends the marked lines to the PDF queue through the shipped template; the print shows
the line with its 30 days and 300,00 before the year and 600,00 inside it. Esc closes
nothing (the window has no key handler), its close box does.

The set-up gives the demo company a fiscal year starting on the first of this month and
a rent received of 900,00 for the 90 days from 30 days before that."""
import datetime
import subprocess
import time

import vendite
import zelsys
from zelsys import check, expect

FORM = "Ratei e Risconti"
zelsys.FORMS[FORM] = ("app/vat/windows/U_Ratei.zfm", (0, 0))


def prepare(p):
    oggi = datetime.date.today()
    inizio = oggi.replace(day=1)
    fine = inizio.replace(year=inizio.year + 1) - datetime.timedelta(days=1)
    dal = inizio - datetime.timedelta(days=30)
    al = inizio + datetime.timedelta(days=59)
    p.sql(f"""
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (8, '{inizio:%d/%m/%Y}') MATCHING (ID);
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (82, '{fine:%d/%m/%Y}') MATCHING (ID);
INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, TSOGG, CAUSALE) VALUES (9801, 9801, '{inizio:%Y-%m-%d}', '{inizio:%Y-%m-%d}', 'R1', 0, 'Affitto rateo');
INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA, DAL, AL) VALUES (9801, 9801, '900101', 'A', 900, '{dal:%Y-%m-%d}', '{al:%Y-%m-%d}');
COMMIT""")
    p.coda = vendite.CodaPdf()


def run(p):
    try:
        ratei(p)
    finally:
        p.coda.ferma()


def ratei(p):
    main = p.start_to_main_window()
    w = expect(p, lambda: p.choose(main, zelsys.MENU_TITLES.index("Contabilità"), 6), "ratei",
               boxes=0, window="Ratei e Risconti")
    inizio = time.time() - 1
    p.click_control(w, FORM, "BtnStampa")
    stampato = p.wait_for("the printed accruals", vendite.pdf_stampato(p, "Ratei e risconti", inizio))
    testo = subprocess.run(["pdftotext", "-layout", stampato, "-"], capture_output=True, text=True).stdout
    for atteso in ("Ratei Attivi", "Affitto rateo", "900,00", "300,00", "600,00"):
        check(atteso in testo, f"{atteso!r} in the printed accruals:\n{testo}")
    p.shot("stampato")
    p.end_program(main)
