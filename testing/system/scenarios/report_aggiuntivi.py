"""A document name's additional report, set on the sales document editor's page "Report"
(Vendite -> Documenti accompagnatori) on the demo company: an invoice typed and saved,
then on the page "Report" a template of the invoices' folder chosen, added to the name's
additional reports and marked "Stampa con il documento"; the page's "Stampa" prints the
invoice and then that report to a private CUPS PDF queue. Both printed PDFs are read
back; once the program has ended, the name's additional report is read from the company
database.

The set-up is the 'fattura' scenario's, with a small template "Etichetta.zrp" in the
company's folder of invoice templates."""
import datetime
import importlib.util
import os
import subprocess
import time

import vendite
from vendite import clic, in_pagina, record as righe, salva, scegli_nella_ricerca
import zelsys
from zelsys import check, expect

_spec = importlib.util.spec_from_file_location("fattura", os.path.join(os.path.dirname(__file__), "fattura.py"))
fattura = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(fattura)

PAGINA_REPORT = (538 + 40, 130 + 12)
STAMPA_PAGINA = in_pagina(490 + 40, 6 + 12)
STAMPA_CON_DOCUMENTO = in_pagina(406 + 8, 86 + 10)
REPORT_SCELTO = in_pagina(100 + 150, 226 + 10)
AGGIUNGI = in_pagina(658 + 40, 224 + 12)
ETICHETTA = "Etichetta.zrp"


def prepare(p):
    fattura.prepare(p)
    cartella = os.path.join(p.demo, "Az1", "Report", "02-Fatture")
    os.makedirs(cartella, exist_ok=True)
    with open(os.path.join(cartella, ETICHETTA), "w", encoding="utf-8") as f:
        f.write('<report name="Etichetta"><page/><band kind="title" height="10">'
                '<text x="0" y="0" w="150" h="6">Etichetta del documento [ID_DOC]</text></band></report>')
    p.coda = vendite.CodaPdf()


def run(p):
    main = p.start_to_main_window(warnings_after_main=0)

    def apri():
        p.choose(main, zelsys.MENU_TITLES.index("Vendite"), 0)
    w = expect(p, apri, "documenti-accompagnatori", boxes=0, window="Documenti accompagnatori")
    clic(p, w, vendite.NUOVO)
    vendite.scegli_nome_documento(p, w, p.nome_documento)
    scegli_nella_ricerca(p, w, vendite.CLIENTE_CAMPO, "Bianchi", "cliente")
    vendite.riga_libera(p, w, "Consulenza", "1", "100,00", p.nome_iva)
    salva(p, w)

    clic(p, w, PAGINA_REPORT)
    p.shot("pagina-report")
    # The list of the type's templates, read as it drops down: the one typed taken.
    clic(p, w, REPORT_SCELTO)
    p.type("Etichetta")
    p.key("Return")
    p.shot("report-scelto")
    clic(p, w, AGGIUNGI)
    clic(p, w, STAMPA_CON_DOCUMENTO)
    p.shot("report-aggiunto")

    prima = zelsys.box_ids(p)
    inizio = time.time() - 1
    clic(p, w, STAMPA_PAGINA)
    box = p.wait_window("Attenzione !", new_after=prima)
    p.shot("stampato")
    # Two jobs: the invoice, then the additional report, titled after it.
    titolo = f"{p.nome_documento} n. 1 del {datetime.date.today():%d/%m/%Y}"
    testi = []
    for t in (titolo, titolo + " - Etichetta"):
        f = p.wait_for(f"the printed PDF {t}", vendite.pdf_stampato(p, t, inizio))
        testi.append(subprocess.run(["pdftotext", "-layout", f, "-"], capture_output=True, text=True).stdout)
        os.remove(f)
    p.answer_box(box)
    p.end_program(main)

    documenti = righe(p, "select ID_DOC, ID_NOMEDOC from DOCMAST")
    check(len(documenti) == 1, f"one invoice saved: {documenti}")
    id_doc, nome = documenti[0]["ID_DOC"], documenti[0]["ID_NOMEDOC"]
    report = righe(p, f"select trim(REPORT) REPORT, STAMPA from REPORT where ID_NOMEDOC = {nome}")
    check(report == [{"REPORT": ETICHETTA, "STAMPA": "1"}], f"the name's additional report, to print: {report}")
    check("Consulenza" in testi[0], f"the invoice printed with its row: {testi[0]}")
    check("Etichetta del documento " + id_doc in testi[1], f"the additional report printed for the invoice {id_doc}: {testi[1]}")
