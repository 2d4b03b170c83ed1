"""Reorder data on the demo company: the item card's stock page "Magazzino" takes the
reorder quantity 25, the minimum stock 10 with its alarm ticked and 7 days of delivery,
typed in their fields; "Salva". Once the program has ended: the item holds them, and its
stock is still the 2 pieces its receipt loaded.

The set-up gives the demo company an item of a supplier loaded with 2 pieces."""
from vendite import record
import zelsys
from zelsys import check

ARTICOLO = 990301
FORNITORE = 990302
# The card's page control shows its tabs at their text's width: "Magazzino" is the second,
# its middle about this far from the control's left edge, and its tab row is 24 high, so
# its sheet starts that far below the control's top (not TAB_SHEET's).
TAB_MAGAZZINO = 140
RIGA_LINGUETTE = 24


def prepare(p):
    p.sql(f"""
INSERT INTO FORN (ID_FOR, RAG, D) VALUES ({FORNITORE}, 'Viterie Srl', 0);
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, FOR_PRE, ACQ, D)
  VALUES ({ARTICOLO}, {ARTICOLO}, 'Vite da riordinare', 'VR1', 1, -1, {FORNITORE}, 2, 0);
INSERT INTO CARICO (ID_CARICO, NDOC, DATDOC, CS, ID_FOR) VALUES ({ARTICOLO}, 31, CURRENT_DATE, 'C', {FORNITORE});
INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES ({ARTICOLO}, {ARTICOLO}, 'C', 2, 2, 1);
COMMIT""")


def sulla_pagina(nome):
    """The middle of a control of the stock page, in the card's client area."""
    x, y, w, h = zelsys.form_controls("Articoli")[nome]
    return x + w // 2, y - zelsys.TAB_SHEET[1] + RIGA_LINGUETTE + h // 2


def run(p):
    main = p.start_to_main_window()
    # The card opens on the last item: the one to reorder.
    card = p.open_toolbar(main, "Articoli", "Articoli")
    x, y, _, _ = zelsys.form_controls("Articoli")["Pagine"]
    p.click(card, x + TAB_MAGAZZINO, y + 12)
    p.shot("pagina-magazzino")
    for nome, testo in (("RIORD", "25"), ("SCORTA", "10"), ("EVAS", "7")):
        p.click(card, *sulla_pagina(nome))
        p.key("ctrl+a", "BackSpace")
        p.type(testo)
    sx, sy, _, sh = zelsys.form_controls("Articoli")["SOTTSC"]
    # The box at the check box's left.
    p.click(card, sx + 7, sy - zelsys.TAB_SHEET[1] + RIGA_LINGUETTE + sh // 2)
    p.shot("scorte-scritte")
    p.click_control(card, "Articoli", "BtnSalva")
    p.shot("articolo-salvato")
    zelsys.close_window(p, card)
    p.end_program(main)

    riga = record(p, f"select cast(RIORD as integer) RIORD, cast(SCORTA as integer) SCORTA, SOTTSC, EVAS, "
                     f"cast(GIACENZA as integer) G from AAA where ID_AAA = {ARTICOLO}")
    check(riga == [{"RIORD": "25", "SCORTA": "10", "SOTTSC": "1", "EVAS": "7", "G": "2"}],
          f"the reorder data typed, the stock as loaded: {riga}")
