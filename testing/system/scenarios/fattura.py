"""An invoice typed in the sales document editor (Vendite -> Documenti accompagnatori)
on the demo company: "Nuovo", the document name and the customer picked by name, three
pieces of an item chosen in its search (its description and price come with it), a
free row with its VAT code picked by name, a third row deleted after its question, the payment term picked on the additional
data page, saved as number 1. Once the program has ended, the invoice's rows, totals
and due date are read from the company database.

The demo company, made from the template, has the document name, the sales causal,
the payment term and the VAT code; the set-up adds the firm's customer and item
before the program starts."""
import datetime

import vendite
from vendite import clic, record as righe, salva, scegli_nella_lista, scegli_nella_ricerca, valore
import zelsys
from zelsys import check, expect

CLIENTE = "Bianchi Arredamenti Srl"
ARTICOLO = "Vite inox"
# The template's invoice name (its series and the sales causal), bank transfer at 30
# days, base price list and VAT code at 22 %.
FATTURA = 10
PAGAMENTO = "Bonifico 30 gg d.f."
LISTINO = 1
IVA = 7
# The rows grid on the items page (its title row 17 px, rows 18 px) and "Elimina riga".
RIGHE_GRIGLIA = vendite.in_pagina(4, 60)
TITOLI, RIGA = 17, 18
ELIMINA_RIGA = vendite.in_pagina(108 + 50, 324 + 12)


def riga_griglia(n):
    return RIGHE_GRIGLIA[0] + 1 + 200, RIGHE_GRIGLIA[1] + 1 + TITOLI + RIGA * n + RIGA // 2


def prepare(p):
    # A fiscal year that began this month: today is inside it and far from its end (near
    # the end the program reminds the user to create the next one).
    oggi = datetime.date.today()
    inizio = oggi.replace(day=1)
    fine = inizio.replace(year=inizio.year + 1) - datetime.timedelta(days=1)
    script = f"""
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (8, '{inizio:%d/%m/%Y}') MATCHING (ID);
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (82, '{fine:%d/%m/%Y}') MATCHING (ID);
INSERT INTO CCC (RAG, CCON, PIVA, CFIS, INDI, CAP, LOCALITA, PROV, ID_LISTINO)
  VALUES ('{CLIENTE}', '3000000901', '01234567897', '01234567897', 'Via Roma 1', '20100', 'Milano', 'MI', {LISTINO});
INSERT INTO AAA (CODA, DES, ID_IVA, D) VALUES ('VT01', '{ARTICOLO}', {IVA}, 0);
INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) SELECT {LISTINO}, ID_AAA, 2.5 FROM AAA WHERE DES = '{ARTICOLO}';
COMMIT"""
    p.sql(script)
    # The names the lists show, as the template has them.
    p.nome_documento = valore(p, f"select NOMEDOC from NOMEDOC where ID_NOMEDOC = {FATTURA}")
    p.nome_iva = valore(p, f"select IV_A from IVA where ID_IVA = {IVA}")



def run(p):
    main = p.start_to_main_window(warnings_after_main=0)

    def apri():
        p.choose(main, zelsys.MENU_TITLES.index("Vendite"), 0)
    w = expect(p, apri, "documenti-accompagnatori", boxes=0, window="Documenti accompagnatori")
    clic(p, w, vendite.NUOVO)
    vendite.scegli_nome_documento(p, w, p.nome_documento)
    scegli_nella_ricerca(p, w, vendite.CLIENTE_CAMPO, "Bianchi", "cliente")
    vendite.riga_articolo(p, w, "vite", "3")
    vendite.riga_libera(p, w, "Trasporto", "1", "10,00", p.nome_iva)
    # A row typed by mistake: selected in the grid and deleted once the question is answered "OK".
    vendite.riga_libera(p, w, "Da togliere", "1", "1,00", p.nome_iva)
    clic(p, w, riga_griglia(2))
    prima = p.known_ids()
    clic(p, w, ELIMINA_RIGA)
    domanda = p.wait_window("Attenzione", new_after=prima)
    p.shot("cancellare-la-riga")
    p.answer_box(domanda, "OK")
    p.shot("riga-cancellata")
    clic(p, w, vendite.PAGINA_AGGIUNTIVI)
    scegli_nella_lista(p, w, vendite.PAGAMENTO_CAMPO, PAGAMENTO)
    p.shot("pagamento")
    salva(p, w)
    p.end_program(main)

    fatture = righe(p, "select D.NUMDOC, D.TOTIMPONIBILE, D.TOTIVA, D.TOTALEFATTURA, P.PAGAME, C.RAG "
                       "from DOCMAST D join PAGAMEN P on P.ID_PAG = D.ID_PAG join CCC C on C.ID_CLI = D.ID_CLI")
    check(len(fatture) == 1, f"one invoice saved: {fatture}")
    f = fatture[0]
    check(f["NUMDOC"] == "1", f"saved as number 1: {f}")
    check(f["RAG"] == CLIENTE and f["PAGAME"] == PAGAMENTO, f"its customer and payment term: {f}")
    # 3 x 2.50 + 10.00 at 22 %.
    check((f["TOTIMPONIBILE"], f["TOTIVA"], f["TOTALEFATTURA"]) == ("17.50", "3.85", "21.35"), f"its totals: {f}")
    dettaglio = righe(p, "select coalesce(A.DES, R.MEMO) DESCRIZIONE, R.QUANTITA, R.IMPONIBILE, I.ALIVA from DOCDET R "
                         "left join AAA A on A.ID_AAA = R.ID_AAA left join IVA I on I.ID_IVA = R.ID_IVA order by R.ORD")
    check([(r["DESCRIZIONE"], r["QUANTITA"], r["IMPONIBILE"], r["ALIVA"]) for r in dettaglio] ==
          [(ARTICOLO, "3.0000", "7.50", "22.000"), ("Trasporto", "1.0000", "10.00", "22.000")],
          f"its rows: {dettaglio}")
    scadenze = righe(p, "select S.IMPOR from SCADFA S join PN on PN.ID_PN = S.ID_PN")
    check([r["IMPOR"] for r in scadenze] == ["21.35"], f"the payment term's one due date: {scadenze}")

