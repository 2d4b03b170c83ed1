"""A customer order delivered from the sales document editor on the demo company: in a
new document, "Ordini" opens "Ordini clienti"; the seeded customer picked from its
list shows the order's lines of 10 and 2; the second one's "Esaudito" ticked in its
cell, and once the lines are read again without the fulfilled ones (the box
"Esaudito" ticked and unticked) only the first is offered; with 3 in stock "Consegna
tutto il possibile >>>" proposes 3 and "Gira a documento di  vendita >>>" fills the
document, which is saved. Once the program has ended: the saved document's row points
to the order line, the line has delivered 3, the fulfilled line nothing, and the
item's quantity on customer order is 9 (7 and 2 still open).

The set-up is the invoice scenario's (customer, item) plus an order of 10 and 2 of the
item for the customer on the template's customer order name."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fattura  # noqa: E402
import vendite
from vendite import clic, record, salva
import zelsys
from zelsys import check, expect

CHIAVE = 990001
# The template's customer order name ("Ordine cliente").
ORDINE_CLIENTE = 38
ORDINI = "Ordini clienti"
zelsys.FORMS.update({ORDINI: ("app/documents/windows/U_FOrdiniClienti.zfm", (0, 0))})
ORDINE = (982 + 40, 8 + 12)  # the editor's "Ordini"
# The lines grid at (8, 104): its title row, then 18-pixel rows; "Esaudito" follows
# "Articolo" (220) and the three quantities (70 each), 50 wide.
ESAUDITO_SECONDA = (8 + 430 + 25, 104 + 20 + 18 + 9)


def prepare(p):
    fattura.prepare(p)
    p.sql(f"""
INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, NUMDOC, DATDOC, CS)
  SELECT {CHIAVE}, 6, {ORDINE_CLIENTE}, ID_CLI, 1, CURRENT_DATE, 'OC' FROM CCC WHERE RAG = '{fattura.CLIENTE}';
UPDATE NUMERAZIONE SET NUM = 2 WHERE ID_NUM = (SELECT ID_NUM FROM NOMEDOC WHERE ID_NOMEDOC = {ORDINE_CLIENTE});
INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ORD, ID_AAA, QUANTITA, QLORDA, CS, PREZZO, PREZZOIVATO, ID_IVA, CP, STOP_ORDINE)
  SELECT {CHIAVE}, {CHIAVE}, 1, ID_AAA, 10, 0, 'OC', 2.5, 3.05, ID_IVA, 0, 0 FROM AAA WHERE DES = '{fattura.ARTICOLO}';
INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ORD, ID_AAA, QUANTITA, QLORDA, CS, PREZZO, PREZZOIVATO, ID_IVA, CP, STOP_ORDINE)
  SELECT {CHIAVE + 1}, {CHIAVE}, 2, ID_AAA, 2, 0, 'OC', 2.5, 3.05, ID_IVA, 0, 0 FROM AAA WHERE DES = '{fattura.ARTICOLO}';
UPDATE AAA SET GIACENZA = 3 WHERE DES = '{fattura.ARTICOLO}';
COMMIT""")


def run(p):
    main = p.start_to_main_window(warnings_after_main=0)

    def apri():
        p.choose(main, zelsys.MENU_TITLES.index("Vendite"), 0)
    w = expect(p, apri, "documenti-accompagnatori", boxes=0, window="Documenti accompagnatori")
    clic(p, w, vendite.NUOVO)
    p.shot("nuovo")
    prima = p.known_ids()
    clic(p, w, ORDINE)
    o = p.wait_window(ORDINI, new_after=prima)
    p.shot("ordini-clienti")
    # The customers' list drops down with the one customer that has open orders.
    prima = p.known_ids()
    p.click_control(o, ORDINI, "Clienti")
    tendina = p.wait_window("zelvora", new_after=prima)
    p.shot("clienti-tendina")
    p.click(tendina, 60, tendina.h // 2)
    p.wait_gone(tendina)
    p.shot("cliente-scelto")
    p.click(o, *ESAUDITO_SECONDA)
    p.shot("esaudito-spuntato")
    p.click_control(o, ORDINI, "Esaudito")
    p.click_control(o, ORDINI, "Esaudito")
    p.shot("senza-esauditi")
    p.click_control(o, ORDINI, "BtnConsegnaPossibile")
    p.shot("consegna-possibile")
    p.click_control(o, ORDINI, "BtnGira")
    p.wait_gone(o)
    p.shot("documento-riempito")
    salva(p, w)
    zelsys.close_window(p, w)
    p.end_program(main)

    consegna = record(p, f"select cast(R.QUANTITA as integer) Q, D.ID_TIPODOC from DOCDET R join DOCMAST D on "
                         f"D.ID_DOC = R.ID_DOC where R.ID_ORD = {CHIAVE}")
    check(len(consegna) == 1 and consegna[0]["Q"] == "3", f"one delivered row of 3 pointing to the order line: {consegna}")
    ordine = record(p, f"select cast(R.QLORDA as integer) QLORDA, cast(A.ORD_CLI as integer) ORD_CLI from DOCDET R "
                       f"join AAA A on A.ID_AAA = R.ID_AAA where R.ID_DOCDET = {CHIAVE}")
    check(ordine == [{"QLORDA": "3", "ORD_CLI": "9"}], f"the line delivered 3, 9 still on order: {ordine}")
    esaudita = record(p, f"select cast(QLORDA as integer) QLORDA, STOP_ORDINE from DOCDET where ID_DOCDET = {CHIAVE + 1}")
    check(esaudita == [{"QLORDA": "0", "STOP_ORDINE": "1"}], f"the second line fulfilled, nothing delivered: {esaudita}")
