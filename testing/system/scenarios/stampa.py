"""Printing an invoice: the demo company's invoice (saved through the program's own
document model before the program starts, on a fiscal year holding today) is found with
the editor's "Cerca", shown with "Anteprima", then "Stampa" opens the preview ready to
print: sent to the PDF queue of a private CUPS scheduler, the message says where it
went, and the printed PDF read back shows the rows' descriptions, the VAT summary and
the totals that the database holds."""
import os
import subprocess

import vendite
import zelsys
from zelsys import check


def prepare(p):
    # The invoice, saved through the program's document model before the program starts.
    db = os.path.join(p.demo, "Az1", "Dati", "Zelvora.fdb")
    r = subprocess.run([os.path.join(zelsys.BUILD, "testing/system/zel_system_fattura"), db],
                       capture_output=True, text=True, timeout=zelsys.LIMIT)
    check(r.returncode == 0, f"the invoice is saved: {r.stderr}")
    p.id_doc, p.numero = r.stdout.split()
    # A private CUPS scheduler with a PDF queue, the default one the program will see.
    p.coda = vendite.CodaPdf()


def run(p):
    try:
        stampa(p, p.id_doc, p.numero)
    finally:
        p.coda.ferma()


def stampa(p, id_doc, numero):
    main = p.start_to_main_window(warnings_after_main=0)
    editor = vendite.apri_editor(p, main)
    ricerca = vendite.finestra(p, lambda: vendite.clic(p, editor, vendite.CERCA), "Ricerca documenti di vendita",
                               "ricerca")
    vendite.clic(p, ricerca, vendite.RICERCA_PRIMA_RIGA_VAI, vendite.RICERCA_LARGA)
    p.shot("fattura-aperta")
    # It may stay open after the search ("Rimani aperto dopo la ricerca", the user's choice).
    if p.shown(ricerca):
        zelsys.close_window(p, ricerca)

    oggi = subprocess.run(["date", "+%d/%m/%Y"], capture_output=True, text=True).stdout.strip()
    titolo = f"Fattura n. {numero} del {oggi}"
    # Two copies: the message says which queue took how many copies.
    testo = vendite.anteprima_e_stampa(p, editor, titolo, 2)
    zelsys.close_window(p, editor)
    p.end_program(main)
    vendite.verifica_stampa(p, testo, id_doc, titolo, 2)
