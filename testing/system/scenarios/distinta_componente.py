"""A bill's component replaced in its row on the demo company: the item card opens on the
shelf; on its page "Distinta base" the row's item cell is clicked, the nut's code typed over
the screw and confirmed. Once the program has ended: the bill's row holds the nut with its
quantity and the nut's own warehouse.

The set-up gives the demo company a shelf made of 8 screws, a nut at the screw's price
(so the shelf's cost stays as it is), kept in a second warehouse."""
from vendite import record
import zelsys
from zelsys import check

VITE, DADO, SCAFFALE = 990201, 990202, 990203
MAGAZZINO = 990204
# The card's page control shows its tabs at their text's width: "Taglie-colori",
# "Magazzino", then "Distinta base", whose middle is about this far from its left edge.
TAB_DISTINTA = 225
RIGA_LINGUETTE = 24


def prepare(p):
    p.sql(f"""
INSERT INTO MAGAZZINO (ID_M, MAGAZZINO, PREDEFINITO) VALUES ({MAGAZZINO}, 'Retro', 0);
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, D, ACQ) VALUES ({VITE}, {VITE}, 'Vite di prova', 'VT1', 1, -1, 0, 2);
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, D, ACQ) VALUES ({DADO}, {DADO}, 'Dado di prova', 'DA1', {MAGAZZINO}, -1, 0, 2);
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, D, DISTBASE, ACQ) VALUES ({SCAFFALE}, {SCAFFALE}, 'Scaffale di prova', 'SC1', 1, -1, 0, 1, 16);
INSERT INTO DISTINTA (ID_AAAP, ID_AAA, QUAN, ID_M) VALUES ({SCAFFALE}, {VITE}, 8, 1);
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
    # "Articolo" is the first column, 130 wide; a title row, then the first row.
    p.click(card, gx + 60, gy + 28)
    p.shot("cella-articolo")
    p.key("ctrl+a")
    p.type("DA1")
    p.key("Return")
    p.shot("componente-cambiato")
    zelsys.close_window(p, card)
    p.end_program(main)

    righe = record(p, f"SELECT ID_AAA, CAST(QUAN AS INTEGER) AS Q, ID_M FROM DISTINTA WHERE ID_AAAP = {SCAFFALE}")
    check(righe == [{"ID_AAA": str(DADO), "Q": "8", "ID_M": str(MAGAZZINO)}], f"the nut in the screw's row: {righe}")
