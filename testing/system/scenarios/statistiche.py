"""Magazzino -> "Statistiche": the window opens on "Stampe"; "Statistiche salvate" lists
the statistics stored in the company database; the first, opened with "...", shows
"Statistiche grafici" with its rows; the second, a statement that deletes, is refused
with its text. Once the program has ended: the customers are all there."""
from vendite import record
import zelsys
from zelsys import check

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
COMMIT;""")


def run(p):
    main = p.start_to_main_window()
    prima = p.known_ids()
    p.choose(main, MAGAZZINO, STATISTICHE)
    s = p.wait_window("Statistiche", new_after=prima)
    p.shot("statistiche")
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
