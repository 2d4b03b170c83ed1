"""The firm's year, February to May 2025: a delivery invoiced at the month's end, the
quarter's VAT settled month by month and its periodic communication (LIPE).

20 February: a transport document on the template's name "DDT" to the firm's customer,
typed in the sales editor: two of the item (2 x 25,00 at 22 %). 28 February: "Fatture
differite" invoices it for good: "Fattura differita" number 2, after January's invoice 1
on the same series, 50,00 + 11,00 VAT, one due date of 61,00 on the day (the customer's
"Rimessa diretta"), left open. 16 March and 16 April: "Iva periodica" settles February
and March. 12 May: "Liquidazione telematica iva" makes the first quarter's communication
("Aggiungi", the quarter just ended proposed), its legal representative's tax code typed
in the header, saves it and writes its LIPE file with "Stampa"; the file is valid against
the official schema (read where it stands) and names him with his role.

The settlements: January's 23,10 (the invoice's 17,60 and the receipt's 5,50) is under
the minimum payment and comes into February as debt; February owes its 11,00 and that
23,10, 34,10 to pay; March has no operation and nothing to settle. The LIPE file has one
module per month with operations, January and February, each with the month's taxable
sales and purchases (the invoice's 80,00 and the receipt's 25,00 in January; the deferred
invoice's 50,00 in February; no purchase) and its settlement's VAT due, VAT deducted,
debt carried and amount to pay.

The postings' effect on the year's accounts (DARE positive), for the closing and the
next year's opening:
- the customer's account: +61,00 (the deferred invoice, not collected: it opens the new
  year with 61,00);
- 250101 "IVA c/vendite": -11,00;
- 900101 "Merci c/vendite": -50,00, closed as revenue: the year's profit +50,00.
The settlements and the LIPE file post nothing."""
import os
import sys
from decimal import Decimal

# Steps of the year scenario, not a scenario of their own: they need its January.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "scenarios"))
import fatture_differite as fd  # noqa: E402
import giorno  # noqa: E402
from giorno import avanti, importo  # noqa: E402
import iva_trimestre  # noqa: E402
import lipe  # noqa: E402
import vendite  # noqa: E402
from vendite import record  # noqa: E402
import zelsys  # noqa: E402
from zelsys import check  # noqa: E402

ANNO = 2025
# The delivery: two of the item at its price of 25,00, at 22 %.
QUANTITA = "2"
IMPONIBILE, IVA = Decimal("50.00"), Decimal("11.00")
TOTALE = IMPONIBILE + IVA
# January's settlement (the invoice's and the receipt's VAT), too small to pay: carried
# into February.
IVA_GENNAIO = Decimal("17.60") + Decimal("5.50")
# The firm's legal representative, who signs its communication: his tax code typed in
# its header, the role the communication proposes (1, "Rappresentante legale") kept.
RAPPRESENTANTE = "VRDGPP70A01E715X"
# "Iva periodica": the months are the first column of the period group "Esercizio", one
# row each.
GENNAIO = (8 + 36, 8 + 24)


def mese(n):
    return GENNAIO[0], GENNAIO[1] + (n - 1) * iva_trimestre.RIGA


# ---- 20 February: the delivery

def ddt(p, anno_):
    main = avanti(p, f"{ANNO}-02-20 09:00:00")
    w = vendite.apri_editor(p, main)
    vendite.clic(p, w, vendite.NUOVO)
    vendite.scegli_nome_documento(p, w, "DDT")
    vendite.scegli_nella_ricerca(p, w, vendite.CLIENTE_CAMPO, giorno.CLIENTE["RAG"].split()[0], "cliente-ddt")
    vendite.riga_articolo(p, w, "tartaruga", QUANTITA)
    vendite.salva(p, w)
    p.shot("ddt-salvato")
    zelsys.close_window(p, w)
    p.end_program(main)


# ---- 28 February: the month's deliveries invoiced

def fatture_differite(p, anno_):
    main = avanti(p, f"{ANNO}-02-28 17:00:00")
    fd.fatture(p, main, True, "fattura-differita")
    p.end_program(main)


# ---- 16 March and 16 April: February's and March's VAT

def liquida(p, giorno_ora, n, passo):
    """"Iva periodica" on the day: month `n` chosen in the period group and settled."""
    main = avanti(p, giorno_ora)
    prima = p.known_ids()
    p.choose(main, zelsys.MENU_TITLES.index("Contabilità"), 3)
    iva = p.wait_window(lipe.IVA, new_after=prima)
    prima = p.signature(iva, *iva_trimestre.FINE_PERIODO)
    p.click(iva, *mese(n))
    p.wait_changed(iva, iva_trimestre.FINE_PERIODO, prima, f"the end date of month {n}")
    p.shot(passo)
    p.click(iva, *lipe.LIQUIDAZIONE)
    p.shot("liquidazione-" + passo)
    p.key("Escape")
    p.wait_gone(iva)
    p.end_program(main)


