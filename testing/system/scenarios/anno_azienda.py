"""A new firm's year on the company the program ships, lived day by day on the program's
clock (faketime), from a new user's very first start with no database edit.

15 January 2025: the first start lays out the user's data folder, the fiscal year set up
from 1 January, the company data, a new customer and item, an invoice of three of the
item and a free row on "Fattura" (80,00 + 17,60 VAT), the invoice's due date ticked
"Pagato" in "Scadenzario" and its collection generated; a day at the till with no
register: the item sold for cash, the fiscal closure from the day's receipts, the day's
takings posted. 16 February: "Iva periodica" settles January. February to May
(`anno_differite`): a DDT invoiced at the month's end, February's and March's VAT and the
quarter's LIPE file. April to June (`anno_acquisti`): a new supplier on its card, its
invoice at two VAT rates and its credit note booked in "Prima nota" on the purchase
register, the supplier paid through "Pagato" in "Scadenzario". 15 July (`anno_cespite`): a
machine bought from another supplier, its invoice in "Prima nota" and the machine in
"Cespiti" with its purchase. 1 December: "Bilanci" prints the year's progressive balance
to a PDF queue. 31 December: the year's depreciation from "Cespiti". 12 January 2026: the
year closed ("Chiusura"), the new year made ("Crea il nuovo anno") and opened ("Apertura").

Each figure is read back against hand-computed values: the invoice's entry, the
customer's balance at zero after the collection, the receipt numbered on the till's
document, January's VAT (the invoice's and the receipt's), the deferred invoice and the
LIPE file against the settlements, the purchases' entries and register by rate with the
supplier at zero, the machine's invoice, VAT, cost, depreciation and fund, the closed
year's result from its revenues and costs and the new year's opening equal to the closing
balance."""
import os
import re
import sys
from decimal import Decimal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import anno  # noqa: E402
import anno_acquisti as acquisti  # noqa: E402
import anno_cespite  # noqa: E402
import anno_differite as differite  # noqa: E402
import bilanci  # noqa: E402
import giorno  # noqa: E402
from giorno import avanti, importo  # noqa: E402
import scadenzario  # noqa: E402
import cassa_senza_registratore as cassa  # noqa: E402
import vendite  # noqa: E402
from vendite import record  # noqa: E402
import zelsys  # noqa: E402
from zelsys import check  # noqa: E402

ANNO = 2025
# The invoice: 3 x 25,00 and a free row of 5,00, all at 22 %.
IMPONIBILE, IVA_FATTURA = Decimal("80.00"), Decimal("17.60")
TOTALE = IMPONIBILE + IVA_FATTURA
# The receipt: the item's 25,00 and its 22 %.
SCONTRINO, IVA_SCONTRINO = Decimal("30.50"), Decimal("5.50")
# The closed year: the revenues (invoice, receipt net and the deferred invoice) less the
# costs (the supplier's invoice less its credit note, April and May; the machine's
# depreciation, December), a loss: the first year's depreciation is more than the
# revenues. The new year's opening of the balance sheet: the sales VAT owed (the deferred
# invoice's too), the purchase VAT (April, May and the machine's), the bank (the
# collection, less the supplier paid in June), the cash (the takings), the result carried
# forward, the machine at cost and its fund; the customer opens with the deferred invoice,
# left open, and the machine's supplier unpaid (their codes are the firm's own).
RICAVI = IMPONIBILE + SCONTRINO - IVA_SCONTRINO + differite.IMPONIBILE
COSTI = {"910000": acquisti.COSTI, anno_cespite.CONTO_AMMORTAMENTO: anno_cespite.QUOTA}
UTILE = RICAVI - sum(COSTI.values())
IVA_VENDITE = IVA_FATTURA + IVA_SCONTRINO + differite.IVA
IVA_ACQUISTI = acquisti.IVA_ACQUISTI + anno_cespite.IVA
APERTURA = {"250101": -IVA_VENDITE, "250201": IVA_ACQUISTI, "420001": TOTALE + acquisti.BANCA,
            "421000": SCONTRINO, "507000": -UTILE,
            anno_cespite.CONTO_CESPITE: anno_cespite.COSTO, anno_cespite.CONTO_FONDO: -anno_cespite.QUOTA}
