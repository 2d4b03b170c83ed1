"""The reorder proposal from the supplier order window on the demo company: an item of
the seeded supplier with no stock under its minimum of 5 (reorder quantity 3);
"Ordini fornitori" from the Magazzino menu, its "Genera ordini" button opens
"Importa ordine fornitore" with the supplier and the bands "Articolo" and "Dettaglio"
over its items grid ("Ordine" lies right of the grid's width); the button in the item's "Giacenza"
cell opens its stock detail; its "Ordina" cell ticked with 1, the "Ordina" button writes the order. Once the program has ended: one order to the
supplier with the number its document name's numbering gave, a line of 5 of the
item, the item's quantity on order 5 and the numbering moved on by one."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ordini_fornitori import ORDINE_FORNITORE, SERIE_ORDINI  # noqa: E402
from vendite import record  # noqa: E402
import zelsys  # noqa: E402
from zelsys import check  # noqa: E402

CHIAVE = 990002
ORDINI = "Ordini Fornitori"
PROPOSTA = "Importa ordine fornitore"
zelsys.FORMS.update({ORDINI: ("app/stock/windows/U_FOrdiniFornitori.zfm", (0, 0)),
                     PROPOSTA: ("app/stock/windows/U_FPreOrdineFornitoreNew.zfm", (0, 0))})
MENU_MAGAZZINO, ORDINI_FORNITORI = 3, 4
# The suppliers' grid (8, 40): its first row, column "Ordina" after the 260-pixel name.
CELLA_ORDINA = (8 + 260 + 25, 40 + 28)
# The items grid (8, 218), 884 wide: its band row on top of its titles, inside the frame.
BANDE = (8, 220, 884, 17)
# The button at the right end of the first row's "Giacenza" cell: the columns before it
# are 725 pixels wide; a band row and a title row (36 pixels) above the rows.
CELLA_GIACENZA = (8 + 1 + 725 - 8, 218 + 1 + 36 + 9)
DETTAGLIO = "Dettaglio giacenza articolo"


def prepare(p):
    p.sql(f"""
INSERT INTO FORN (ID_FOR, RAG) VALUES ({CHIAVE}, 'Abete Forniture');
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, ACQ, D, FOR_PRE, SCORTA, RIORD, EVAS)
  VALUES ({CHIAVE}, {CHIAVE}, 'Vite sotto scorta', 'VS1', 1, -1, 2, 0, {CHIAVE}, 5, 3, 0);
UPDATE NUMERAZIONE SET NUM = 7 WHERE ID_NUM = {SERIE_ORDINI};
COMMIT""")


def run(p):
    main = p.start_to_main_window()
    prima = p.known_ids()
    p.choose(main, MENU_MAGAZZINO, ORDINI_FORNITORI)
    w = p.wait_window(ORDINI, new_after=prima)
    prima = p.known_ids()
    p.click_control(w, ORDINI, "BtnGeneraOrdini")
    g = p.wait_window(PROPOSTA, new_after=prima)
    p.shot("proposta")
    # The window stands still before the proposal fills its grid: read once it shows its bands.
    p.wait_text(g, BANDE, ("Articolo", "Dettaglio"), "the items grid's bands")
    p.click(g, *CELLA_ORDINA)
    p.key("ctrl+a", "BackSpace")
    p.type("1")
    p.key("Return")
    p.shot("fornitore-scelto")
    prima = p.known_ids()
    p.click(g, *CELLA_GIACENZA)
    d = p.wait_window(DETTAGLIO, new_after=prima)
    p.shot("dettaglio-giacenza")
    zelsys.close_window(p, d)
    p.click_control(g, PROPOSTA, "Bordina")
    p.wait_gone(g)
    p.shot("ordine-generato")
    zelsys.close_window(p, w)
    p.end_program(main)

    ordine = record(p, f"select O.NUMORD, O.ID_NOMEDOC, cast(R.QUAN as integer) Q from ORDF O "
                       f"join ORDFDET R on R.ID_ORD = O.ID_ORD where O.ID_FOR = {CHIAVE} and R.ID_AAA = {CHIAVE}")
    check(ordine == [{"NUMORD": "7", "ID_NOMEDOC": str(ORDINE_FORNITORE), "Q": "5"}],
          f"one order with its number and a line of 5: {ordine}")
    resto = record(p, f"select cast(A.ORD_FOR as integer) ORD_FOR, (select NUM from NUMERAZIONE where ID_NUM = {SERIE_ORDINI}) NUM "
                      f"from AAA A where A.ID_AAA = {CHIAVE}")
    check(resto == [{"ORD_FOR": "5", "NUM": "8"}], f"quantity on order 5, numbering moved on by one: {resto}")
