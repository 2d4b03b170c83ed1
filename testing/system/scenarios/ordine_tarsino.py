"""A customer's order spreadsheet into a new invoice on the demo company: the sales
editor's "Importa ordine" opens "Tarsino importa ordini", the file chosen in the open
dialog shows its customer and rows, "Importa" starts the invoice with the item found
(the row of an unknown code listed as left out); while that new invoice is entered,
"Ordine EC" opens "Importa ordini", whose "Importa Ordine" takes a shop's order file
in the open dialog and shows its name; the editor's "Salva" writes the invoice.
Once the program has ended: the invoice of that customer and name holds the one row
with the file's quantity, and the workstation keeps the name for the next order.

The set-up is the invoice scenario's (customer, item, invoice name) with the item's
numeric code; the workstation's last name for orders is the invoice's; the order is a
real .xls workbook (testing/system/xls.py)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fattura  # noqa: E402
import vendite
from vendite import clic, record, scritto
import xls
import zelsys
from zelsys import check

CODICE = "990001"
TARSINO = "Tarsino importa ordini"
zelsys.FORMS.update({TARSINO: ("app/documents/windows/U_TarsinoImportaOrdini.zfm", (0, 0))})
IMPORTA_ORDINE = (1066 + 46, 8 + 12)
ORDINE_EC = (1160 + 31, 8 + 12)
ORDINI_EC = "Importa ordini"
ORDINI_EC_LARGO = 420
zelsys.FORMS.update({ORDINI_EC: ("app/core/windows/U_ImportaOrdiniExt.zfm", (0, 0))})


def prepare(p):
    fattura.prepare(p)
    p.sql(f"UPDATE AAA SET CODN = '{CODICE}' WHERE DES = '{fattura.ARTICOLO}';\nCOMMIT")
    p.id_nome = str(fattura.FATTURA)
    with open(os.path.join(p.demo, "Zelvora.ini"), "a", encoding="latin-1") as f:
        f.write(f"\n[PLUGIN]\nTR={p.id_nome}\n")
    # The codes and quantities as numbers, the way a spreadsheet keeps them.
    xls.scrivi(os.path.join(p.tmp, "ordine.xls"), [
        [fattura.CLIENTE],
        ["Codice", "Quantità", "Numerico", "Articolo"],
        ["VT01", 4, int(CODICE), "Viti"],
        ["XX", 1, 999999, "Sconosciuto"],
    ])
    open(os.path.join(p.tmp, "negozio.db"), "wb").close()


def ordine_ec(p, editor):
    """While the new document is entered, "Ordine EC" opens "Importa ordini"; its
    "Importa Ordine" asks for the order file, whose name the window then shows."""
    prima = p.known_ids()
    clic(p, editor, ORDINE_EC)
    w = p.wait_window(ORDINI_EC, new_after=prima)
    p.shot("ordine-ec")
    cornice = (0, 0) if w.w == ORDINI_EC_LARGO - 16 else (zelsys.CLIENT_X, zelsys.CLIENT_Y)
    x, y = zelsys.control_center(ORDINI_EC, "cxImportaFile")
    prima = p.known_ids()
    p.click(w, cornice[0] + x, cornice[1] + y)
    d = p.wait_dialog(prima, "the order file's dialog")
    p.choose_file(d, os.path.join(p.tmp, "negozio.db"))
    x, y, _, _ = zelsys.form_controls(ORDINI_EC)["NomeFile"]
    p.wait_for("the order file's name", lambda: scritto(p, w, cornice[0] + x, cornice[1] + y, 300, 14))
    p.shot("ordine-ec-file")
    zelsys.close_window(p, w)


def run(p):
    main = p.start_to_main_window(warnings_after_main=0)
    editor = vendite.apri_editor(p, main)
    prima = p.known_ids()
    clic(p, editor, IMPORTA_ORDINE)
    t = p.wait_window(TARSINO, new_after=prima)
    p.shot("tarsino")

    prima = p.known_ids()
    p.click_control(t, TARSINO, "BtnFile")

    d = p.wait_dialog(prima, "the open dialog")
    p.choose_file(d, os.path.join(p.tmp, "ordine.xls"))
    x, y, _, _ = zelsys.form_controls(TARSINO)["RAG"]
    p.wait_for("the customer found", lambda: scritto(p, t, x, y, 200, 14))
    x, y, _, _ = zelsys.form_controls(TARSINO)["GrCorpo"]
    p.wait_for("the file's second row", lambda: scritto(p, t, x + 4, y + 24 + 18, 200, 12))
    p.shot("ordine-letto")

    prima = zelsys.box_ids(p)
    p.click_control(t, TARSINO, "BtnImporta")
    box = p.wait_window("Attenzione !", new_after=prima)
    p.shot("righe-non-importate")
    p.answer_box(box)
    p.wait_gone(t)
    ordine_ec(p, editor)
    vendite.salva(p, editor)
    p.end_program(main)

    doc = record(p, "select first 1 D.ID_DOC, D.ID_NOMEDOC, C.RAG from DOCMAST D join CCC C on C.ID_CLI = D.ID_CLI "
                    "order by D.ID_DOC desc")
    check(len(doc) == 1 and doc[0]["ID_NOMEDOC"] == p.id_nome and doc[0]["RAG"] == fattura.CLIENTE,
          f"the invoice of the file's customer and the workstation's name: {doc}")
    righe = record(p, f"select A.CODN, cast(R.QUANTITA as integer) Q from DOCDET R join AAA A on A.ID_AAA = R.ID_AAA "
                      f"where R.ID_DOC = {doc[0]['ID_DOC']}")
    check(righe == [{"CODN": CODICE, "Q": "4"}], f"the found item with the file's quantity, the unknown code left out: {righe}")
    check(p.ini_value("PLUGIN", "TR") == p.id_nome, "the name kept for the next order")