# "Iva periodica": the first of its periods, in the group "Esercizio" (at 8, 8, four columns).
GENNAIO = (8 + 36, 8 + 24)


def prepare(p):
    p.coda = vendite.CodaPdf()
    p.clock = f"{ANNO}-01-15 09:00:00"


# ---- 15 January: the firm starts

def primo_giorno(p, anno_):
    anno_["main"] = p.start_to_main_window(fiscal_year=f"01/01/{ANNO}")
    p.company_data(anno_["main"], *giorno.AZIENDA, giorno.SEDE, giorno.CANALE_SDI)
    giorno.nuovo_cliente(p, anno_)
    giorno.nuovo_articolo(p, anno_)
    giorno.fattura(p, anno_)
    zelsys.close_window(p, anno_["editor"])


def incasso(p, anno_):
    """The invoice's due date (the customer's "Rimessa diretta") ticked "Pagato"."""
    ledger = p.open_toolbar(anno_["main"], "Scadenzario", "Scadenzario")
    p.shot("scadenzario-fattura")
    p.click(ledger, *scadenzario.pagato(0))
    scadenzario.genera(p, "incasso-fattura")
    p.shot("fattura-incassata")
    zelsys.close_window(p, ledger)


def cassa_del_giorno(p, anno_):
    cassa.giornata(p, anno_["main"], giorno.ARTICOLO["CODA"])
    p.end_program(anno_["main"])


# ---- 16 February: January's VAT

def liquidazione(p, anno_):
    main = avanti(p, f"{ANNO}-02-16 09:00:00")
    prima = p.known_ids()
    p.choose(main, zelsys.MENU_TITLES.index("Contabilità"), 3)
    iva = p.wait_window("Iva periodica", new_after=prima)
    # It opens on this month: January is the first of its periods.
    p.click(iva, *GENNAIO)
    p.shot("gennaio")
    p.click(iva, *cassa.LIQUIDAZIONE)
    p.shot("liquidazione-gennaio")
    p.key("Escape")
    p.wait_gone(iva)
    p.end_program(main)


def conti_di_gennaio(p, anno_):
    fattura = record(p, "select D.ID_DOC, D.NUMDOC, D.TOTALEFATTURA, D.TOTIVA, C.CCON from DOCMAST D "
                        "join CCC C on C.ID_CLI = D.ID_CLI where D.ID_TIPODOC <> 11")
    check(len(fattura) == 1 and fattura[0]["NUMDOC"] == "1" and importo(fattura[0]["TOTALEFATTURA"]) == TOTALE
          and importo(fattura[0]["TOTIVA"]) == IVA_FATTURA, f"invoice 1 of {TOTALE}: {fattura}")
    cliente = fattura[0]["CCON"]
    anno_["cliente"] = cliente
    saldo = record(p, f"select sum(iif(DARAV = 'D', CIFRA, -CIFRA)) S, count(*) N from PNCONT where CCO = '{cliente}'")
    check(saldo[0]["N"] == "2" and importo(saldo[0]["S"]) == 0,
          f"the customer {cliente} debited by the invoice and credited by its collection: {saldo}")
    incasso = record(p, "select P.ID_CAUS, (select count(*) from SCADFA S where S.PAGATO = 0) APERTE from PN P "
                        f"join PNCONT R on R.ID_PN = P.ID_PN where R.CCO = '{cliente}' and R.DARAV = 'A'")
    check(incasso == [{"ID_CAUS": "8", "APERTE": "0"}],
          f"the collection on the payment term's causal, no due date left open: {incasso}")
    scontrino = record(p, "select D.NUMDOC, N.NOMEDOC, D.TOTALEFATTURA, D.TOTIVA from DOCMAST D "
                          "join NOMEDOC N on N.ID_NOMEDOC = D.ID_NOMEDOC where D.ID_TIPODOC = 11")
    check(len(scontrino) == 1 and int(scontrino[0]["NUMDOC"]) > 0 and scontrino[0]["NOMEDOC"] == "Cassa"
          and importo(scontrino[0]["TOTALEFATTURA"]) == SCONTRINO and importo(scontrino[0]["TOTIVA"]) == IVA_SCONTRINO,
          f"one numbered receipt of {SCONTRINO} on the till's document: {scontrino}")
    sbilanciate = record(p, "select ID_PN from PNCONT group by ID_PN "
                            "having sum(iif(DARAV = 'D', CIFRA, -CIFRA)) <> 0")
    check(sbilanciate == [], f"every entry balances: {sbilanciate}")
    liq = record(p, f"select IVA_VENDITE V, IVA_CORRISPETTIVI C, IVA_ACQUISTO A from LIQUIDAZIONE_IVA "
                    f"where DAL = '{ANNO}-01-01'")
    check(len(liq) == 1 and importo(liq[0]["V"]) == IVA_FATTURA and importo(liq[0]["C"]) == IVA_SCONTRINO
          and importo(liq[0]["A"]) == 0, f"January's VAT: the invoice's and the receipt's: {liq}")