def liquidazione_febbraio(p, anno_):
    liquida(p, f"{ANNO}-03-16 09:00:00", 2, "febbraio")


def liquidazione_marzo(p, anno_):
    liquida(p, f"{ANNO}-04-16 09:00:00", 3, "marzo")


def conti_differiti(p, anno_):
    """The deferred invoice, its delivery note, its due date and entry, and the two
    months' settlements, from the database."""
    f = record(p, "select D.ID_DOC, D.NUMDOC, D.DATDOC, D.TOTIMPONIBILE, D.TOTIVA, D.TOTALEFATTURA, N.NOMEDOC, "
                  "N.ID_NUM, (select F.ID_NUM from NOMEDOC F where F.NOMEDOC = 'Fattura' and F.ID_TIPODOC = 2) SERIE "
                  "from DOCMAST D join NOMEDOC N on N.ID_NOMEDOC = D.ID_NOMEDOC where D.ID_TIPODOC = 10")
    check(len(f) == 1, f"one deferred invoice: {f}")
    f = f[0]
    check(f["NOMEDOC"] == "Fattura differita" and f["NUMDOC"] == "2" and f["ID_NUM"] == f["SERIE"]
          and f["DATDOC"] == f"{ANNO}-02-28", f"\"Fattura differita\" 2 of 28 February, on the invoices' series: {f}")
    check((importo(f["TOTIMPONIBILE"]), importo(f["TOTIVA"]), importo(f["TOTALEFATTURA"])) == (IMPONIBILE, IVA, TOTALE),
          f"{IMPONIBILE} + {IVA} VAT: {f}")
    nota = record(p, "select D.NUMDOC, D.FLAG, N.NOMEDOC from DOCMAST D join NOMEDOC N on N.ID_NOMEDOC = D.ID_NOMEDOC "
                     "where D.ID_TIPODOC = 0")
    check(nota == [{"NUMDOC": "1", "FLAG": f["ID_DOC"], "NOMEDOC": "DDT"}], f"the DDT 1, invoiced by it: {nota}")
    scadenze = record(p, "select S.SCAD, S.IMPOR, S.PAGATO from SCADFA S join PN P on P.ID_PN = S.ID_PN "
                         f"where P.ID_DOC = {f['ID_DOC']}")
    check(len(scadenze) == 1 and scadenze[0]["SCAD"] == f"{ANNO}-02-28"
          and importo(scadenze[0]["IMPOR"]) == TOTALE and scadenze[0]["PAGATO"] == "0",
          f"one open due date of {TOTALE} on the invoice's day: {scadenze}")
    righe = record(p, "select R.CCO, R.DARAV, R.CIFRA from PNCONT R join PN P on P.ID_PN = R.ID_PN "
                      f"where P.ID_DOC = {f['ID_DOC']} order by R.ID_PNCONT")
    movimenti = {(r["CCO"], r["DARAV"], importo(r["CIFRA"])) for r in righe}
    check(movimenti == {(anno_["cliente"], "D", TOTALE), ("250101", "A", IVA), ("900101", "A", IMPONIBILE)},
          f"its entry: the customer in DARE, VAT and revenue in AVERE: {righe}")
    liq = {r["DAL"]: r for r in record(p, "select DAL, IVA_VENDITE, IVA_CORRISPETTIVI, IVA_ACQUISTO, DEBITO_PREC, "
                                          "CREDITO_PREC, IVA_PAGARE from LIQUIDAZIONE_IVA "
                                          f"where DAL in ('{ANNO}-02-01', '{ANNO}-03-01') and TIPO = 'M'")}
    attesi = {f"{ANNO}-02-01": (IVA, 0, 0, IVA_GENNAIO, 0, IVA + IVA_GENNAIO), f"{ANNO}-03-01": (0, 0, 0, 0, 0, 0)}
    for dal, cifre in attesi.items():
        r = liq.get(dal, {})
        letti = tuple(importo(r.get(c, "-1")) for c in ("IVA_VENDITE", "IVA_CORRISPETTIVI", "IVA_ACQUISTO", "DEBITO_PREC",
                                                        "CREDITO_PREC", "IVA_PAGARE"))
        check(letti == cifre, f"the settlement from {dal}: sales, receipts, purchases, debt and credit carried, to "
                              f"pay {cifre}: {r}")


# ---- 12 May: the first quarter's periodic VAT communication

