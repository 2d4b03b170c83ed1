"""The account card of a customer (Contabilità -> Schede contabili) on the demo company:
the window opens on the fiscal year, the customer's account is typed and "Stampa" sends
its card to the PDF queue; the printed card shows the customer, both lines and the
running balance of 999,75 left by the collection; "Vista tabellare" opens the card's check
window, titled with the account, with its two lines. Esc closes the window.

The set-up gives the demo company the customer, an invoice line of 1.770,00 in DARE and
a collection of 770,25 in AVERE on its account, and a fiscal year that holds today."""
import datetime
import subprocess
import time

import vendite
import zelsys
from zelsys import check, expect

FORM = "Schede contabili"
# The height of a row of the search's list.
RIGA = 18
zelsys.FORMS[FORM] = ("app/vat/windows/U_SchedeContabili.zfm", (0, 0))
# The check window is titled with its account and period; it shows without a frame, its
# grid at (8, 8): a title row, then 18-pixel rows.
CONTROLLO = "Scheda contabile: 3000009701-Scheda Rossi Srl"
SECONDA_RIGA = (8 + 4, 8 + 20 + 18 + 2, 300, 10)


def prepare(p):
    oggi = datetime.date.today()
    inizio = oggi.replace(day=1)
    fine = inizio.replace(year=inizio.year + 1) - datetime.timedelta(days=1)
    d = f"{oggi:%Y-%m-%d}"
    p.sql(f"""
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (8, '{inizio:%d/%m/%Y}') MATCHING (ID);
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (82, '{fine:%d/%m/%Y}') MATCHING (ID);
INSERT INTO CCC (ID_CLI, N, RAG, URAG, CCON, D) VALUES (9701, 9701, 'Scheda Rossi Srl', 'SCHEDA ROSSI SRL', '3000009701', 0);
INSERT INTO PN (ID_PN, NREG, DATREG, TSOGG, NSOGG, CAUSALE) VALUES (9701, 9701, '{d}', 0, 9701, 'Fattura scheda');
INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9701, 9701, '3000009701', 'D', 1770);
INSERT INTO PN (ID_PN, NREG, DATREG, TSOGG, NSOGG, CAUSALE) VALUES (9702, 9702, '{d}', 0, 9701, 'Incasso scheda');
INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9702, 9702, '3000009701', 'A', 770.25);
COMMIT""")
    p.coda = vendite.CodaPdf()


def run(p):
    try:
        scheda(p)
    finally:
        p.coda.ferma()


def scheda(p):
    main = p.start_to_main_window()
    w = expect(p, lambda: p.choose(main, zelsys.MENU_TITLES.index("Contabilità"), 1), "schede-contabili",
               boxes=0, window="Schede contabili")
    # The account picked from the chart's search dropped down from its field (F4).
    prima = p.known_ids()
    p.click_control(w, FORM, "cxPopupPDC")
    p.key("F4")
    tendina = p.wait_window("zelvora", new_after=prima)
    p.type("scheda rossi")
    # The chart lists every account until the search has run: then one row is left.
    p.wait_for("the account found", lambda: vendite.scritto(p, tendina, 8, vendite.RIGA_RICERCA, 150, 10) and
               not vendite.scritto(p, tendina, 8, vendite.RIGA_RICERCA + RIGA, 150, 10))
    p.shot("ricerca-conto")
    # A click on the row takes it.
    p.click(tendina, 60, vendite.RIGA_RICERCA + 5)
    p.wait_gone(tendina)
    p.shot("conto")
    inizio = time.time() - 1
    p.click_control(w, FORM, "BtnStampa")
    stampato = p.wait_for("the printed card", vendite.pdf_stampato(p, "Schede contabili Clienti", inizio))
    testo = subprocess.run(["pdftotext", "-layout", stampato, "-"], capture_output=True, text=True).stdout
    for atteso in ("Scheda Rossi Srl", "Fattura scheda", "Incasso scheda", "1.770,00", "770,25", "999,75"):
        check(atteso in testo, f"{atteso!r} in the printed card:\n{testo}")
    # "Vista tabellare": the card's check window on the same account, its lines in the grid.
    prima = p.known_ids()
    p.click_control(w, FORM, "btnTabella")
    c = p.wait_for("the card's check window", lambda: next(
        (x for x in p.windows() if x.id not in prima and x.title.startswith(CONTROLLO)), None))
    p.wait_for("the card's second line", lambda: vendite.scritto(p, c, *SECONDA_RIGA))
    p.shot("controllo-scheda")
    zelsys.close_window(p, c)
    p.key("Escape")
    p.wait_gone(w)
    p.end_program(main)
