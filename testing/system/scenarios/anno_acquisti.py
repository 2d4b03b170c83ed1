"""Purchases in the firm's year, as its bookkeeper books them, on the program's clock.

10 April 2025: a new supplier made on its card ("Fornitori": "Nuovo", name, VAT number,
tax code, address, "Salva"); its invoice A/101 booked in "Prima nota" on the template's
causal "Fattura di acquisto": date, number, the supplier picked in its search (its
card's payment term "Rimessa diretta" with it), then the purchase register's amounts ("...") with two
rates of the template, 30,00 at "Iva 22%" and 10,00 at "Iva 10%", OK, "Salva".
12 May: the supplier's credit note NC/7 of 4,00 at "Iva 22%" on "Nota di credito da
fornitore". 10 June: in "Scadenzario" the invoice's due date ticked "Pagato" and its
payment generated on the payment term's causal, then the credit note's, collected on
the ledger's causal for suppliers' credit notes.

Read back: the supplier on its card's data; each entry's lines (the supplier, the cost,
the VAT on its sides) and its purchase-register rows by rate; the register's VAT by rate
over the two documents; the payment on "Pagamento a fornitore", the credit note on
"Incasso nota di accredito"; the supplier's account at zero and none of its due dates open.

What these postings leave on the accounts of the year (DARE positive), for the year-end:
  910000 "Merci c/acquisti"   +36,00  (40,00 bought, 4,00 returned): the costs closed
  250201 "IVA c/acquisti"     +6,72   (6,60 + 1,00 - 0,88)
  420001 "Banca c/c"          -42,72  (47,60 paid, 4,88 collected back)
  the supplier's account      0       (47,60 owed, 4,88 credited, both settled)
so the year's result falls by 36,00.

As its own scenario it starts a new firm on 10 April (fiscal year from 1 January) and
lives these three days; the year scenario (`anno_azienda`) takes the steps into its
months."""
import os
import sys
from decimal import Decimal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import giorno  # noqa: E402
from giorno import importo  # noqa: E402
import prima_nota  # noqa: E402
import scadenzario  # noqa: E402
import vendite  # noqa: E402
from vendite import record  # noqa: E402
import zelsys  # noqa: E402
from zelsys import check  # noqa: E402

ANNO = 2025
zelsys.FORMS.setdefault("Fornitori", ("app/records/windows/U_Fornitori.zfm", (zelsys.CLIENT_X, zelsys.CLIENT_Y)))
FORNITORE = {"RAG": "Legnami Toscani S.p.A.", "PIVA": "02345678904", "CFIS": "02345678904",
             "INDI": "Via dell'Industria 8", "LOCALITA": "Pisa", "CAP": "56121", "PROV": "PI"}
# The documents: number, date, causal and the register's rows (rate by its name in the
# shared VAT list, taxable amount as typed).
FATTURA = ("A/101", f"08/04/{ANNO}", "Fattura di acquisto", (("Iva 22%", "30,00"), ("Iva 10%", "10,00")))
NOTA = ("NC/7", f"09/05/{ANNO}", "Nota di credito da fornitore", (("Iva 22%", "4,00"),))
# Their figures, by hand: the invoice 30,00 + 6,60 and 10,00 + 1,00, the note 4,00 + 0,88.
IMPONIBILE_22, IVA_22 = Decimal("30.00"), Decimal("6.60")
IMPONIBILE_10, IVA_10 = Decimal("10.00"), Decimal("1.00")
TOTALE_FATTURA = IMPONIBILE_22 + IVA_22 + IMPONIBILE_10 + IVA_10
IMPONIBILE_NOTA, IVA_NOTA = Decimal("4.00"), Decimal("0.88")
TOTALE_NOTA = IMPONIBILE_NOTA + IVA_NOTA
# What the year-end sees (DARE positive).
COSTI = IMPONIBILE_22 + IMPONIBILE_10 - IMPONIBILE_NOTA
IVA_ACQUISTI = IVA_22 + IVA_10 - IVA_NOTA
BANCA = -(TOTALE_FATTURA - TOTALE_NOTA)