# ---- 1 December: the year's balance printed

def bilancio_di_dicembre(p, anno_):
    main = avanti(p, f"{ANNO}-12-01 09:00:00")
    anno_["bilancio"] = bilanci.stampa(p, main)
    p.end_program(main)


# ---- 12 January 2026: the year closed, the next one made and opened

def fine_anno(p, anno_):
    main = avanti(p, f"{ANNO + 1}-01-12 09:00:00")
    anno.giro_anno(p, main, avviso=True)
    p.end_program(main)


class Anno1:
    """The closed year's database, read as the company's own."""
    def __init__(self, p):
        self.p = p

    def sql(self, statement):
        return anno.anno1(self.p, statement)


def saldi(db, dove):
    """The accounts' balances (DARE positive) over the entry lines `dove` selects."""
    return {r["CCO"]: importo(r["S"]) for r in record(db, "select R.CCO, sum(iif(R.DARAV = 'D', R.CIFRA, -R.CIFRA)) S "
                                                           "from PNCONT R join PN P on P.ID_PN = R.ID_PN "
                                                           f"where {dove} group by R.CCO")}


def bilancio_stampato(p, anno_):
    """The progressive balance printed before the closing: the bank, the cash, the sales
    and purchase VAT, the purchases, the machine and the year's result as computed, debit
    equal to credit; printed on 1 December, before the depreciation."""
    testo = anno_["bilancio"]
    # The bank less the supplier paid; the purchases of April and May; the result before
    # the depreciation.
    for conto, cifra in (("Banca c/c", TOTALE + acquisti.BANCA), ("Cassa contanti", SCONTRINO),
                         ("IVA c/vendite", IVA_VENDITE), ("IVA c/acquisti", IVA_ACQUISTI),
                         ("Merci c/acquisti", acquisti.COSTI), ("Macchinari", anno_cespite.COSTO),
                         ("Risultato d'esercizio", RICAVI - acquisti.COSTI)):
        check(euro(cifra) in bilanci.riga(testo, conto), f"{conto} {euro(cifra)} in the printed balance:\n{testo}")
    totali = re.findall(r"-?[\d.]+,\d\d", bilanci.riga(testo, "Totali"))
    check(len(totali) >= 2 and totali[0] == totali[1], f"debit equals credit: {totali}\n{testo}")


def euro(cifra):
    """An amount as the printed balance writes it: 1.234,50."""
    intero, _, cent = f"{cifra:.2f}".partition(".")
    return f"{int(intero):,}".replace(",", ".") + "," + cent


