"""A wholesaler's fixed-column price list on the demo company: the item card's "Importa",
the supplier picked in the shared search of "Fornitore", "Importa formato standard" ->
"Metel senza p.zzo acquisto", the file typed into the open
dialog; "Importa Archivi" updates the item found by its EAN, and the window closes. Once the
program has ended: the item's list price is the file's public price, its purchase price and
its supplier's are as they were, the supplier picked is its preferred one.

The set-up gives the demo company the item with its list price and supplier row, a default
VAT code for items, and the list file in Windows-1252."""
import os

import zelsys
from vendite import scegli_dal_campo, scritto
from zelsys import check

ARTICOLO = 990501
FORM = "Importa articoli"
zelsys.FORMS.update({FORM: ("app/stock/windows/U_FImportaArticoli.zfm", (0, 0))})


def pad(s, n):
    return s.ljust(n)[:n]


def prodotto(ean, codice, descrizione, rivenditore, pubblico):
    """A product line, each field on its columns; the multiplier 1, the date 31/01/2024."""
    return (pad("ABB", 3) + pad(codice, 16) + pad(ean, 13) + pad(descrizione, 43) + "00010" + " " * 16 + " " +
            pad(rivenditore, 11) + pad(pubblico, 11) + "000001" + "EUR" + "PZ " + "  " + "20240131" +
            pad("FAM-SC", 18) + pad("FAM-ST", 18))


def cerca_fornitore(p, win, testo):
    """The shared supplier search dropped down from "Fornitore"."""
    scegli_dal_campo(p, lambda: p.click_control(win, FORM, "cxForn"), testo, "ricerca-fornitore")


def riga_mostrata(p, w):
    """Whether the staging grid's first row holds anything (the window is not skinned: its
    form coordinates are the window's own)."""
    gx, gy, _, _ = zelsys.form_controls(FORM)["Gimp"]
    # Inside the "Descrizione Articolo" cell of the first row, below the titles: white while empty.
    return scritto(p, w, gx + 40, gy + 22, 160, 12)


def prepare(p):
    p.sql(f"""
INSERT INTO FORN (ID_FOR, RAG) VALUES ({ARTICOLO}, 'Grossista elettrico');
INSERT INTO AAA (ID_AAA, N, DES, CODN, ID_M, ID_PADRE, ACQ, D) VALUES ({ARTICOLO}, {ARTICOLO}, 'Interruttore', '8012345678901', 1, -1, 10, 0);
INSERT INTO LISTINI_AAA (ID_LAAA, ID_AAA, ID_LISTINO, LISTINO) VALUES ({ARTICOLO}, {ARTICOLO}, 1, 15);
INSERT INTO AAA_FOR (ID_AAA, ID_FOR, CODF, ACQ) VALUES ({ARTICOLO}, {ARTICOLO}, 'INT-1', 10);
UPDATE AAA_DEFAULT SET ID_IVA = (SELECT FIRST 1 ID_IVA FROM IVA WHERE ARTICOLI = 1 AND COALESCE(D, 0) = 0 ORDER BY N, ID_IVA);
COMMIT""")
    p.listino = os.path.join(p.tmp, "listino.txt")
    testo = (pad("LISTINO METEL", 20) + pad("ABB", 156) + "\r\n" +
             prodotto("8012345678901", "INT-1", "Interruttore bipolare", "00000001200", "00000002000") + "\r\n")
    with open(p.listino, "wb") as f:
        f.write(testo.encode("cp1252"))


def run(p):
    main = p.start_to_main_window()
    card = p.open_toolbar(main, "Articoli", "Articoli")
    prima = p.known_ids()
    p.click_control(card, "Articoli", "Imbuto")
    w = p.wait_window(FORM, new_after=prima)
    p.shot("importa-articoli")
    cerca_fornitore(p, w, "grossista")
    prima = p.known_ids()
    p.click_control(w, FORM, "BarraFormati")
    # The keys go to the menu only once it is up, and to the dialog only once it has the focus.
    menu = p.wait_window("zelvora", new_after=prima)
    p.shot("formati")
    p.key("Down", "Down", "Return")
    p.wait_gone(menu)
    d = p.wait_window("Apri listino Metel")
    p.shot("dialogo")
    p.choose_file(d, p.listino)
    p.wait_for("the list's row in the grid", lambda: riga_mostrata(p, w))
    p.shot("listino-letto")
    prima = p.known_ids()
    p.click_control(w, FORM, "cxImportaArchivi")
    box = p.wait_window("Zelvora", new_after=prima, where=lambda x: x.w < 640)
    p.shot("importati")
    p.wait_focus(box)
    p.key("Return")
    p.wait_gone(box)
    p.wait_gone(w)
    zelsys.close_window(p, card)
    p.end_program(main)

    def valore(sql):
        righe = [r.strip() for r in p.sql(sql).splitlines() if r.strip()]
        return righe[-1] if righe else ""
    listino = valore(f"select cast(LISTINO as numeric(9,2)) from LISTINI_AAA where ID_LAAA = {ARTICOLO}")
    check(listino == "20.00", f"the list price is the file's public price: {listino}")
    acq = valore(f"select cast(ACQ as numeric(9,2)) from AAA where ID_AAA = {ARTICOLO}")
    check(acq == "10.00", f"the purchase price is left as it was: {acq}")
    fornitore = valore(f"select cast(ACQ as numeric(9,2)) from AAA_FOR where ID_AAA = {ARTICOLO}")
    check(fornitore == "10.00", f"the supplier's purchase price is left as it was: {fornitore}")
    preferito = valore(f"select FOR_PRE from AAA where ID_AAA = {ARTICOLO}")
    check(preferito == str(ARTICOLO), f"the supplier picked in the search is the item's preferred one: {preferito}")
