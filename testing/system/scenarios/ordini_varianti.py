"""A supplier order of a parent item on the demo company: "Ordini fornitori" from the
Magazzino menu, the seeded supplier and the parent picked in their searches, "Aggiungi";
the colour x size picker opens in load mode, red S takes 4 and red M 1, "Ok", the order
saved. Once the program has ended: the order's lines are the two children with 4 and 1
(the parent's line replaced), and their quantities on order moved by as much.

The set-up gives the demo company (on the template's default supplier order name) a
supplier, one size family (S, M), a colour and a parent item with its two children."""
from vendite import record, scegli_dal_campo
import zelsys
from zelsys import check

CHIAVE = 990201
ORDINI = "Ordini Fornitori"
PICKER = "Taglie & Colori -> Felpa"
zelsys.FORMS.update({
    ORDINI: ("app/stock/windows/U_FOrdiniFornitori.zfm", (0, 0)),
    PICKER: ("app/stock/windows/U_FPopColori.zfm", (0, 0)),
})
MENU_MAGAZZINO, ORDINI_FORNITORI = 3, 4


# The picker's grid (8, 28): "Colori" 100 wide, then 60 per size; a band row (the fixed
# band over "Colori", "Taglie" over the sizes) above the title row, 18-pixel rows.
def cella(riga, taglia):
    return (8 + 100 + 60 * taglia + 30, 28 + 28 + 20 + 18 * riga)


def prepare(p):
    p.sql(f"""
DELETE FROM TAGLIE;
DELETE FROM TIPO_TAGLIA;
DELETE FROM COLORI;
DELETE FROM ALTRO;
INSERT INTO TIPO_TAGLIA (ID_TIPO_TAGLIA, TIPO_TAGLIA) VALUES (1, 'Adulto');
INSERT INTO TAGLIE (ID_TAGLIA, TAGLIA, ID_TIPO_TAGLIA, ORD) VALUES (1, 'S', 1, 1);
INSERT INTO TAGLIE (ID_TAGLIA, TAGLIA, ID_TIPO_TAGLIA, ORD) VALUES (2, 'M', 1, 2);
INSERT INTO COLORI (ID_COLORI, COLORE) VALUES (1, 'Rosso');
INSERT INTO FORN (ID_FOR, RAG, D) VALUES ({CHIAVE}, 'Fornitore delle felpe', 0);
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, ID_TIPO_TAGLIA, ACQ, D)
  VALUES ({CHIAVE}, {CHIAVE}, 'Felpa', 'FELPA', 1, 0, 1, 6, 0);
INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ID_TAGLIA, ID_COLORI, ID_ALTRO, ACQ, D)
  VALUES ({CHIAVE + 1}, {CHIAVE + 1}, 'Felpa', 1, {CHIAVE}, 1, 1, 0, 6, 0);
INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ID_TAGLIA, ID_COLORI, ID_ALTRO, ACQ, D)
  VALUES ({CHIAVE + 2}, {CHIAVE + 2}, 'Felpa', 1, {CHIAVE}, 2, 1, 0, 6, 0);
COMMIT""")


def cerca(p, win, campo, testo):
    """A shared search dropped down from a field of the supplier order."""
    scegli_dal_campo(p, lambda: p.click_control(win, ORDINI, campo), testo, "ricerca-" + campo)


def run(p):
    main = p.start_to_main_window()
    prima = p.known_ids()
    p.choose(main, MENU_MAGAZZINO, ORDINI_FORNITORI)
    w = p.wait_window(ORDINI, new_after=prima)
    p.shot("ordini-fornitori")
    cerca(p, w, "ID_FOR", "fornitore delle")
    # Upper case searches the codes: the parent, not its children.
    cerca(p, w, "Articolo", "FELPA")
    p.fill_control(w, ORDINI, "Quantita", "1")
    prima = p.known_ids()
    p.click_control(w, ORDINI, "BtnAggiungi")
    picker = p.wait_window(PICKER, new_after=prima)
    p.shot("picker")
    for (riga, taglia, q) in ((0, 0, "4"), (0, 1, "1")):
        p.click(picker, *cella(riga, taglia))
        p.key("ctrl+a", "BackSpace")
        p.type(q)
        p.key("Return")
    p.shot("quantita")
    p.click_control(picker, PICKER, "cxBOK")
    p.wait_gone(picker)
    p.shot("righe-figli")
    p.click_control(w, ORDINI, "BtnSalva")
    p.shot("ordine-salvato")
    zelsys.close_window(p, w)
    p.end_program(main)

    righe = record(p, f"select T.TAGLIA, cast(R.QUAN as integer) Q, cast(A.ORD_FOR as integer) O from ORDFDET R "
                      f"join AAA A on A.ID_AAA = R.ID_AAA join TAGLIE T on T.ID_TAGLIA = A.ID_TAGLIA "
                      f"where A.ID_PADRE = {CHIAVE} order by R.ID_ORDFDET")
    check(righe == [{"TAGLIA": "S", "Q": "4", "O": "4"}, {"TAGLIA": "M", "Q": "1", "O": "1"}],
          f"the children's lines and their quantities on order: {righe}")
    padre = record(p, f"select count(*) N from ORDFDET where ID_AAA = {CHIAVE}")
    check(padre == [{"N": "0"}], f"no line of the parent: {padre}")
