"""The firm's machine in the year scenario: bought in July, depreciated at the year's end.

15 July 2025: a new supplier typed in its card ("Fornitori"); its invoice of the machine
(10.000,00 + 22 % VAT) booked in "Prima nota" on the template's quick purchase causal
"Fattura di acquisto veloce", whose "Inserimento rapido" takes the supplier, the document
and the cost line on the asset's account "Macchinari" (121200); then the machine entered in
the asset register ("Cespiti"): "Nuovo", its description, the template category "1212"
(Macchinari: 15 % ordinary, depreciation 941103, fund 191400) picked in its search, in
service from the invoice's day; its first movement ("Nuovo movimento"), a purchase dated
that day, the invoice's document and the machine's value on the purchase page.
31 December, before the closing: "Genera scritture di ammortamento" on the register's
"Operazioni" page previews the year's instalment, its button and "OK" write it: the
ordinary rate halved in the first year, 7,5 % of 10.000,00, 750,00 dated 31/12/2025.

Effect on the accounts of the year (DARE positive), for the year scenario's figures:
  121200 Macchinari                       +10.000,00  (the invoice's cost line)
  250201 IVA c/acquisti                    +2.200,00  (the invoice's VAT)
  the supplier's account                  -12.200,00  (the invoice's total, unpaid)
  941103 Ammortamento macchinari              +750,00  (the instalment: a cost, the result -750,00)
  191400 Fondo ammortamento macchinari        -750,00  (the instalment's fund)
The closing moves 941103 onto the profit and loss account with the other costs; the new
year opens 121200, 250201, the supplier and 191400 with these balances.

Run on its own (`run`), the same steps on a new firm from its first start in July, with the
fiscal year from 1 January, read back as in the year."""
import datetime
import os
import sys
from decimal import Decimal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import automatismi  # noqa: E402
import giorno  # noqa: E402
from giorno import avanti, importo  # noqa: E402
import cespiti  # noqa: E402
import vendite  # noqa: E402
from vendite import record  # noqa: E402
import zelsys  # noqa: E402
from zelsys import check, expect  # noqa: E402

ANNO = 2025
FORNITORE = {"RAG": "Officine Meccaniche Brenta S.p.A.", "PIVA": "00743110157", "INDI": "Via dell'Industria 8",
             "LOCALITA": "Padova", "CAP": "35129", "PROV": "PD"}
DOCUMENTO, DATA_DOCUMENTO = "FT-412", f"15/07/{ANNO}"
MACCHINA = "Fresatrice a controllo numerico"
COSTO, IVA = Decimal("10000.00"), Decimal("2200.00")
COSTO_DIGITATO = f"{COSTO:.2f}".replace(".", ",")  # as typed on an Italian desktop
TOTALE = COSTO + IVA
# The template's category of machines and its accounts.
CATEGORIA, CONTO_CESPITE, CONTO_AMMORTAMENTO, CONTO_FONDO = "1212", "121200", "941103", "191400"
# The first year's instalment: the ordinary 15 % halved.
PERCENTUALE = Decimal("7.5")
QUOTA = (COSTO * PERCENTUALE / 100).quantize(Decimal("0.01"))
FINE_ANNO = datetime.date(ANNO, 12, 31)

FORM_FORNITORI = "Fornitori"
FORM = cespiti.FORM
MOVIMENTO = "Movimento cespite"
VELOCE = "Inserimento rapido"
zelsys.FORMS.setdefault(FORM_FORNITORI, ("app/records/windows/U_Fornitori.zfm", (zelsys.CLIENT_X, zelsys.CLIENT_Y)))
zelsys.FORMS.setdefault(MOVIMENTO, ("app/vat/windows/U_CespitiMovimento.zfm", (0, 0)))
zelsys.FORMS.setdefault(VELOCE, ("app/journal/windows/U_FPnVeloce.zfm", (0, 0)))
# The register's navigator: "Salva" the button after "Nuovo".
NUOVO, SALVA = cespiti.NUOVO, (cespiti.NUOVO[0] + 32, cespiti.NUOVO[1])
# The journal editor's navigator: "Salva" the button after "Nuovo".
SALVA_PN = (automatismi.NUOVO_PN[0] + 32, automatismi.NUOVO_PN[1])
CAUSALE_VELOCE = "Fattura di acquisto veloce"
# A grid's cell: the grid's corner, the widths of the columns before it, a title row and
# 18-pixel rows.
TITOLO, RIGA = 28, 18