# "Prima nota" (a form 900 wide): its header's fields and the purchase register's popup
# (its panel at 200, 200; the grid at 8, 8 inside with its title row, 18 px rows and
# the row indicator; the columns "Tipo iva" 160 and "Imponibile" 110 wide, "Importo"
# hidden on a register typed net).
LARGO_PN = prima_nota.LARGO_PN
# The navigator's "Nuovo" and "Salva", after "Primo", the two attachment buttons, the table,
# the gear, "Stampa", the drawer, the search, "Cancella" and "Modifica".
NUOVO, SALVA = (10 * 32 + 16, 16), (11 * 32 + 16, 16)
CAUSALE = (8 + 130, 60 + 10)
DATA_REGISTRAZIONE = (354 + 45, 60 + 10)
NUMERO_DOCUMENTO = (530 + 55, 60 + 10)
DATA_DOCUMENTO = (648 + 45, 60 + 10)
SOGGETTO = (8 + 35, 106 + 10)
REGISTRO_IVA = (776 + 15, 104 + 12)
SLOT = (200 + 8, 200 + 8)
SLOT_TITOLI, SLOT_RIGA, SLOT_INDICATORE = 17, 18, 12
SLOT_OK = (200 + 380 + 40, 200 + 206 + 12)


def cella(riga, colonna):
    """The centre of a cell of the register's popup: column 0 the rate, 1 the taxable amount."""
    x = SLOT[0] + 1 + SLOT_INDICATORE + (80 if colonna == 0 else 160 + 55)
    return x, SLOT[1] + 1 + SLOT_TITOLI + SLOT_RIGA * riga + SLOT_RIGA // 2


def scrittura_iva(p, pn, documento, data_registrazione):
    """A new entry of a supplier's document: causal, dates, number, the supplier (with its
    payment term), the register's rows in the popup, OK, "Salva"."""
    numero, data, causale, righe = documento
    nome = numero.replace("/", "-")
    zelsys.click_form(p, pn, NUOVO, LARGO_PN)
    p.shot(f"nuova-{nome}")
    # The causal typed in its list: the list takes the name it holds.
    prima_nota.riempi(p, pn, CAUSALE, LARGO_PN, causale)
    p.key("Tab")
    prima_nota.riempi(p, pn, DATA_REGISTRAZIONE, LARGO_PN, data_registrazione)
    prima_nota.riempi(p, pn, NUMERO_DOCUMENTO, LARGO_PN, numero)
    prima_nota.riempi(p, pn, DATA_DOCUMENTO, LARGO_PN, data)
    p.key("Tab")
    # The supplier found in its search by name, taken with Down and Enter.
    vendite.scegli_dal_campo(p, lambda: zelsys.click_form(p, pn, SOGGETTO, LARGO_PN), FORNITORE["RAG"][:7],
                             f"fornitore-{nome}")
    p.shot(f"testata-{nome}")
    zelsys.click_form(p, pn, REGISTRO_IVA, LARGO_PN)
    for i, (aliquota, imponibile) in enumerate(righe):
        zelsys.click_form(p, pn, cella(i, 0), LARGO_PN)
        p.type(aliquota)
        p.key("Return")
        zelsys.click_form(p, pn, cella(i, 1), LARGO_PN)
        p.type(imponibile)
        p.key("Return")
    p.shot(f"registro-iva-{nome}")
    zelsys.click_form(p, pn, SLOT_OK, LARGO_PN)
    p.shot(f"righe-{nome}")
    zelsys.click_form(p, pn, SALVA, LARGO_PN)
    p.shot(f"salvata-{nome}")


# ---- 10 April: the supplier and its invoice

def fattura_del_fornitore(p, anno_):
    main = p.start_on(f"{ANNO}-04-10 09:00:00")
    giorno.nuova_anagrafica(p, main, "Fornitori", FORNITORE, "fornitore")
    pn = p.open_toolbar(main, "PrimaNota", "Prima nota")
    scrittura_iva(p, pn, FATTURA, f"10/04/{ANNO}")
    zelsys.close_window(p, pn)
    p.end_program(main)


# ---- 12 May: its credit note

