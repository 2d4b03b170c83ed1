"""Magazzino -> "Statistiche": the window opens on "Stampe" with the shipped statistics
preselected; "Stampa" sends "Venduto per articolo" to the PDF queue, and the printed
page shows the seeded invoice's item with its quantity and amount; "Statistiche salvate"
lists the statistics stored in the company database; the first, opened with "...", shows
"Statistiche grafici" with its rows; the second, a statement that deletes, is refused
with its text. Once the program has ended: the customers are all there."""
import subprocess
import time

import vendite
from vendite import record
import zelsys
from zelsys import check

FORM = "Statistiche"
zelsys.FORMS[FORM] = ("app/reports/windows/U_Statistiche.zfm", (0, 0))

MAGAZZINO = zelsys.MENU_TITLES.index("Magazzino")
STATISTICHE = 8  # the menu's ninth command
# The statistics window (a plain form, as the print window): its page buttons, the stored statistics' "...".
ARCHIVIO = (112 + 70, 8 + 12)
PAGINA = (8 + zelsys.TAB_SHEET_HIDDEN[0], 40 + zelsys.TAB_SHEET_HIDDEN[1])
APRI = (454 + 15, 8 + 12)
# The grid's second row (below the titles' row and the first).
SECONDA = (8 + 100, 8 + 18 + 17 + 8)
CLIENTI = (990201, 990202)


def prepare(p):
    p.sql("".join(
        f"INSERT INTO CCC (ID_CLI, N, RAG, URAG, PROV, D) VALUES ({k}, {k}, 'Cliente {k}', 'CLIENTE {k}', 'TO', 0);\n"
        for k in CLIENTI) + """
INSERT INTO STATISTICHE (ID_STATISTICHE, DESCRIZIONE, QUERY) VALUES (1, 'Clienti per provincia',
  'select PROV, count(*) as QUANTI from CCC where ID_CLI >= 990201 group by PROV');
INSERT INTO STATISTICHE (ID_STATISTICHE, DESCRIZIONE, QUERY) VALUES (2, 'Pulizia', 'delete from CCC');
INSERT INTO AAA (ID_AAA, N, CODA, DES, D) VALUES (990301, 990301, 'STAT-01', 'Articolo statistica', 0);
INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC, CS) VALUES (990301, 3, 990201, 990301, CURRENT_DATE, 'S');
INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ORD, ID_AAA, QUANTITA, IMPONIBILE, CS)
  VALUES (990301, 990301, 1, 990301, 7, 1234.5, 'S');
COMMIT;""")
    p.coda = vendite.CodaPdf()


def run(p):
    try:
        statistiche(p)
    finally:
        p.coda.ferma()


def statistiche(p):
    main = p.start_to_main_window()
    prima = p.known_ids()
    p.choose(main, MAGAZZINO, STATISTICHE)
    s = p.wait_window("Statistiche", new_after=prima)
    p.shot("statistiche")
    # The first shipped template is preselected: "Stampa" prints it on the current printer.
    inizio = time.time() - 1
    p.click_control(s, FORM, "BtnStampa")
    stampato = p.wait_for("the printed statistic", vendite.pdf_stampato(p, "Venduto per articolo", inizio))
    testo = subprocess.run(["pdftotext", "-layout", stampato, "-"], capture_output=True, text=True).stdout
    riga = next((r for r in testo.splitlines() if "STAT-01" in r), "")
    check("Venduto per articolo" in testo, f"the statistic's title:\n{testo}")
    check("Articolo statistica" in riga and "7,0" in riga and "1.234,50" in riga,
          f"the invoiced item with its quantity and amount:\n{testo}")
    p.click(s, *ARCHIVIO)
    p.shot("statistiche-salvate")
    prima = p.known_ids()
    p.click(s, PAGINA[0] + APRI[0], PAGINA[1] + APRI[1])
    g = p.wait_window("Statistiche grafici", new_after=prima)
    p.shot("statistiche-grafici")
    zelsys.close_window(p, g)
    # The second would delete: the window shows its text and the database's refusal.
    p.click(s, PAGINA[0] + SECONDA[0], PAGINA[1] + SECONDA[1])
    prima = p.known_ids()
    p.click(s, PAGINA[0] + APRI[0], PAGINA[1] + APRI[1])
    box = p.wait_window("Attenzione !", new_after=prima)
    p.shot("statistica-rifiutata")
    p.answer_box(box)
    g = p.wait_window("Statistiche grafici", new_after=prima)
    zelsys.close_window(p, g)
    zelsys.close_window(p, s)
    p.end_program(main)

    righe = record(p, "select count(*) as N from CCC where ID_CLI in (990201, 990202)")
    check(righe == [{"N": "2"}], f"the customers are still there: {righe}")
