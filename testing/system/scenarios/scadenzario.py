"""The due-date ledger (Contabilità -> Scadenzario, from its toolbar button) on the demo
company: "Nuova Scadenza Manuale" for a customer, 100,00; its "Pagato" ticked, the
collection entry generated ("Genera scrittura in prima nota"); a second one of 100,00
settled with an "Acconto" of 40,00; "Scadenze" on "Pagate", the first tick cleared,
"OK": its collection entry opens in the journal-entry window and is deleted there.
Once the program has ended: the first due date open again with no entry left, the
second split into 40.00 settled and 60.00 open, every entry balanced.

The set-up gives the demo company a customer; the due dates are on the template's
"Rimessa diretta", whose collection causal the generator proposes."""
import datetime

from vendite import record as righe, valore
import zelsys
from zelsys import check, expect

CLIENTE = "Verdi Impianti Srl"
# The template's term, which proposes its collection causal ("Incasso da cliente").
PAGAMENTO = "Rimessa diretta"

SCADENZARIO = "Scadenzario"
# The ledger's windows are plain forms: their client area starts at the window's corner.
zelsys.FORMS.update({
    "Scadenzario": ("app/journal/windows/U_Scadenzario.zfm", (0, 0)),
    "Scadenza Manuale": ("app/journal/windows/U_ScadenzaManuale.zfm", (0, 0)),
    "Pagamenti": ("app/journal/windows/U_GenPagamentiNew.zfm", (0, 0)),
    "Acconto": ("app/journal/windows/U_Acconto.zfm", (0, 0)),
})

# The ledger's grid: its origin in the form, the title row, 18 px rows, the row
# indicator, and the columns left of "Pagato" (Scadenza .. Importo).
GRIGLIA = (8, 74)
TITOLI, RIGA, INDICATORE = 17, 18, 12
PRIMA_DI_PAGATO = 80 + 80 + 200 + 130 + 80 + 60 + 100
LARGHEZZA_PAGATO = 55


def pagato(riga):
    """Where the "Pagato" cell of a row of the ledger's grid is, in its form."""
    x = GRIGLIA[0] + 1 + INDICATORE + PRIMA_DI_PAGATO + LARGHEZZA_PAGATO // 2 + 6
    y = GRIGLIA[1] + 1 + TITOLI + RIGA * riga + RIGA // 2
    return x, y


def prepare(p):
    oggi = datetime.date.today()
    inizio = oggi.replace(day=1)
    fine = inizio.replace(year=inizio.year + 1) - datetime.timedelta(days=1)
    p.sql(f"""
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (8, '{inizio:%d/%m/%Y}') MATCHING (ID);
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (82, '{fine:%d/%m/%Y}') MATCHING (ID);
INSERT INTO CCC (RAG, CCON, PIVA, CFIS) SELECT '{CLIENTE}', '3000000902', '01234567897', '01234567897'
  FROM RDB$DATABASE WHERE NOT EXISTS (SELECT 1 FROM CCC WHERE RAG = '{CLIENTE}');
COMMIT""")
    p.id_cliente = valore(p, f"select first 1 ID_CLI from CCC where RAG = '{CLIENTE}'")
    p.id_pagamento = valore(p, f"select ID_PAG from PAGAMEN where PAGAME = '{PAGAMENTO}'")


def scadenza_manuale(p, ledger, numero):
    """"Nuova Scadenza Manuale": the customer by its number, due in a month, 100,00, OK."""
    prima = p.known_ids()
    p.click_control(ledger, SCADENZARIO, "btnManuale")
    w = p.wait_window("Scadenza Manuale", new_after=prima)
    p.fill_control(w, "Scadenza Manuale", "ID_CHI", p.id_cliente)
    p.key("Tab")
    scadenza = datetime.date.today() + datetime.timedelta(days=30)
    p.fill_control(w, "Scadenza Manuale", "SCAD", f"{scadenza:%d/%m/%Y}")
    p.fill_control(w, "Scadenza Manuale", "IMPOR", "100,00")
    p.fill_control(w, "Scadenza Manuale", "NDOC", numero)
    p.fill_control(w, "Scadenza Manuale", "ID_PAG", p.id_pagamento)
    p.shot(f"scadenza-manuale-{numero}")
    p.click_control(w, "Scadenza Manuale", "cxOK")
    p.wait_gone(w)