def conti_di_fine_anno(p, anno_):
    vecchio = Anno1(p)
    chiusure = {r["CAUSALE"]: r["ID_PN"] for r in record(vecchio, "select ID_PN, trim(CAUSALE) CAUSALE from PN "
                                                                  "where ID_CAUS = 5")}
    check({"Giro conto costi a perdite e profitti", "Giro conto ricavi a perdite e profitti",
           "Chiusura ril. utile o perdita"} <= set(chiusure), f"the closing entries: {chiusure}")
    ricavi = saldi(vecchio, f"P.ID_PN = {chiusure['Giro conto ricavi a perdite e profitti']}")
    costi = saldi(vecchio, f"P.ID_PN = {chiusure['Giro conto costi a perdite e profitti']}")
    check(ricavi.get("000000") == -RICAVI and sum(ricavi.values()) == 0,
          f"the revenues, {RICAVI}, closed as revenues onto the profit and loss account: {ricavi}")
    # The costs: the purchases and the machine's depreciation credited onto the profit and
    # loss account.
    attesi_costi = {c: -v for c, v in COSTI.items()}
    attesi_costi["000000"] = sum(COSTI.values())
    check({c: v for c, v in costi.items() if v != 0} == attesi_costi,
          f"the costs closed onto the profit and loss account, {attesi_costi}: {costi}")
    risultato = saldi(vecchio, f"P.ID_PN = {chiusure['Chiusura ril. utile o perdita']}")
    conto_risultato = "508000" if UTILE > 0 else "508100"
    check(risultato.get(conto_risultato) == -UTILE, f"the year's result of {UTILE} on {conto_risultato}: {risultato}")
    # After the closings every account of the closed year is at zero but the closing
    # balance sheet's own.
    aperti = {c: v for c, v in saldi(vecchio, "1 = 1").items() if v != 0 and c != "020000"}
    check(aperti == {}, f"every account closed: {aperti}")
    # The new year opens each account of the closing balance sheet with its balance, the
    # profit carried forward ("Destinazione dell'utile").
    patrimonio = saldi(vecchio, "P.ID_CAUS <> 5")
    patrimonio["507000"] = -UTILE
    attesi = {c: v for c, v in patrimonio.items() if v != 0 and c != "000000" and c not in ricavi and c not in costi}
    apertura = {c: v for c, v in saldi(p, "P.ID_CAUS = 5").items() if v != 0 and c != "010000"}
    # The customer opens with the deferred invoice, the machine's supplier with its invoice.
    calcolata = APERTURA | {anno_["cliente"]: differite.TOTALE, anno_["conto_fornitore_cespite"]: -anno_cespite.TOTALE}
    check(apertura == attesi == calcolata,
          f"the opening equals the closing balance sheet and {calcolata}: {apertura} against {attesi}")
    check(apertura.get(anno_["fornitore"]) is None, f"the paid supplier opens at zero: {apertura}")
    iva = record(p, "select trim(VARIE) V from APP where ID = 8")
    check(iva == [{"V": f"01/01/{ANNO + 1}"}], f"the new year starts on 1 January: {iva}")


STEPS = [primo_giorno, incasso, cassa_del_giorno, liquidazione, conti_di_gennaio,
         # February to June: a DDT invoiced by the deferred run, February's and March's VAT,
         # a supplier's invoice and credit note booked, the quarter's LIPE, the supplier paid.
         *differite.FEBBRAIO, differite.liquidazione_febbraio, acquisti.fattura_del_fornitore,
         differite.liquidazione_marzo, differite.conti_differiti, acquisti.nota_del_fornitore,
         *differite.MAGGIO, acquisti.pagamento_al_fornitore, acquisti.conti_degli_acquisti,
         # July: the machine bought; December: the balance printed, then the depreciation.
         *anno_cespite.LUGLIO, bilancio_di_dicembre, bilancio_stampato, *anno_cespite.DICEMBRE,
         fine_anno, conti_di_fine_anno]


def run(p):
    anno_ = {}
    try:
        for step in STEPS:
            step(p, anno_)
    finally:
        p.coda.ferma()


PROGRAM_OPTIONS = {"user_folder": True}
