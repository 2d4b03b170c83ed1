"""Rows copied between two invoices in the sales document editor (Vendite -> Documenti
accompagnatori) on the demo company: an invoice with a free row is saved, "Copia" puts
it on the clipboard (the program says "Documento copiato in memoria"); a new invoice for
the same customer, "Incolla", the question "Incollare righe documento di vendita?"
answered "OK", the copied row shows in the new invoice, which is saved. Once the program
has ended both invoices are read from the company database with the same row.

The set-up is the one of the invoice scenario (document name, causal, customer, item)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fattura as f  # noqa: E402

import vendite  # noqa: E402
from vendite import clic, record as righe, salva, scegli_nella_ricerca  # noqa: E402
import zelsys  # noqa: E402
from zelsys import check, expect  # noqa: E402

COPIA = vendite.in_pagina(220 + 40, 324 + 12)
INCOLLA = vendite.in_pagina(304 + 40, 324 + 12)
# The paste question's "OK", in its form's coordinates; the form's size.
OK_DOMANDA = (188 + 50, 98 + 15)
DOMANDA = (360, 170)


def prepare(p):
    f.prepare(p)


def nuova_fattura(p, w):
    """"Nuovo" (its head says "Nuovo documento" once it is ready), the name picked (its
    series proposes the number), then the customer."""
    o = (0, 0) if w.w == vendite.EDITOR_LARGO - 16 else (zelsys.CLIENT_X, zelsys.CLIENT_Y)
    x, y, larghezza, altezza = vendite.STATO
    clic(p, w, vendite.NUOVO)
    p.wait_for("the new document", lambda: vendite.scritto(p, w, o[0] + x, o[1] + y, larghezza, altezza))
    vendite.scegli_nome_documento(p, w, p.nome_documento)
    scegli_nella_ricerca(p, w, vendite.CLIENTE_CAMPO, "Bianchi", "cliente")


def run(p):
    main = p.start_to_main_window(warnings_after_main=0)

    def apri():
        p.choose(main, zelsys.MENU_TITLES.index("Vendite"), 0)
    w = expect(p, apri, "documenti-accompagnatori", boxes=0, window="Documenti accompagnatori")
    nuova_fattura(p, w)
    vendite.riga_libera(p, w, "Montaggio", "2", "35,00", p.nome_iva)
    salva(p, w)
    # The copy's only confirmation is the clipboard's notice.
    expect(p, lambda: clic(p, w, COPIA), "copiato", boxes=1)

    nuova_fattura(p, w)
    domanda = expect(p, lambda: clic(p, w, INCOLLA), "domanda-incolla", boxes=0, window="Incolla documento")
    # Shown without the program's frame when its window is no larger than the form.
    senza_cornice = domanda.w <= DOMANDA[0] and domanda.h <= DOMANDA[1]
    o = (0, 0) if senza_cornice else (zelsys.CLIENT_X, zelsys.CLIENT_Y)
    p.click(domanda, o[0] + OK_DOMANDA[0], o[1] + OK_DOMANDA[1])
    p.wait_gone(domanda)
    p.shot("righe-incollate")
    salva(p, w)
    p.end_program(main)

    fatture = righe(p, "select D.NUMDOC, D.TOTIMPONIBILE from DOCMAST D order by D.NUMDOC")
    check([(r["NUMDOC"], r["TOTIMPONIBILE"]) for r in fatture] == [("1", "70.00"), ("2", "70.00")],
          f"two invoices with the same amount: {fatture}")
    dettaglio = righe(p, "select D.NUMDOC, R.ORD, R.MEMO, R.QUANTITA, R.IMPONIBILE from DOCDET R "
                           "join DOCMAST D on D.ID_DOC = R.ID_DOC order by D.NUMDOC, R.ORD")
    check([(r["NUMDOC"], r["MEMO"], r["QUANTITA"], r["IMPONIBILE"]) for r in dettaglio] ==
          [("1", "Montaggio", "2.0000", "70.00"), ("2", "Montaggio", "2.0000", "70.00")],
          f"the row copied into the second invoice: {dettaglio}")
