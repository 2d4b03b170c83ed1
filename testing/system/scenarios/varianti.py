"""Variants on the demo company: the item card's "Genera varianti" on a parent item, both
sizes of its family and both colours included, the matrix built and every cell ticked,
"Genera articoli"; then a goods receipt of the parent: the colour x size picker opens in
load mode, red S takes 3 and red M 2, "Ok", the receipt saved. Once the program has
ended: four children with the parent's price, the parent a parent (ID_PADRE 0), two
receipt rows on the children and their stock moved by 3 and 2.

The set-up leaves the demo company one size family (S, M), two colours and a parent item
priced 15 on list 1."""
from vendite import record, scegli_dal_campo
import zelsys
from zelsys import check

PADRE = 990101
GENERATORE = "Taglie & Colori -> Maglia"
CARICO = "Carico / Scarico Merci"
zelsys.FORMS.update({
    GENERATORE: ("app/stock/windows/U_FTaglieColori.zfm", (0, 0)),
    CARICO: ("app/stock/windows/U_FCaricoMerci.zfm", (0, 0)),
    "Picker": ("app/stock/windows/U_FPopColori.zfm", (0, 0)),
})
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
INSERT INTO COLORI (ID_COLORI, COLORE) VALUES (2, 'Blu');
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, ID_TIPO_TAGLIA, ACQ, D)
  VALUES ({PADRE}, {PADRE}, 'Maglia', 'MAGLIA', 1, -1, 1, 6, 0);
INSERT INTO LISTINI_AAA (ID_LAAA, ID_AAA, ID_LISTINO, LISTINO) VALUES ({PADRE}, {PADRE}, 1, 15);
INSERT INTO FORN (ID_FOR, RAG, D) VALUES (990107, 'Tessuti Srl', 0);
COMMIT""")


def cerca(p, win, campo, testo):
    """A shared search dropped down from a field of the goods receipt."""
    scegli_dal_campo(p, lambda: p.click_control(win, CARICO, campo), testo, "ricerca-" + campo)


def run(p):
    main = p.start_to_main_window()

    # The card opens on the last item: the parent.
    card = p.open_toolbar(main, "Articoli", "Articoli")
    prima = p.known_ids()
    p.click_control(card, "Articoli", "BtnGeneraVarianti")
    g = p.wait_window(GENERATORE, new_after=prima)
    p.shot("generatore")
    p.click_control(g, GENERATORE, "cxGtagliaIncludi")
    p.click_control(g, GENERATORE, "cxGcoloriIncludi")
    p.click_control(g, GENERATORE, "cxMatrice")
    p.click_control(g, GENERATORE, "cxTutto")
    p.shot("matrice")
    p.click_control(g, GENERATORE, "cxArticoli")
    p.wait_gone(g)
    p.shot("scheda-con-varianti")
    zelsys.close_window(p, card)

    c = p.open_toolbar(main, "CaricoMerci", CARICO)
    p.click_control(c, CARICO, "BtnNuovo")
    # The supplier and the parent picked in their searches (F4).
    cerca(p, c, "ID_FOR", "Tessuti")
    p.fill_control(c, CARICO, "NDOC", "41")
    cerca(p, c, "Articolo", "MAGLIA")
    p.fill_control(c, CARICO, "Quantita", "1")
    prima = p.known_ids()
    p.click_control(c, CARICO, "BtnAggiungi")
    picker = p.wait_window(GENERATORE, new_after=prima)
    p.shot("picker")
    for (riga, taglia, q) in ((0, 0, "3"), (0, 1, "2")):
        p.click(picker, *cella(riga, taglia))
        p.key("ctrl+a", "BackSpace")
        p.type(q)
        p.key("Return")
    p.shot("quantita")
    p.click_control(picker, "Picker", "cxBOK")
    p.wait_gone(picker)
    p.shot("righe-figli")
    p.click_control(c, CARICO, "BtnSalva")
    p.shot("carico-salvato")
    zelsys.close_window(p, c)
    p.end_program(main)

    figli = record(p, f"select count(*) N from AAA A where A.ID_PADRE = {PADRE} and A.DES = 'Maglia' and "
                      f"(select cast(LISTINO as integer) from LISTINI_AAA L where L.ID_AAA = A.ID_AAA) = 15")
    check(figli == [{"N": "4"}], f"four children with the parent's price: {figli}")
    padre = record(p, f"select ID_PADRE from AAA where ID_AAA = {PADRE}")
    check(padre == [{"ID_PADRE": "0"}], f"the item is a parent: {padre}")
    righe = record(p, f"select T.TAGLIA, C.COLORE, cast(R.QUAN as integer) Q, cast(A.GIACENZA as integer) G "
                      f"from CARICO_DET R join AAA A on A.ID_AAA = R.ID_AAA join TAGLIE T on T.ID_TAGLIA = A.ID_TAGLIA "
                      f"join COLORI C on C.ID_COLORI = A.ID_COLORI where A.ID_PADRE = {PADRE} order by R.ID_CARICO_DET")
    check(righe == [{"TAGLIA": "S", "COLORE": "Rosso", "Q": "3", "G": "3"},
                    {"TAGLIA": "M", "COLORE": "Rosso", "Q": "2", "G": "2"}],
          f"two receipt rows on the children, their stock moved: {righe}")
