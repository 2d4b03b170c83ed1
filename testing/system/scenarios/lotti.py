"""Batches on the demo company: the item card's stock page "Magazzino", its "Apri lotti
Articolo" lists the item's batch with its 5 pieces; "Porta a zero giacenza", confirmed
with "OK", brings it to 0. Once the program has ended: one manual adjustment "SM" of -5
on the batch, and the item's stock 0.

The set-up gives the demo company an item loaded with 5 pieces of batch "L-26"."""
from vendite import record
import zelsys
from zelsys import check

ARTICOLO = 990201
LOTTO = 990202
LOTTI = "Lotti Articolo"
zelsys.FORMS.update({LOTTI: ("app/stock/windows/U_FLottiArticolo.zfm", (0, 0))})
# The card's page control shows its tabs at their text's width: "Taglie-colori" first,
# "Magazzino" second, whose middle is about this far from the control's left edge.
TAB_MAGAZZINO = 140
# Its tab row is 24 high: its sheets start that far below its top, not TAB_SHEET's.
RIGA_LINGUETTE = 24


def prepare(p):
    p.sql(f"""
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, D) VALUES ({ARTICOLO}, {ARTICOLO}, 'Vite a lotti', 'VL1', 1, -1, 0);
INSERT INTO LOTTO (ID_LOTTO, LOTTO) VALUES ({LOTTO}, 'L-26');
INSERT INTO CARICO (ID_CARICO, NDOC, DATDOC, CS) VALUES ({ARTICOLO}, 26, CURRENT_DATE, 'C');
INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES ({ARTICOLO}, {ARTICOLO}, {LOTTO}, 'C', 5, 2, 1);
COMMIT""")


def run(p):
    main = p.start_to_main_window()
    # The card opens on the last item: the one with the batch.
    card = p.open_toolbar(main, "Articoli", "Articoli")
    x, y, _, _ = zelsys.form_controls("Articoli")["Pagine"]
    p.click(card, x + TAB_MAGAZZINO, y + 12)
    p.shot("pagina-magazzino")
    prima = p.known_ids()
    bx, by, bw, bh = zelsys.form_controls("Articoli")["BtnApriLotti"]
    p.click(card, bx + bw // 2, by - zelsys.TAB_SHEET[1] + RIGA_LINGUETTE + bh // 2)
    lotti = p.wait_window(LOTTI, new_after=prima)
    p.shot("lotti-articolo")
    prima = p.known_ids()
    p.click_control(lotti, LOTTI, "BtnAzzera")
    domanda = p.wait_window("Attenzione !", new_after=prima)
    p.shot("azzerare")
    p.answer_box(domanda, "OK")
    p.shot("lotto-a-zero")
    zelsys.close_window(p, lotti)
    zelsys.close_window(p, card)
    p.end_program(main)

    righe = record(p, f"select trim(R.CS) CS, cast(R.QUAN as integer) Q, cast(H.NOTE as varchar(30)) NOTE from CARICO_DET R "
                      f"join CARICO H on H.ID_CARICO = R.ID_CARICO where R.ID_LOTTO = {LOTTO} and "
                      f"R.ID_CARICO <> {ARTICOLO}")
    check(righe == [{"CS": "SM", "Q": "-5", "NOTE": "Retifica manuale"}], f"one adjustment of -5: {righe}")
    giacenza = record(p, f"select cast(GIACENZA as integer) G from AAA where ID_AAA = {ARTICOLO}")
    check(giacenza == [{"G": "0"}], f"the item's stock: {giacenza}")
