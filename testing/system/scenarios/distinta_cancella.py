"""A bill's row deleted from the grid's pop-up menu on the demo company: the item card opens
on the shelf; on its page "Distinta base" the second row is clicked, the pop-up menu opened
on it with the right button and its first command, "Cancella", chosen. Once the program has
ended: the bill keeps only its first row.

The set-up gives the demo company a shelf made of 8 screws and 2 nuts without a price (so
the shelf's cost stays as it is)."""
from vendite import record
import zelsys
from zelsys import check

VITE, DADO, SCAFFALE = 990221, 990222, 990223
# The card's page control shows its tabs at their text's width: "Taglie-colori",
# "Magazzino", then "Distinta base", whose middle is about this far from its left edge.
TAB_DISTINTA = 225
RIGA_LINGUETTE = 24
# The "Costo" cell (read-only, so a click opens no editor), a title row, then 18 a row.
COLONNA_COSTO, PRIMA_RIGA, ALTEZZA_RIGA = 300, 28, 18


def prepare(p):
    p.sql(f"""
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, D, ACQ) VALUES ({VITE}, {VITE}, 'Vite di prova', 'VT1', 1, -1, 0, 2);
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, D, ACQ) VALUES ({DADO}, {DADO}, 'Dado di prova', 'DA1', 1, -1, 0, 0);
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, D, DISTBASE, ACQ) VALUES ({SCAFFALE}, {SCAFFALE}, 'Scaffale di prova', 'SC1', 1, -1, 0, 1, 16);
INSERT INTO DISTINTA (ID_AAAP, ID_AAA, QUAN, ID_M) VALUES ({SCAFFALE}, {VITE}, 8, 1);
INSERT INTO DISTINTA (ID_AAAP, ID_AAA, QUAN, ID_M) VALUES ({SCAFFALE}, {DADO}, 2, 1);
COMMIT""")


def run(p):
    main = p.start_to_main_window()
    # The card opens on the last item: the shelf.
    card = p.open_toolbar(main, "Articoli", "Articoli")
    x, y, _, _ = zelsys.form_controls("Articoli")["Pagine"]
    p.click(card, x + TAB_DISTINTA, y + 12)
    p.shot("pagina-distinta")
    gx, gy, _, _ = zelsys.form_controls("Articoli")["GrigliaDistinta"]
    gy = gy - zelsys.TAB_SHEET[1] + RIGA_LINGUETTE
    rx, ry = gx + COLONNA_COSTO, gy + PRIMA_RIGA + ALTEZZA_RIGA
    p.click(card, rx, ry)
    prima = p.known_ids()
    p.x("xdotool", "click", "3")  # the pointer is still on the row
    menu = p.wait_window("zelvora", new_after=prima)
    p.shot("menu-distinta")
    p.key("Down", "Return")
    p.wait_gone(menu)
    p.shot("riga-cancellata")
    zelsys.close_window(p, card)
    p.end_program(main)

    righe = record(p, f"SELECT ID_AAA, CAST(QUAN AS INTEGER) AS Q FROM DISTINTA WHERE ID_AAAP = {SCAFFALE}")
    check(righe == [{"ID_AAA": str(VITE), "Q": "8"}], f"only the screws' row left: {righe}")