def cella(form, griglia, colonne_prima, larghezza, riga=0):
    x, y, _, _ = zelsys.form_controls(form)[griglia]
    return (x + colonne_prima + larghezza // 2, y + TITOLO + RIGA * riga)


def clic_cella(p, win, form, griglia, colonne_prima, larghezza, riga=0):
    dx, dy = zelsys.FORMS[form][1]
    cx, cy = cella(form, griglia, colonne_prima, larghezza, riga)
    p.click(win, dx + cx, dy + cy)


# ---- 15 July: the supplier, its invoice in "Prima nota", the machine in "Cespiti"

def fornitore(p, anno_):
    main = avanti(p, f"{ANNO}-07-15 09:00:00")
    giorno.nuova_anagrafica(p, main, FORM_FORNITORI, FORNITORE, "fornitore")
    p.end_program(main)
    # The supplier's number, as its card shows it, is what the quick entry asks for.
    righe = record(p, f"select ID_FOR, CCON from FORN where PIVA containing '{FORNITORE['PIVA']}'")
    check(len(righe) == 1, f"the new supplier: {righe}")
    anno_["fornitore_cespite"] = righe[0]["ID_FOR"]
    anno_["conto_fornitore_cespite"] = righe[0]["CCON"]


def fattura_macchina(p, anno_):
    """The supplier's invoice on the quick purchase causal: the supplier by its number, the
    document, the causal's first cost line moved onto the machines' account and its taxable
    amount typed (the VAT follows from the line's 22 %), "Ok", and the entry saved."""
    main = avanti(p, f"{ANNO}-07-15 10:00:00")
    pn = expect(p, lambda: p.click(main, *zelsys.toolbar_button(zelsys.TOOLBAR_BUTTONS.index("PrimaNota"))),
                "prima-nota-acquisto", boxes=0, window="Prima nota")
    automatismi.clic_pn(p, pn, automatismi.NUOVO_PN)
    p.shot("nuova-scrittura")
    prima = p.known_ids()
    automatismi.clic_pn(p, pn, automatismi.CAUSALE_PN)
    tendina = p.wait_window("zelvora", new_after=prima)
    p.type(CAUSALE_VELOCE)
    p.key("Return")
    p.wait_gone(tendina)
    veloce = p.wait_window(VELOCE, new_after=prima)
    p.shot("inserimento-rapido")
    p.fill_control(veloce, VELOCE, "ID_FOR", anno_["fornitore_cespite"])
    p.key("Tab")
    p.fill_control(veloce, VELOCE, "NDOCALFA", DOCUMENTO)
    p.fill_control(veloce, VELOCE, "DATDOC", DATA_DOCUMENTO)
    p.key("Tab")
    clic_cella(p, veloce, VELOCE, "GrPNCONT", 0, 90)
    p.key("ctrl+a")
    p.type(CONTO_CESPITE)
    p.key("Return")
    clic_cella(p, veloce, VELOCE, "GrPNCONT", 90 + 200 + 60, 90)
    p.key("ctrl+a")
    p.type(COSTO_DIGITATO)
    p.key("Return")
    p.shot("fattura-macchina-digitata")
    p.click_control(veloce, VELOCE, "cxOK")
    p.wait_gone(veloce)
    p.shot("fattura-macchina-in-prima-nota")
    automatismi.clic_pn(p, pn, SALVA_PN)
    p.shot("fattura-macchina-salvata")
    zelsys.close_window(p, pn)
    p.end_program(main)


def scegli(p, w, campo, testo, passo):
    """An account box of the register: its search dropped down (F4), the code typed, and
    once the result shows, Down to it and Return to take it, as in the journal's searches."""
    vendite.scegli_dal_campo(p, lambda: p.click_control(w, FORM, campo), testo, f"ricerca-{passo}")
    p.shot(f"{passo}-scelto")


def apri_registro(p, main, avvisi=0):
    """The register from the Contabilità menu; `avvisi` the company's warnings its first
    reading of the day brings (on the year's last day, the advice on the new year)."""
    return expect(p, lambda: p.choose(main, zelsys.MENU_TITLES.index("Contabilità"), 5), "cespiti", boxes=avvisi,
                  window=FORM)


def cespite(p, anno_):
    """The machine in the register: new asset, description, category, entry into service;
    saved; then its purchase on the movement window's purchase page."""
    main = avanti(p, f"{ANNO}-07-15 11:00:00")
    w = apri_registro(p, main)
    p.click(w, *NUOVO)
    p.shot("nuovo-cespite")
    p.fill_control(w, FORM, "DESCRIZIONE", MACCHINA)
    p.shot("descrizione")
    scegli(p, w, "DES_CAT", CATEGORIA, "categoria")
    # The category brings its depreciation accounts and rates, not the asset's own
    # sub-account: the machines' account, as on the invoice.
    scegli(p, w, "DES_CESPITE", CONTO_CESPITE, "sottoconto-cespite")
    p.fill_control(w, FORM, "ENTRATAFUNZIONE", DATA_DOCUMENTO)
    p.key("Tab")
    p.shot("cespite-compilato")
    prima = p.known_ids()
    p.click_control(w, FORM, "btnNuovoMovimento")
    m = p.wait_window(MOVIMENTO, new_after=prima)
    p.shot("movimento-acquisto")
    p.fill_control(m, MOVIMENTO, "SOGGETTO", FORNITORE["RAG"])
    p.fill_control(m, MOVIMENTO, "NUMDOC", DOCUMENTO)
    # The purchase page's list, empty: "Matricola", "Descrizione", "Valore", 120 wide
    # each; Down on it starts its row.
    clic_cella(p, m, MOVIMENTO, "gAcquisto", 120, 120)
    p.key("Down")
    clic_cella(p, m, MOVIMENTO, "gAcquisto", 120, 120)
    p.type(MACCHINA)
    p.key("Return")
    clic_cella(p, m, MOVIMENTO, "gAcquisto", 240, 120)
    p.type(COSTO_DIGITATO)
    p.key("Return")
    p.shot("acquisto-digitato")
    p.click_control(m, MOVIMENTO, "btnSalva")
    p.wait_gone(m)
    p.shot("acquisto-salvato")
    # The asset, back in edit after its movement, saved before the register closes.
    p.click(w, *SALVA)
    p.shot("cespite-salvato")
    zelsys.close_window(p, w)
    p.end_program(main)


# ---- 31 December: the year's depreciation, before the closing

def ammortamento(p, anno_):
    """"Genera scritture di ammortamento" previews every asset's instalment; its button and
    "OK" write them; the register closed."""
    main = avanti(p, f"{ANNO}-12-31 09:00:00")
    w = apri_registro(p, main, avvisi=1)
    cespiti.genera_ammortamento(p, w)
    p.click_control(w, FORM, "btnCespiti")
    p.key("Escape")
    p.wait_gone(w)
    p.end_program(main)


def conti_del_cespite(p, anno_):
    """Read back once the program has ended: the invoice's entry and VAT, the asset with its
    category's accounts and rate, its purchase, the instalment and its entry."""
    fornitore = anno_["conto_fornitore_cespite"]
    fattura = record(p, "select R.CCO, R.DARAV, R.CIFRA from PNCONT R join PN P on P.ID_PN = R.ID_PN "
                        f"where P.NDOCALFA = '{DOCUMENTO}' order by R.ID_PNCONT")
    righe = [(r["CCO"], r["DARAV"], importo(r["CIFRA"])) for r in fattura]
    check(righe == [(fornitore, "A", TOTALE), (CONTO_CESPITE, "D", COSTO), ("250201", "D", IVA)],
          f"the invoice: the supplier credited, the machine and the VAT debited: {righe}")
    iva = record(p, "select V.IMPONIBILE, V.IMPOSTA, I.ALIVA from REIV V join PN P on P.ID_PN = V.ID_PN "
                    f"join IVA I on I.ID_IVA = V.ID_IVA where P.NDOCALFA = '{DOCUMENTO}'")
    check([(importo(r["IMPONIBILE"]), importo(r["IMPOSTA"]), importo(r["ALIVA"])) for r in iva]
          == [(COSTO, IVA, Decimal("22.00"))], f"the invoice's VAT register line at 22 %: {iva}")
    ces = record(p, "select ID_CES, CCO_CAT, CCO_CONTOAMMORTAMENTO A, CCO_CONTOFONDOAMM F, TIPOAMMORTAMENTO T, "
                    f"ALIQORDINARIA O, ENTRATAFUNZIONE E from CESPITI where DESCRIZIONE = '{MACCHINA}'")
    check(len(ces) == 1 and (ces[0]["CCO_CAT"], ces[0]["A"], ces[0]["F"], ces[0]["T"], importo(ces[0]["O"]),
                             ces[0]["E"]) == (CATEGORIA, CONTO_AMMORTAMENTO, CONTO_FONDO, "0", Decimal("15.00"),
                                              f"{ANNO}-07-15"),
          f"the machine with its category's accounts and rate, ordinary, in service from the invoice: {ces}")
    movimenti = record(p, "select ID_OP, DATA, VARIAZIONE_IMPORTO V, IMPORTO_AGGIORNATO S, PERC, ACC_ESERCIZIO Q, "
                          "TOT_ACC T, RESIDUO_AMM R, RATA, ID_PNCONT, NUMDOC from AMMORTAMENTO "
                          f"where ID_CES = {ces[0]['ID_CES']} order by DATA, RATA")
    check(len(movimenti) == 2, f"the purchase and the instalment: {movimenti}")
    acquisto, rata = movimenti
    check((acquisto["ID_OP"], acquisto["DATA"], importo(acquisto["V"]), importo(acquisto["S"]), acquisto["NUMDOC"])
          == ("1", f"{ANNO}-07-15", COSTO, COSTO, DOCUMENTO), f"the purchase of {COSTO}: {acquisto}")
    check((rata["ID_OP"], rata["DATA"], importo(rata["PERC"]), importo(rata["Q"]), importo(rata["T"]),
           importo(rata["R"]), rata["RATA"]) == ("3", f"{FINE_ANNO}", PERCENTUALE, QUOTA, QUOTA, COSTO - QUOTA, "1"),
          f"the first instalment at half the rate, {QUOTA}, the fund and the residual: {rata}")
    scrittura = record(p, "select P.DATREG, R.CCO, R.DARAV, R.CIFRA, R.ID_PNCONT from PNCONT R "
                          "join PN P on P.ID_PN = R.ID_PN "
                          f"where P.ID_PN = (select ID_PN from PNCONT where ID_PNCONT = {rata['ID_PNCONT'] or 0}) "
                          "order by R.ID_PNCONT")
    check([(r["DATREG"], r["CCO"], r["DARAV"], importo(r["CIFRA"])) for r in scrittura]
          == [(f"{FINE_ANNO}", CONTO_AMMORTAMENTO, "D", QUOTA), (f"{FINE_ANNO}", CONTO_FONDO, "A", QUOTA)],
          f"the instalment's entry on the category's accounts, dated the year's end, its debit line the movement's: "
          f"{scrittura}")


LUGLIO = [fornitore, fattura_macchina, cespite]
DICEMBRE = [ammortamento, conti_del_cespite]
PROGRAM_OPTIONS = {"user_folder": True}


def prepare(p):
    p.clock = f"{ANNO}-07-15 08:00:00"


def run(p):
    main = p.start_to_main_window(fiscal_year=f"01/01/{ANNO}")
    p.end_program(main)
    anno_ = {}
    for step in LUGLIO + DICEMBRE:
        step(p, anno_)