def genera(p, label):
    """The generator's "Genera scrittura in prima nota"."""
    w = p.wait_window("Pagamenti")
    p.shot(label)
    p.click_control(w, "Pagamenti", "btnGenera")
    p.wait_gone(w)


def run(p):
    main = p.start_to_main_window()
    ledger = p.open_toolbar(main, "Scadenzario", "Scadenzario")

    scadenza_manuale(p, ledger, "M1")
    p.shot("scadenzario-con-M1")
    p.click(ledger, *pagato(0))
    genera(p, "generatore-M1")
    p.shot("M1-pagata")

    # The second one is the only open one now: an advance of 40,00 on it.
    scadenza_manuale(p, ledger, "M2")
    p.click(ledger, GRIGLIA[0] + 60, pagato(0)[1])
    prima = p.known_ids()
    p.click_control(ledger, SCADENZARIO, "btnAcconto")
    a = p.wait_window("Acconto", new_after=prima)
    p.fill_control(a, "Acconto", "edAcconto", "40,00")
    p.shot("acconto")
    p.click_control(a, "Acconto", "btnGenera")
    genera(p, "generatore-acconto")
    p.wait_gone(a)

    # "Scadenze" on "Pagate" (one up from "Sospese"); the first tick cleared.
    prima = p.known_ids()
    p.click_control(ledger, SCADENZARIO, "cbScadenze")
    tendina = p.wait_window("zelvora", new_after=prima)
    # "Tutte", "Pagate", "Sospese": the middle one.
    p.click(tendina, tendina.w // 2, tendina.h // 2)
    p.wait_gone(tendina)
    p.shot("scadenze-pagate")
    prima = p.known_ids()
    p.click(ledger, *pagato(0))
    domanda = p.wait_window("Attenzione !", new_after=prima)
    p.shot("recupero-scadenza")
    p.answer_box(domanda, "OK")
    pn = p.wait_window("Prima nota")
    p.shot("scrittura-di-incasso")
    prima = p.known_ids()
    # The entry window is a plain form: its navigator at its corner ("Primo", the two
    # attachment buttons, the table, the gear, "Stampa", the drawer, the search, "Cancella", ...).
    p.click(pn, 32 * 8 + 16, zelsys.NAVIGATOR_Y - 2)
    conferma = p.wait_window("Attenzione !", new_after=prima)
    p.shot("cancella-scrittura")
    p.answer_box(conferma, "OK")
    p.shot("scrittura-cancellata")
    p.end_program(main)

    m1 = righe(p, "select S.PAGATO, S.IMPOR, (select count(*) from PN where PN.ID_PN = S.ID_PN_SCADFA) ENTRIES "
                  "from SCADFA S where S.NDOC = 'M1'")
    check([(r["PAGATO"], r["IMPOR"], r["ENTRIES"]) for r in m1] == [("0", "100.00", "0")],
          f"the first due date open again, its entry gone: {m1}")
    m2 = righe(p, "select PAGATO, IMPOR, RIF from SCADFA where NDOC = 'M2' order by PAGATO desc")
    check([(r["PAGATO"], r["IMPOR"]) for r in m2] == [("1", "40.00"), ("0", "60.00")], f"the advance: {m2}")
    entries = righe(p, "select ID_PN, sum(iif(DARAV = 'D', CIFRA, 0)) DARE, sum(iif(DARAV = 'A', CIFRA, 0)) AVERE "
                       "from PNCONT group by ID_PN")
    check(len(entries) == 1 and entries[0]["DARE"] == entries[0]["AVERE"] == "40.00",
          f"one balanced entry of 40.00 left: {entries}")
    # On the causal the term proposes: the customer credited, the bank debited.
    incasso = righe(p, "select C.DESCON, trim(R.CCO) CCO, R.DARAV from PN P join CAUS C on C.ID_CAUS = P.ID_CAUS "
                       "join PNCONT R on R.ID_PN = P.ID_PN order by R.ID_PNCONT")
    check([(r["DESCON"].strip(), r["CCO"], r["DARAV"]) for r in incasso] ==
          [("Incasso da cliente", "3000000902", "A"), ("Incasso da cliente", "420001", "D")],
          f"the advance collected on the template's causal: {incasso}")
