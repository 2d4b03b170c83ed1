"""The bulk price update from the item card on the demo company: the card's "Listini" button
(hint "Aggiorna listini") opens "Aggiornamento listini"; the only list's row takes "P.zzo Acq."
as its source and 30 as its markup, "Applica" asks and fills the list. Once the program has
ended: the item's price in that list is its purchase price 10 raised by 30 %, 13; the
item without a row in the list got none."""
from vendite import record
import zelsys
from zelsys import check

ARTICOLO = 990301
SENZA = 990302
# The template's only list, "Listino base".
LISTINO = 1
FORM = "Aggiornamento listini"
zelsys.FORMS.update({FORM: ("app/stock/windows/U_FAggiornaListini.zfm", (0, 0))})
# The grid (8, 68): the indicator, "Aggiorna Listino" 200 and "A " 160 wide, then the
# percentage; a title row, then the first row.
PERCENTUALE = (8 + 12 + 360 + 50, 68 + 28)


def prepare(p):
    p.sql(f"""
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, ACQ, D) VALUES ({ARTICOLO}, {ARTICOLO}, 'Vite fiera', 'VF1', 1, -1, 10, 0);
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, ACQ, D) VALUES ({SENZA}, {SENZA}, 'Vite senza', 'VF2', 1, -1, 4, 0);
INSERT INTO LISTINI_AAA (ID_AAA, ID_LISTINO, LISTINO) VALUES ({ARTICOLO}, {LISTINO}, 0);
COMMIT""")


def run(p):
    main = p.start_to_main_window()
    card = p.open_toolbar(main, "Articoli", "Articoli")
    prima = p.known_ids()
    p.click_control(card, "Articoli", "Provvigioni")
    w = p.wait_window(FORM, new_after=prima)
    p.shot("aggiornamento-listini")
    # The first row's source, picked by its initial: "P.zzo Acq.".
    p.click_control(w, FORM, "Sorgente")
    p.type("P")
    p.key("Return")
    p.shot("sorgente")
    p.click(w, *PERCENTUALE)
    p.type("30")
    p.key("Return")
    p.shot("percentuale")
    boxes = zelsys.box_ids(p)
    p.click_control(w, FORM, "BtnApplica")

    def domanda():
        for b in p.windows():
            if b.title == "Attenzione !" and b.id not in boxes:
                return b
        return None
    b = p.wait_for("the question before the update", domanda)
    p.shot("domanda")
    p.answer_box(b, "OK")
    p.shot("fatto")
    p.key("Escape")
    p.wait_gone(w)
    zelsys.close_window(p, card)
    p.end_program(main)

    prezzi = record(p, f"select ID_AAA, cast(LISTINO as numeric(15,2)) P from LISTINI_AAA where ID_LISTINO = {LISTINO}")
    check(prezzi == [{"ID_AAA": str(ARTICOLO), "P": "13.00"}], f"the list filled from the purchase price +30 %: {prezzi}")
