"""The item table from the item card on the demo company: the card's "Tabella" (hint "Vista
tabellare") opens "Tabella articoli"; with "Rimani aperto dopo la ricerca" cleared, the first
row's "<<<" shows its item on the card and closes the table. Once the program has ended: the
cleared box is kept in the installation's Zelvora.ini."""
import zelsys
from zelsys import check

FORM = "Tabella articoli"
zelsys.FORMS.update({FORM: ("app/stock/windows/U_FGrigliaArticoli.zfm", (0, 0))})
# The grid (8, 36): the indicator, then the 36 wide "Trova" column; a title row, then the first row.
TROVA = (8 + 12 + 18, 36 + 28)


def prepare(p):
    p.sql("""
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, ACQ, D) VALUES (990401, 990401, 'Vite tabella', 'VT1', 1, -1, 3, 0);
COMMIT""")


def run(p):
    main = p.start_to_main_window()
    card = p.open_toolbar(main, "Articoli", "Articoli")
    prima = p.known_ids()
    p.click_control(card, "Articoli", "Tabella")
    w = p.wait_window(FORM, new_after=prima)
    p.shot("tabella-articoli")
    p.click_control(w, FORM, "cbRimaniAperto")
    p.shot("rimani-aperto-tolto")
    p.click(w, *TROVA)
    p.wait_gone(w)
    p.shot("scheda")
    zelsys.close_window(p, card)
    p.end_program(main)

    valore = p.ini_value("FGrigliaArticoli", "griArticoli")
    check(valore == "0", f"the cleared stay-open box kept in Zelvora.ini: {valore}")
