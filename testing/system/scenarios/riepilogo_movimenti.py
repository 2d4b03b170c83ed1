"""Magazzino -> "Riepilogo movimenti" on the demo company: "Stampa" opens "Report
Riepilogo movimenti" listing the shipped template, whose "Stampa" sends it to the PDF
queue; the printed page lists the seeded receipt's movement with its supplier, quantity
and taxable amount, and the count of the movements."""
import subprocess
import time

import vendite
import zelsys
from zelsys import check

ARTICOLO = 990401
RIEPILOGO = "Riepilogo movimenti"
zelsys.FORMS[RIEPILOGO] = ("app/stock/windows/U_FRiepilogoCarico.zfm", (0, 0))
# The Magazzino menu and its command "Riepilogo movimenti".
MENU_MAGAZZINO, RIEPILOGO_CARICO = 3, 6
# The print window's footer: "Stampa" above the window's bottom edge.
STAMPA_STAMPA = (284 + 32, -22)


def prepare(p):
    p.sql(f"""
INSERT INTO FORN (ID_FOR, N, RAG, URAG, D) VALUES ({ARTICOLO}, {ARTICOLO}, 'Bulloneria Riepilogo', 'BULLONERIA RIEPILOGO', 0);
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, D) VALUES ({ARTICOLO}, {ARTICOLO}, 'Dado riepilogo', 'DR1', 1, -1, 0);
INSERT INTO CARICO (ID_CARICO, ID_FOR, NDOC, NDOCALFA, DATDOC, CS) VALUES ({ARTICOLO}, {ARTICOLO}, 77, 'R', CURRENT_DATE, 'C');
INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES ({ARTICOLO}, {ARTICOLO}, 'C', 6, 2.5, 1);
COMMIT""")
    p.coda = vendite.CodaPdf()


def run(p):
    try:
        riepilogo(p)
    finally:
        p.coda.ferma()


def riepilogo(p):
    main = p.start_to_main_window()
    prima = p.known_ids()
    p.choose(main, MENU_MAGAZZINO, RIEPILOGO_CARICO)
    r = p.wait_window(RIEPILOGO, new_after=prima)
    p.shot("riepilogo-movimenti")
    prima = p.known_ids()
    p.click_control(r, RIEPILOGO, "BtnStampa")
    s = p.wait_window("Report Riepilogo movimenti", new_after=prima)
    p.shot("report-riepilogo")
    inizio = time.time() - 1
    p.click(s, *STAMPA_STAMPA)
    stampato = p.wait_for("the printed summary", vendite.pdf_stampato(p, "Riepilogo movimenti", inizio))
    testo = subprocess.run(["pdftotext", "-layout", stampato, "-"], capture_output=True, text=True).stdout
    riga = next((t for t in testo.splitlines() if "Dado riepilogo" in t), "")
    check("Riepilogo movimenti" in testo, f"the summary's title:\n{testo}")
    check("77R" in riga and "Bulloneria Riepilogo" in riga and "6,0" in riga and "15,00" in riga,
          f"the receipt's movement with its supplier, quantity and amount:\n{testo}")
    check("Movimenti: " in testo, f"the count of the movements:\n{testo}")
    zelsys.close_window(p, s)
    zelsys.close_window(p, r)
    p.end_program(main)
