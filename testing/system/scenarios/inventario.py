"""The inventory from the Magazzino menu: "Inventario" opens, "FIFO" ticked and "Calcola"
pressed value the stock of an item loaded with 10 pieces at 1.00 and then 4 at 2.00, of
which 4 went out. Once the program has ended: its stored FIFO value is 4 x 2.00 + 6 x 1.00.

The set-up gives the demo company that item with its two loads and the unload."""
from vendite import record
import zelsys
from zelsys import check

ARTICOLO = 990011
INVENTARIO = "Inventario"
zelsys.FORMS.update({INVENTARIO: ("app/stock/windows/U_FInventario.zfm", (0, 0))})
# The Magazzino menu and its command "Inventario".
MENU_MAGAZZINO, COMANDO_INVENTARIO = 3, 3


def prepare(p):
    p.sql(f"""
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, D, ACQ) VALUES ({ARTICOLO}, {ARTICOLO}, 'Vite da inventario', 'VI1', 1, -1, 0, 2);
INSERT INTO CARICO (ID_CARICO, DATDOC, CS) VALUES ({ARTICOLO}, CURRENT_DATE - 30, 'C');
INSERT INTO CARICO (ID_CARICO, DATDOC, CS) VALUES ({ARTICOLO + 1}, CURRENT_DATE - 10, 'C');
INSERT INTO CARICO (ID_CARICO, DATDOC, CS) VALUES ({ARTICOLO + 2}, CURRENT_DATE - 5, 'SM');
INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES ({ARTICOLO}, {ARTICOLO}, 'C', 10, 1, 1);
INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES ({ARTICOLO + 1}, {ARTICOLO}, 'C', 4, 2, 1);
INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES ({ARTICOLO + 2}, {ARTICOLO}, 'SM', -4, 1, 1);
COMMIT""")


def run(p):
    main = p.start_to_main_window()
    prima = p.known_ids()
    p.choose(main, MENU_MAGAZZINO, COMANDO_INVENTARIO)
    w = p.wait_window(INVENTARIO, new_after=prima)
    p.shot("inventario")
    p.click_control(w, INVENTARIO, "cxFIFO")
    p.click_control(w, INVENTARIO, "cxCalcola")
    p.shot("inventario-calcolato")
    zelsys.close_window(p, w)
    p.end_program(main)

    riga = record(p, f"select cast(FIFO as numeric(18,2)) F, cast(GIACENZA as integer) G from AAA where ID_AAA = {ARTICOLO}")
    check(riga == [{"F": "14.00", "G": "10"}], f"the item's FIFO value from its loads: {riga}")
