"""The asset register (Contabilità -> Cespiti) on the demo company: the navigator's
"Nuovo" starts a new asset with the focus on its description, typed, and Esc saves it.
Then on the "Operazioni" page "Genera scritture di ammortamento" previews the year's
instalment of the asset the set-up gave the company (a press of 10.000,00 in the
template's category of machines "1212", ordinary, in service since the year's start),
and its button, confirmed with "OK", writes it; Esc closes the register. Once the
program has ended the new asset is in the database, with ordinary depreciation (type 0)
and a key of its own, and the instalment of 750,00 (the category's 15 % halved in the
first year) is both a journal entry dated the year's end on the category's accounts and
a movement of the asset on its debit line."""
import datetime
import os
import sys
from decimal import Decimal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zelsys  # noqa: E402
from zelsys import check, expect  # noqa: E402

DESCRIZIONE = "Tornio a controllo numerico"
PRESSA, COSTO_PRESSA = "Pressa di sistema", Decimal("10000.00")
# The register's navigator at the top of its client area (the window's corner), 32
# pixels a button: first, journal, print, search, delete, edit, new, save, ...
NUOVO = (32 * 6 + 16, 18)
FORM = "Cespiti"
ANTEPRIMA = "Anteprima scritture ammortamento"
zelsys.FORMS[FORM] = ("app/vat/windows/U_Cespiti.zfm", (0, 0))
zelsys.FORMS[ANTEPRIMA] = ("app/vat/windows/U_PreAmmortamentoCespiti.zfm", (0, 0))


def prepare(p):
    # The year scenario's machine names the template's category and its accounts, which
    # imports this file: read once both are loaded.
    import anno_cespite
    oggi = datetime.date.today()
    inizio = oggi.replace(day=1)
    fine = inizio.replace(year=inizio.year + 1) - datetime.timedelta(days=1)
    p.fine = fine
    # The firm's press, in service since the year's start, its purchase as its first
    # movement: the category brings its rates and accounts, as when picked in the register.
    p.sql(f"""
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (8, '{inizio:%d/%m/%Y}') MATCHING (ID);
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (82, '{fine:%d/%m/%Y}') MATCHING (ID);
INSERT INTO CESPITI (ID_CES, DESCRIZIONE, TIPOAMMORTAMENTO, ENTRATAFUNZIONE, CCO_CAT, CCO_CESPITE, ALIQORDINARIA,
  ALIQACCELERATA, CCO_CONTOAMMORTAMENTO, CCO_CONTOFONDOAMM, CCO_CONTOAMMANTICIPATO, CCO_CONTOFONDOAMMANT, CCO_PLUS,
  CCO_MINUS)
  SELECT 9801, '{PRESSA}', 0, '{inizio:%Y-%m-%d}', CCO_CATEGORIA, CCO_CONTOCESPITE, ALIQORDINARIA, ALIQACCELERATA,
    CCO_CONTOAMMORTAMENTO, CCO_CONTOFONDOAMM, CCO_CONTOAMMANTICIPATO, CCO_CONTOFONDOAMMANT, CCO_PLUS, CCO_MINUS
  FROM CATCESPITI WHERE CCO_CATEGORIA = '{anno_cespite.CATEGORIA}';
INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, DESCRIZIONE, VARIAZIONE_IMPORTO, RATA)
  VALUES (9801, 9801, '{inizio:%Y-%m-%d}', 1, 'Acquisto pressa', {COSTO_PRESSA}, 0);
COMMIT""")
    check("9801" in p.sql("select ID_CES from CESPITI where ID_CES = 9801"),
          f"the press: no category {anno_cespite.CATEGORIA} in the template")


def genera_ammortamento(p, w):
    """The register's "Operazioni" page: "Genera scritture di ammortamento" previews the
    year's instalments, its button and "OK" to the question write them."""
    p.click_control(w, FORM, "btnOperazioni")
    p.shot("operazioni")
    before = p.known_ids()
    p.click_control(w, FORM, "btnGeneraAmmortamento")
    a = p.wait_window(ANTEPRIMA, new_after=before)
    p.shot("anteprima")
    boxes = zelsys.box_ids(p)
    p.click_control(a, ANTEPRIMA, "btnInserisci")
    b = p.wait_window("Attenzione !", new_after=boxes)
    p.shot("domanda")
    p.answer_box(b, "OK")
    p.wait_gone(a)
    p.shot("scritture-inserite")


def run(p):
    main = p.start_to_main_window()

    def apri():
        p.choose(main, zelsys.MENU_TITLES.index("Contabilità"), 5)
    w = expect(p, apri, "cespiti", boxes=0, window="Cespiti")
    p.click(w, *NUOVO)
    p.type(DESCRIZIONE)
    p.shot("nuovo-cespite")
    p.key("Escape")
    p.shot("cespite-salvato")

    genera_ammortamento(p, w)
    p.click_control(w, FORM, "btnCespiti")
    p.key("Escape")
    p.wait_gone(w)
    p.end_program(main)

    import anno_cespite
    ammortamento, fondo = anno_cespite.CONTO_AMMORTAMENTO, anno_cespite.CONTO_FONDO
    quota = (COSTO_PRESSA * anno_cespite.PERCENTUALE / 100).quantize(Decimal("0.01"))
    righe = p.sql("select DESCRIZIONE || '/' || TIPOAMMORTAMENTO from CESPITI where ID_CES > 0")
    check(f"{DESCRIZIONE}/0" in righe, f"the asset saved from the register: {righe}")
    causale = f"Amm.to {PRESSA}"
    scrittura = p.sql("select P.CAUSALE || '/' || P.DATREG || '/' || R.DARAV || R.CCO || '/' || R.CIFRA from PN P "
                      f"join PNCONT R on R.ID_PN = P.ID_PN where P.CAUSALE = '{causale}' order by R.ID_PNCONT")
    check(f"{causale}/{p.fine:%Y-%m-%d}/D{ammortamento}/{quota}" in scrittura
          and f"{causale}/{p.fine:%Y-%m-%d}/A{fondo}/{quota}" in scrittura,
          f"the instalment's journal entry on the category's accounts: {scrittura}")
    rata = p.sql("select A.ACC_ESERCIZIO || '/' || A.DATA || '/' || R.CCO from AMMORTAMENTO A join PNCONT R on "
                 "R.ID_PNCONT = A.ID_PNCONT where A.ID_CES = 9801 and A.ID_OP = 3")
    check(f"{quota}/{p.fine:%Y-%m-%d}/{ammortamento}" in rata, f"the instalment movement on the entry's debit line: {rata}")
