"""Registry printing and labels from the toolbar on the demo company: the customer card's
navigator "Stampa" opens "Report clienti" listing the shipped customer list, whose "Video"
previews it; "Etichette" with "Scegli tutti gli articoli" lists the item, its number of
labels typed as 2 in the grid, the item template picked and "Video" previews the labels.
Once the program has ended: the item's two rows in ET_A."""
from vendite import record
import zelsys
from zelsys import check

ARTICOLO = 990101
CLIENTE = 990101
# The print window's footer: "Video" above the window's bottom edge.
STAMPA_VIDEO = (216 + 32, -22)
# The label window (a plain form): the pages below the kind buttons (36), their tabs
# hidden; the template picker the right-hand 240 pixels, its toolbar (36) over its list.
PAGINA = (zelsys.TAB_SHEET_HIDDEN[0], 36 + zelsys.TAB_SHEET_HIDDEN[1])
TUTTI = (8 + 90, 344 + 12)
# The grid's first row, column "N°" (after the 300-pixel item column).
CELLA_N = (8 + 300 + 25, 36 + 28)


def prepare(p):
    p.sql(f"""
INSERT INTO AAA (ID_AAA, N, DES, CODA, CODN, ID_M, ID_PADRE, D)
  VALUES ({ARTICOLO}, {ARTICOLO}, 'Vite da etichetta', 'VE1', '8001234567897', 1, -1, 0);
INSERT INTO CCC (ID_CLI, N, RAG, URAG, LOCALITA, D) VALUES ({CLIENTE}, {CLIENTE}, 'Rossi Stampe', 'ROSSI STAMPE', 'Torino', 0);
COMMIT""")


def run(p):
    main = p.start_to_main_window()

    card = p.open_toolbar(main, "Clienti", "Clienti")
    prima = p.known_ids()
    p.navigator(card, "Stampa")
    s = p.wait_window("Report clienti", new_after=prima)
    p.shot("report-clienti")
    prima = p.known_ids()
    p.click(s, *STAMPA_VIDEO)
    a = p.wait_window("Anteprima - Elenco clienti", new_after=prima)
    p.shot("anteprima-elenco-clienti")
    zelsys.close_window(p, a)
    zelsys.close_window(p, s)
    zelsys.close_window(p, card)

    e = p.open_toolbar(main, "Etichette", "Etichette")
    p.click(e, PAGINA[0] + TUTTI[0], PAGINA[1] + TUTTI[1])
    p.shot("etichette-tutti")
    p.click(e, PAGINA[0] + CELLA_N[0], PAGINA[1] + CELLA_N[1])
    p.key("ctrl+a", "BackSpace")
    p.type("2")
    p.key("Return")
    p.shot("etichette-n2")
    # The picker: its first template, then "Video".
    p.click(e, -(240 - 40), 36 + 36 + 8)
    prima = p.known_ids()
    p.click(e, -(240 - 72 - 32), 36 + 4 + 14)
    a = p.wait_window("Anteprima - Etichette articoli EAN13", new_after=prima)
    p.shot("anteprima-etichette")
    zelsys.close_window(p, a)
    zelsys.close_window(p, e)
    p.end_program(main)

    righe = record(p, f"select count(*) N from ET_A where ID_AAA = {ARTICOLO}")
    check(righe == [{"N": "2"}], f"two labels of the item in ET_A: {righe}")
