"""A deferred invoice deleted from its editor (Vendite -> Fatture differite) on the demo
company: the two delivery notes of one customer are invoiced for good ("Definitiva"),
the editor shows "Fattura 1 di 1"; its navigator's "Cancella", the question answered
"OK", leaves "Fattura 0 di 0". Once the program has ended: no deferred invoice and no
journal entry for it, both notes free to be invoiced again with their rows, which no
longer point at it, and the series back at its first number.

The set-up is the one of the deferred-invoicing scenario."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fatture_differite as fd  # noqa: E402

from vendite import record as righe  # noqa: E402
import zelsys  # noqa: E402
from zelsys import check, expect  # noqa: E402

# The editor's navigator (32 pixels a button, in a window shown without the program's
# frame): first, preview, print, drawer, then "Cancella".
CANCELLA = (32 * 4 + 16, zelsys.NAVIGATOR_Y)

prepare = fd.prepare


def contatore(p, editor, atteso):
    """The counter read until it shows `atteso` (the OCR may drop a last lone digit after
    "di": what it keeps must then start the text)."""
    testo = []

    def letto():
        testo[:] = [fd.leggi(p, editor, *fd.CONTATORE)]
        return testo[0] == atteso or (len(testo[0]) >= len(atteso) - 1 and atteso.startswith(testo[0]))
    try:
        p.wait_for(f"the editor's counter {atteso}", letto)
    finally:
        p.shot(f"contatore-{atteso}")


def run(p):
    main = p.start_to_main_window(warnings_after_main=0)
    w = expect(p, lambda: p.choose(main, zelsys.MENU_TITLES.index("Vendite"), 1), "finestra", boxes=0,
               window="Fatture differite")
    fd.clic(p, w, fd.PRIMA_RIGA)
    fd.clic(p, w, fd.DEFINITIVA)
    p.shot("definitiva")
    before = p.known_ids() | {w.id}
    fd.clic(p, w, fd.OK)
    editor = p.wait_window("Fatture differite", new_after=before)
    contatore(p, editor, "Fattura1di1")

    boxes = zelsys.box_ids(p)
    p.click(editor, *CANCELLA)
    box = p.wait_window("Attenzione !", new_after=boxes)
    p.shot("domanda")
    p.answer_box(box, "OK")
    contatore(p, editor, "Fattura0di0")
    zelsys.close_window(p, editor)
    p.wait_gone(w)
    p.end_program(main)

    f = righe(p, "select ID_DOC from DOCMAST where ID_TIPODOC = 10")
    check(f == [], f"no deferred invoice left: {f}")
    voce = righe(p, "select ID_PN, ID_DOC from PN P where P.ID_DOC > 0 and not exists "
                    "(select 1 from DOCMAST D where D.ID_DOC = P.ID_DOC)")
    check(voce == [], f"its journal entry gone with it: {voce}")
    note = righe(p, "select ID_DOC, FLAG from DOCMAST where ID_TIPODOC = 0 order by ID_DOC")
    check([n["FLAG"] for n in note] == ["0", "0"], f"both notes to invoice again: {note}")
    r = righe(p, "select ID_DOCDET, ID_DOC, ID_FATT from DOCDET where ID_DOCDET in (9900010, 9900020) order by ID_DOCDET")
    check([(x["ID_DOC"], x["ID_FATT"]) for x in r] == [("990001", "<null>"), ("990002", "<null>")],
          f"the notes keep their rows, no longer invoiced: {r}")
    serie = righe(p, f"select NUM from NUMERAZIONE where ID_NUM = {fd.SERIE_FATTURE}")
    check(serie[0]["NUM"] == "1", f"the series back at its first number: {serie}")
