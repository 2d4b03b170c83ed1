"""The price-list prints from the Magazzino menu on the demo company: "Listini" opens its
window with the shipped price-list template chosen, whose "Video" previews it."""
import zelsys

ARTICOLO = 990201
LISTINO = 990201
# The picker fills the window: its toolbar's "Video" (72 from the left, 64 wide, 28 high, 4 down).
VIDEO = (72 + 32, 4 + 14)


def prepare(p):
    p.sql(f"""
INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CASSA, ECOM, CLIENTE) VALUES ({LISTINO}, 'Listino vetrina', 0, 0, -1);
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, D) VALUES ({ARTICOLO}, {ARTICOLO}, 'Vite a listino', 'VL1', 1, -1, 0);
INSERT INTO LISTINI_AAA (ID_AAA, ID_LISTINO, LISTINO) VALUES ({ARTICOLO}, {LISTINO}, 10);
COMMIT""")


def run(p):
    main = p.start_to_main_window()
    prima = p.known_ids()
    p.choose(main, zelsys.MENU_TITLES.index("Magazzino"), 1)
    w = p.wait_window("Listini", new_after=prima)
    p.shot("listini")
    prima = p.known_ids()
    p.click(w, *VIDEO)
    a = p.wait_window("Anteprima - Listini", new_after=prima)
    p.shot("anteprima-listini")
    zelsys.close_window(p, a)
    zelsys.close_window(p, w)
    p.end_program(main)