def comunicazione(p, anno_):
    main = avanti(p, f"{ANNO}-05-12 09:00:00")
    w, l = lipe.apri(p, main)
    prima = p.known_ids()
    lipe.clic(p, l, "btnAggiungi")
    nuova = p.wait_window(lipe.NUOVA, new_after=prima)
    p.shot("nuova-lipe")
    p.click_control(nuova, lipe.NUOVA, "btnOK")
    p.wait_gone(nuova)
    p.shot("lipe-calcolata")
    p.fill_control(l, lipe.LIPE, "edCF_DICHIARANTE", RAPPRESENTANTE)
    p.shot("lipe-dichiarante")
    lipe.clic(p, l, "btnSalva")
    p.shot("lipe-salvata")
    anno_["lipe"] = lipe.stampa(p, l, ANNO)
    zelsys.close_window(p, l)
    zelsys.close_window(p, w)
    p.end_program(main)


def lipe_del_trimestre(p, anno_):
    """The LIPE file: valid, of the firm, one module for January and one for February
    (March had no operation), each with the month's taxable operations and its
    settlement's figures."""
    radice = lipe.valida(anno_["lipe"], giorno.SEDE["CFisc"])
    ns = lipe.NS

    def cifra(modulo, nome):
        return importo(modulo.findtext(ns + nome).replace(",", "."))
    fronte = {e.tag.replace(ns, ""): e.text for e in radice.find(f".//{ns}Frontespizio")}
    check({k: fronte.get(k) for k in ("CodiceFiscale", "AnnoImposta", "CFDichiarante", "CodiceCaricaDichiarante")} ==
          {"CodiceFiscale": giorno.SEDE["CFisc"], "AnnoImposta": str(ANNO), "CFDichiarante": RAPPRESENTANTE,
           "CodiceCaricaDichiarante": "1"}, f"the firm's code, the year, its legal representative: {fronte}")
    moduli = {m.findtext(ns + "Mese"): m for m in radice.iter(ns + "Modulo")}
    check(sorted(moduli) == ["1", "2"], f"a module for January and one for February: {sorted(moduli)}")
    liq = {r["DAL"]: r for r in record(p, "select DAL, IVA_VENDITE, IVA_CORRISPETTIVI, IVA_ACQUISTO, DEBITO_PREC, "
                                          "CREDITO_PREC, IVA_PAGARE from LIQUIDAZIONE_IVA where TIPO = 'M'")}
    # The taxable operations of each month: January's invoice and receipt, February's
    # deferred invoice; no purchase.
    operazioni = {"1": (Decimal("80.00") + Decimal("25.00"), Decimal(0)), "2": (IMPONIBILE, Decimal(0))}
    for n, (attive, passive) in operazioni.items():
        m, s = moduli[n], liq[f"{ANNO}-{int(n):02d}-01"]
        debito = importo(s["IVA_VENDITE"]) + importo(s["IVA_CORRISPETTIVI"])
        letti = {k: cifra(m, k) for k in ("TotaleOperazioniAttive", "TotaleOperazioniPassive", "IvaEsigibile", "IvaDetratta",
                                          "IvaDovuta", "IvaCredito", "DebitoPrecedente", "CreditoPeriodoPrecedente",
                                          "ImportoDaVersare", "ImportoACredito")}
        attesi = {"TotaleOperazioniAttive": attive, "TotaleOperazioniPassive": passive, "IvaEsigibile": debito,
                  "IvaDetratta": importo(s["IVA_ACQUISTO"]),
                  "IvaDovuta": max(debito - importo(s["IVA_ACQUISTO"]), Decimal(0)),
                  "IvaCredito": max(importo(s["IVA_ACQUISTO"]) - debito, Decimal(0)),
                  "DebitoPrecedente": importo(s["DEBITO_PREC"]), "CreditoPeriodoPrecedente": importo(s["CREDITO_PREC"]),
                  "ImportoDaVersare": importo(s["IVA_PAGARE"]), "ImportoACredito": Decimal("0.00")}
        check(letti == {k: importo(v) for k, v in attesi.items()}, f"month {n}'s module against its settlement {s}: {letti}")
    # And by hand: January owes its 23,10, February its 11,00 and January's.
    check((cifra(moduli["1"], "ImportoDaVersare"), cifra(moduli["2"], "DebitoPrecedente"),
           cifra(moduli["2"], "ImportoDaVersare")) == (IVA_GENNAIO, IVA_GENNAIO, IVA + IVA_GENNAIO),
          f"January's {IVA_GENNAIO} carried into February, {IVA + IVA_GENNAIO} to pay")


# The steps by month, for the year's STEPS: February (after January's settlement and its
# checks), March-April, May.
FEBBRAIO = [ddt, fatture_differite]
MARZO_APRILE = [liquidazione_febbraio, liquidazione_marzo, conti_differiti]
MAGGIO = [comunicazione, lipe_del_trimestre]
