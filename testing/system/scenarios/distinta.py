"""Bills of materials and production from the menus on the demo company: the item
card's tools list, its second entry "Lista articoli con distinta" chosen and run,
shows "Articoli con distinta base" with the seeded bill; "Produzione" from the
Magazzino menu opens the production window. Once the program has ended: the bill is
as seeded and no production was written.

The set-up gives the demo company a shelf made of 8 screws."""
from vendite import record
import zelsys
from zelsys import check

SCAFFALE, VITE = 990201, 990202
LISTA = "Articoli con distinta base"
PRODUZIONE = "Produzione"
# The Magazzino menu and its command "Produzione".
MENU_MAGAZZINO, COMANDO_PRODUZIONE = 3, 7
# The height of an entry of an open drop-down list.
RIGA_ELENCO = 21


def prepare(p):
    p.sql(f"""
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, D, DISTBASE) VALUES ({SCAFFALE}, {SCAFFALE}, 'Scaffale di prova', 'SC1', 1, -1, 0, 1);
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, D, ACQ) VALUES ({VITE}, {VITE}, 'Vite di prova', 'VT1', 1, -1, 0, 2);
INSERT INTO DISTINTA (ID_AAAP, ID_AAA, QUAN, ID_M) VALUES ({SCAFFALE}, {VITE}, 8, 1);
COMMIT""")


def run(p):
    main = p.start_to_main_window()

    card = p.open_toolbar(main, "Articoli", "Articoli")
    # The tools list opens on "Controllo Magazzino"; the next entry is the list of bills.
    prima = p.known_ids()
    p.click_control(card, "Articoli", "cxUtility")
    elenco = p.wait_window("zelvora", new_after=prima)
    p.shot("elenco-utility")
    # The list opens over the box on its chosen entry; the next entry is one row below.
    x, y = zelsys.control_center("Articoli", "cxUtility")
    p.click(card, x, y + RIGA_ELENCO)
    p.wait_gone(elenco)
    prima = p.known_ids()
    p.click_control(card, "Articoli", "BtnUtility")
    lista = p.wait_window(LISTA, new_after=prima)
    p.shot("lista-distinte")
    zelsys.close_window(p, lista)
    zelsys.close_window(p, card)

    prima = p.known_ids()
    p.choose(main, MENU_MAGAZZINO, COMANDO_PRODUZIONE)
    w = p.wait_window(PRODUZIONE, new_after=prima)
    p.shot("produzione")
    zelsys.close_window(p, w)

    p.end_program(main)
    righe = record(p, f"SELECT ID_AAA, CAST(QUAN AS INTEGER) AS Q FROM DISTINTA WHERE ID_AAAP = {SCAFFALE}")
    check(righe == [{"ID_AAA": str(VITE), "Q": "8"}], f"the bill as seeded: {righe}")
    prod = record(p, "SELECT COUNT(*) AS N FROM CARICO WHERE CS = 'PR'")
    check(prod == [{"N": "0"}], f"no production written: {prod}")