def nota_del_fornitore(p, anno_):
    main = p.start_on(f"{ANNO}-05-12 09:00:00")
    pn = p.open_toolbar(main, "PrimaNota", "Prima nota")
    scrittura_iva(p, pn, NOTA, f"12/05/{ANNO}")
    zelsys.close_window(p, pn)
    p.end_program(main)


# ---- 10 June: the supplier paid

def pagamento_al_fornitore(p, anno_):
    """The open due dates in date order: the invoice's, then the credit note's; each
    ticked "Pagato" leaves the ledger, so the next one is the first row again."""
    main = p.start_on(f"{ANNO}-06-10 09:00:00")
    ledger = p.open_toolbar(main, "Scadenzario", "Scadenzario")
    # "Soggetto" on "Fornitori", the last of "Tutti", "Clienti", "Fornitori": a customer's
    # due date still open is not among them.
    prima = p.known_ids()
    p.click_control(ledger, scadenzario.SCADENZARIO, "cbSoggetto")
    tendina = p.wait_window("zelvora", new_after=prima)
    p.click(tendina, tendina.w // 2, tendina.h * 5 // 6)
    p.wait_gone(tendina)
    p.shot("scadenzario-fornitore")
    for etichetta in ("pagamento-fattura", "incasso-nota"):
        p.click(ledger, *scadenzario.pagato(0))
        scadenzario.genera(p, etichetta)
        p.shot(f"{etichetta}-generato")
    zelsys.close_window(p, ledger)
    p.end_program(main)


def righe(p, numero):
    """The entry of document `numero` (its causal's name) and its lines as (account, side, amount)."""
    out = record(p, "select C.DESCON, R.CCO, R.DARAV, R.CIFRA from PN P join CAUS C on C.ID_CAUS = P.ID_CAUS "
                    f"join PNCONT R on R.ID_PN = P.ID_PN where P.NDOCALFA = '{numero}' and P.RIVA > 0 "
                    "order by R.ID_PNCONT")
    return {r["DESCON"].strip() for r in out}, [(r["CCO"].strip(), r["DARAV"], importo(r["CIFRA"])) for r in out]


def registro(p, numero):
    """The purchase-register rows of document `numero`: rate -> (taxable, VAT)."""
    out = record(p, "select I.IV_A, V.IMPONIBILE, V.IMPOSTA from REIV V join PN P on P.ID_PN = V.ID_PN "
                    "join REGISTRI_IVA G on G.ID_REG = P.RIVA join IVA I on I.ID_IVA = V.ID_IVA "
                    f"where P.NDOCALFA = '{numero}' and G.TIPO = 1")
    return {r["IV_A"].strip(): (importo(r["IMPONIBILE"]), importo(r["IMPOSTA"])) for r in out}


def conti_degli_acquisti(p, anno_):
    # The card keeps the VAT number after its country code.
    fornitore = record(p, "select ID_FOR, CCON, RAG, PIVA, CFIS, INDI, LOCALITA, CAP, PROV from FORN "
                          f"where PIVA containing '{FORNITORE['PIVA']}'")
    check(len(fornitore) == 1 and fornitore[0]["PIVA"].split() == ["IT", FORNITORE["PIVA"]]
          and all(fornitore[0][k].strip() == v for k, v in FORNITORE.items() if k != "PIVA"),
          f"the supplier as typed on its card: {fornitore}")
    f = fornitore[0]["CCON"].strip()
    anno_["fornitore"] = f
    causale, fattura = righe(p, FATTURA[0])
    check(causale == {"Fattura di acquisto"} and fattura == [
        (f, "A", TOTALE_FATTURA), ("910000", "D", IMPONIBILE_22 + IMPONIBILE_10), ("250201", "D", IVA_22 + IVA_10)],
          f"the invoice: the supplier in AVERE for {TOTALE_FATTURA}, the cost and the VAT in DARE: {causale} {fattura}")
    check(registro(p, FATTURA[0]) == {"Iva 22%": (IMPONIBILE_22, IVA_22), "Iva 10%": (IMPONIBILE_10, IVA_10)},
          f"the invoice's two rates on the purchase register: {registro(p, FATTURA[0])}")
    causale, nota = righe(p, NOTA[0])
    check(causale == {"Nota di credito da fornitore"} and nota == [
        (f, "D", TOTALE_NOTA), ("910000", "A", IMPONIBILE_NOTA), ("250201", "A", IVA_NOTA)],
          f"the credit note: the supplier in DARE, the cost and the VAT in AVERE: {causale} {nota}")
    check(registro(p, NOTA[0]) == {"Iva 22%": (-IMPONIBILE_NOTA, -IVA_NOTA)},
          f"the credit note on the purchase register, negative: {registro(p, NOTA[0])}")
    # The register by rate over the period, as the VAT settlement sums it.
    per_aliquota = {r["IV_A"].strip(): (importo(r["I"]), importo(r["V"])) for r in record(
        p, "select I.IV_A, sum(V.IMPONIBILE) I, sum(V.IMPOSTA) V from REIV V join PN P on P.ID_PN = V.ID_PN "
           "join REGISTRI_IVA G on G.ID_REG = P.RIVA join IVA I on I.ID_IVA = V.ID_IVA where G.TIPO = 1 "
           "group by I.IV_A")}
    check(per_aliquota == {"Iva 22%": (IMPONIBILE_22 - IMPONIBILE_NOTA, IVA_22 - IVA_NOTA),
                           "Iva 10%": (IMPONIBILE_10, IVA_10)}, f"the purchase register by rate: {per_aliquota}")
    # The settlements: the invoice paid on the payment term's causal, the credit note
    # collected back on the ledger's causal for suppliers' credit notes, both by bank.
    pagamenti = record(p, "select C.DESCON, R.DARAV, R.CIFRA, B.CCO, B.DARAV LATO, B.CIFRA BANCA from PN P "
                          "join CAUS C on C.ID_CAUS = P.ID_CAUS join PNCONT R on R.ID_PN = P.ID_PN "
                          "join PNCONT B on B.ID_PN = P.ID_PN and B.ID_PNCONT <> R.ID_PNCONT "
                          f"where R.CCO = '{f}' and P.RIVA = 0 order by P.DATREG, P.ID_PN")
    check([(r["DESCON"].strip(), r["DARAV"], importo(r["CIFRA"]), r["CCO"].strip(), r["LATO"], importo(r["BANCA"]))
           for r in pagamenti] == [
        ("Pagamento a fornitore", "D", TOTALE_FATTURA, "420001", "A", TOTALE_FATTURA),
        ("Incasso nota di accredito", "A", TOTALE_NOTA, "420001", "D", TOTALE_NOTA)],
          f"the invoice paid and the credit note collected through the bank: {pagamenti}")
    saldo = record(p, f"select sum(iif(DARAV = 'D', CIFRA, -CIFRA)) S from PNCONT where CCO = '{f}'")
    check(importo(saldo[0]["S"]) == 0, f"the supplier {f} at zero: {saldo}")
    aperte = record(p, f"select NDOC, IMPOR, PAGATO from SCADFA where CF = 1 and ID_CHI = {fornitore[0]['ID_FOR']}")
    check(sorted((r["NDOC"].strip(), importo(r["IMPOR"]), r["PAGATO"]) for r in aperte) ==
          [(FATTURA[0], TOTALE_FATTURA, "1"), (NOTA[0], -TOTALE_NOTA, "1")],
          f"the supplier's two due dates, the credit note's negative, both settled: {aperte}")
    sbilanciate = record(p, "select ID_PN from PNCONT group by ID_PN having sum(iif(DARAV = 'D', CIFRA, -CIFRA)) <> 0")
    check(sbilanciate == [], f"every entry balances: {sbilanciate}")


STEPS = [fattura_del_fornitore, nota_del_fornitore, pagamento_al_fornitore, conti_degli_acquisti]


# ---- as a scenario of its own: a new firm from 10 April

def prepare(p):
    p.clock = f"{ANNO}-04-10 08:00:00"


def run(p):
    anno_ = {}
    main = p.start_to_main_window(fiscal_year=f"01/01/{ANNO}")
    p.company_data(main, *giorno.AZIENDA, giorno.SEDE, giorno.CANALE_SDI)
    p.end_program(main)
    for step in STEPS:
        step(p, anno_)


PROGRAM_OPTIONS = {"user_folder": True}
