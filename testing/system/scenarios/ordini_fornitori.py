"""A supplier order from the Magazzino menu on the demo company: "Ordini fornitori"
opens its window on a new order (no order yet) with the seeded document name; the
seeded supplier typed by number, a line of 5 of the seeded item added by its code,
"Salva". Once the program has ended: the order holds the number its document name's
numbering gave, the item's quantity on order is 5 and the numbering moved on by one.

The set-up gives the demo company a supplier, an item and a document name for
supplier orders with its own numbering at 7, chosen as the company's default."""
from vendite import RIGA_RICERCA, record, scritto
import zelsys
from zelsys import check

CHIAVE = 990001
ORDINI = "Ordini Fornitori"
zelsys.FORMS.update({ORDINI: ("app/stock/windows/U_FOrdiniFornitori.zfm", (0, 0))})
MENU_MAGAZZINO, ORDINI_FORNITORI = 3, 4


def prepare(p):
    p.sql(f"""
INSERT INTO FORN (ID_FOR, RAG) VALUES ({CHIAVE}, 'Fornitore degli ordini');
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, ACQ, D) VALUES ({CHIAVE}, {CHIAVE}, 'Vite ordinata', 'VO1', 1, -1, 2, 0);
INSERT INTO NUMERAZIONE (ID_NUM, NUM, NOME) VALUES ({CHIAVE}, 7, 'Ordini prova');
INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, ID_NUM) VALUES ({CHIAVE}, 'Ordine prova', 8, {CHIAVE});
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (42, '{CHIAVE}') MATCHING (ID);
COMMIT""")


def cerca(p, win, campo, testo, nome):
    """A shared search dropped down from its field (F4): the text typed, the first result
    waited for on screen, then Down and Enter take it."""
    prima = p.known_ids()
    p.click_control(win, ORDINI, campo)
    p.key("F4")
    tendina = p.wait_window("zelvora", new_after=prima)
    p.type(testo)
    p.wait_for(f"the results for {testo}", lambda: scritto(p, tendina, 8, RIGA_RICERCA, 150, 10))
    p.shot("ricerca-" + nome)
    p.key("Down", "Return")
    p.wait_gone(tendina)


def run(p):
    main = p.start_to_main_window()
    prima = p.known_ids()
    p.choose(main, MENU_MAGAZZINO, ORDINI_FORNITORI)
    w = p.wait_window(ORDINI, new_after=prima)
    p.shot("ordini-fornitori")
    # Lower case searches the names.
    cerca(p, w, "ID_FOR", "fornitore degli", "fornitore")
    cerca(p, w, "Articolo", "vite ordinata", "articolo")
    p.fill_control(w, ORDINI, "Quantita", "5")
    p.click_control(w, ORDINI, "BtnAggiungi")
    p.shot("riga-aggiunta")
    p.click_control(w, ORDINI, "BtnSalva")
    p.shot("ordine-salvato")
    zelsys.close_window(p, w)
    p.end_program(main)

    ordine = record(p, f"select O.NUMORD, O.ID_FOR, O.ID_NOMEDOC, cast(R.QUAN as integer) Q from ORDF O "
                       f"join ORDFDET R on R.ID_ORD = O.ID_ORD where R.ID_AAA = {CHIAVE}")
    check(ordine == [{"NUMORD": "7", "ID_FOR": str(CHIAVE), "ID_NOMEDOC": str(CHIAVE), "Q": "5"}],
          f"the order with its number and its line of 5: {ordine}")
    resto = record(p, f"select cast(A.ORD_FOR as integer) ORD_FOR, (select NUM from NUMERAZIONE where ID_NUM = {CHIAVE}) NUM "
                      f"from AAA A where A.ID_AAA = {CHIAVE}")
    check(resto == [{"ORD_FOR": "5", "NUM": "8"}], f"quantity on order 5, numbering moved on by one: {resto}")
