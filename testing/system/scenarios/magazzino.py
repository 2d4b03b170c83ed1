"""Stock checks from the menus on the demo company: "Riepilogo movimenti" (Magazzino)
lists the movement rows and takes a document number; the item card's tools list opens
"Controllo magazzino", whose stock page lists the item whose recorded stock differs from
its movements, and "Correggi giacenza", confirmed with "OK", sets it right. Once the
program has ended: the item's stock and its warehouse rows equal its movement.

The set-up gives the demo company an item loaded with 5 pieces by receipt 12A and a
recorded stock of 99."""
from vendite import record
import zelsys
from zelsys import check

ARTICOLO = 990001
RIEPILOGO = "Riepilogo movimenti"
CONTROLLO = "Controllo magazzino"
zelsys.FORMS.update({
    RIEPILOGO: ("app/stock/windows/U_FRiepilogoCarico.zfm", (0, 0)),
    CONTROLLO: ("app/stock/windows/U_FControlloMagazzino.zfm", (0, 0)),
})
# The stock check's pages show no tabs: a page's client area starts this far inside its page control.
PAGINA = (4, 24)
# The Magazzino menu and its command "Riepilogo movimenti".
MENU_MAGAZZINO, RIEPILOGO_CARICO = 3, 6


def prepare(p):
    p.sql(f"""
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, D) VALUES ({ARTICOLO}, {ARTICOLO}, 'Vite di controllo', 'VC1', 1, -1, 0);
INSERT INTO CARICO (ID_CARICO, NDOC, NDOCALFA, DATDOC, CS) VALUES ({ARTICOLO}, 12, 'A', CURRENT_DATE, 'C');
INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES ({ARTICOLO}, {ARTICOLO}, 'C', 5, 2, 1);
UPDATE AAA SET GIACENZA = 99 WHERE ID_AAA = {ARTICOLO};
COMMIT""")


def clic_pagina(p, win, nome):
    """A control on one of the stock check's pages, found in its form file."""
    x, y = zelsys.control_center(CONTROLLO, nome)
    p.click(win, x - zelsys.TAB_SHEET[0] + PAGINA[0], y - zelsys.TAB_SHEET[1] + PAGINA[1])


def nuova(p, prima):
    """The one window that came after `prima`."""
    def trovata():
        for w in p.windows():
            if w.id not in prima:
                return w
        return None
    return p.wait_for("a new window", trovata)


def run(p):
    main = p.start_to_main_window()

    prima = p.known_ids()
    p.choose(main, MENU_MAGAZZINO, RIEPILOGO_CARICO)
    r = p.wait_window(RIEPILOGO, new_after=prima)
    p.shot("riepilogo-movimenti")
    p.fill_control(r, RIEPILOGO, "NDOC", "12A")
    p.shot("riepilogo-12A")
    zelsys.close_window(p, r)

    card = p.open_toolbar(main, "Articoli", "Articoli")
    prima = p.known_ids()
    # The tools list opens on its first entry, "Controllo Magazzino".
    p.click_control(card, "Articoli", "BtnUtility")
    c = p.wait_window(CONTROLLO, new_after=prima)
    p.click_control(c, CONTROLLO, "BGiacenza")
    p.shot("controllo-giacenza")
    prima = p.known_ids()
    clic_pagina(p, c, "BtnCorreggi")
    domanda = p.wait_window("Attenzione !", new_after=prima)
    p.shot("correggi-giacenza")
    prima = p.known_ids() | {domanda.id}
    p.answer_box(domanda, "OK")
    fatto = nuova(p, prima)
    p.shot("giacenze-sistemate")
    p.answer_box(fatto)
    p.shot("controllo-dopo")
    zelsys.close_window(p, c)
    zelsys.close_window(p, card)
    p.end_program(main)

    riga = record(p, f"select cast(GIACENZA as integer) G, (select cast(sum(GIACENZA) as integer) from GIACENZA "
                     f"where ID_AAA = {ARTICOLO}) M from AAA where ID_AAA = {ARTICOLO}")
    check(riga == [{"G": "5", "M": "5"}], f"the item's stock and its warehouse rows from its movement: {riga}")
