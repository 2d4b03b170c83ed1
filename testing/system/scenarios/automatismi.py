"""The automatism wizard on the demo company (Archivi -> Causali contabili): the causals'
star opens "Causali multiple", whose star opens "Wizard automatismo prima nota"; the EU
purchase case chosen, its three causals picked (a purchase, a self-invoice and a VAT
transfer, the firm's own on the template's accounts), the template's 22 % code typed on the
purchase's cost row and on the self-invoice's revenue row (their template rows on chart
accounts beginning with 8 or 9), the self-invoice's document name the program sets up chosen, "Genera automatismo prima nota"
says "Fatto !"; the editor's "Colori marcatori" opens "Colori Principali", where the first
marker type's colour is typed and ">>>" takes it. Once the program has ended the new automatism is read back: 10 markers,
3 steps, 8 step rows, 1 due-date basis, the rates in the two causals' templates, and the
journal editor's causal list holding it by its negative key, and the colour typed. Then Prima Nota -> new -> the
automatism as causal opens "Scritture multiple": the supplier's name typed, the search it drops down
walked by keyboard (Down into its results, Return on the one found), document number and date, transit customer and self-invoice
date typed, 122 of gross in the VAT line's last cell
and Return there generating the entries, "Salva Scritture"; the three entries are read back in one group, each balanced, the purchase with
122.00 in DARE."""
import datetime

import zelsys
from zelsys import check

CAUSALI = "Causali contabili"
MULTIPLE = "Causali multiple"
WIZARD = "Wizard automatismo prima nota"
# Where each form's client area starts in its X window: the editor is wider than its form
# (the skin's side border, no caption), the wizard narrower (no frame at all).
zelsys.FORMS.update({
    MULTIPLE: ("app/journal/windows/U_CausaliMultiple.zfm", (zelsys.CLIENT_X, 0)),
    WIZARD: ("app/journal/windows/U_AutomatismiWizard.zfm", (0, 0)),
})
COLORI = "Colori Principali"
zelsys.FORMS[COLORI] = ("app/records/windows/U_ColoriPrincipali.zfm", (0, 0))
COLORE = 255  # pure red
# The template's VAT code at 22 %, by the code the rate cells take, and the self-invoice
# name the program sets up at its first start with the reverse charge.
IVA, IVA_NOME = 7, "Iva 22%"
AUTOFATTURA = "AUTOFAT.TD17"
FORM_LARGHEZZA = {COLORI: 520}


def clic_form(p, win, form, nome):
    """A control of a skinned form found in its form file: the window is the form's
    client area (16 less than the form) when shown without the program's frame, else
    that area starts inside the frame."""
    cornice = (0, 0) if win.w == FORM_LARGHEZZA[form] - 16 else (zelsys.CLIENT_X, zelsys.CLIENT_Y)
    x, y = zelsys.control_center(form, nome)
    p.click(win, cornice[0] + x, cornice[1] + y)


# The causals' navigator (the card is narrower than its form: no frame): the star, shown
# by the card after its other buttons were laid out, stands right after "Primo".
STELLA = (32 + 18, zelsys.NAVIGATOR_Y)
# The rates grid (8, 206): "Sottoconto" 90 and "Descrizione" 400 wide, then "Aliq. Iva";
# a title row, 18-pixel rows.
def aliquota(riga):
    return (8 + 90 + 400 + 50, 206 + 28 + 18 * riga)


# The journal editor (900 wide; narrower, it shows without the program's frame): its
# navigator's "Nuovo" (the eleventh 32 px button) and the causal list's arrow.
LARGO_PN = 900
NUOVO_PN = (10 * 32 + 16, 16)
CAUSALE_PN = (8 + 260 - 8, 60 + 10)
MULTIPLA = "Scritture multiple"
# The multiple-entry window (900 wide): "Dati richiesti" at (8, 24) with "Dato" 180 and
# "Valore" 100 wide; "Valori" at (448, 24) with "Descrizione" 100, "Iva" 50, "Imponibile"
# 90, "Imposta" 80, "Totale" 90; a title row, 18-pixel rows; its save button.
def dato(riga):
    return (8 + 180 + 50, 24 + 28 + 18 * riga)


TOTALE = (448 + 100 + 50 + 90 + 80 + 45, 24 + 28)
SALVA = (740 + 72, 570 + 12)


def clic_pn(p, win, punto):
    cornice = (0, 0) if win.w < LARGO_PN else (zelsys.CLIENT_X, zelsys.CLIENT_Y)
    p.click(win, cornice[0] + punto[0], cornice[1] + punto[1])


def prepare(p):
    # The firm's own three causals for its automatism (made in "Causali contabili"), on the
    # template's accounts: the purchase's cost and the self-invoice's revenue are the rows
    # the wizard asks a rate for. Then the supplier and the transit customer.
    p.sql(f"""
INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMPRO, TNUMDOC, TPAG, ACC)
  VALUES (990211, 'Wizard acquisto Cee', 1, 0, 1, 1, 1, 0);
INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (990211, 990211, '7000xx', 'A');
INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (990212, 990211, '910000', 'D');
INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (990213, 990211, '250201', 'D');
INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMPRO, TNUMDOC, TPAG, ACC)
  VALUES (990221, 'Wizard autofattura', 0, 0, 0, 1, 0, 0);
INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (990221, 990221, '3000xx', 'D');
INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (990222, 990221, '900201', 'A');
INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (990223, 990221, '250101', 'A');
INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMPRO, TNUMDOC, TPAG, ACC)
  VALUES (990231, 'Wizard giroconto iva', 2, 0, 0, 0, 0, 0);
INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (990231, 990231, '7000xx', 'D');
INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (990232, 990231, '3000xx', 'A');
INSERT INTO FORN (ID_FOR, RAG, CCON, D) VALUES (990251, 'Fornitore Cee wizard', '7000990251', 0);
INSERT INTO CCC (ID_CLI, N, RAG, URAG, CCON, D) VALUES (990252, 990252, 'Cliente transitorio wizard', 'CLIENTE TRANSITORIO WIZARD', '3000990252', 0);
COMMIT""")


def scegli(p, win, combo, testo):
    """A drop-down list of the wizard: opened with a click, the item found by its first
    letters, taken with Return."""
    prima = p.known_ids()
    p.click_control(win, WIZARD, combo)
    tendina = p.wait_window("zelvora", new_after=prima)
    p.type(testo)
    p.key("Return")
    p.wait_gone(tendina)
    p.shot("scelta-" + combo)


def run(p):
    main = p.start_to_main_window()
    prima = p.known_ids()
    p.choose(main, zelsys.MENU_TITLES.index("Archivi"), 9)
    causali = p.wait_window(CAUSALI, new_after=prima)
    p.shot("causali")
    prima = p.known_ids()
    p.click(causali, *STELLA)
    multiple = p.wait_window(MULTIPLE, new_after=prima)
    p.shot("causali-multiple")
    prima = p.known_ids()
    p.click_control(multiple, MULTIPLE, "NAV1btnStella")
    wizard = p.wait_window(WIZARD, new_after=prima)
    p.shot("wizard")

    scegli(p, wizard, "cxAutomatismo", "Acquisti C")
    scegli(p, wizard, "cbCausale1", "Wizard ac")
    scegli(p, wizard, "cbCausale2", "Wizard au")
    scegli(p, wizard, "cbCausale3", "Wizard gi")
    # Each rate cell clicked, the VAT code typed, Return takes it.
    for riga in (0, 1):
        p.click(wizard, *aliquota(riga))
        p.type(IVA_NOME)
        p.key("Return")
        p.shot(f"aliquota-{riga}")
    p.shot("aliquote")
    scegli(p, wizard, "cbAutofattura", AUTOFATTURA)
    zelsys.expect(p, lambda: p.click_control(wizard, WIZARD, "btnAutomatismo"), "fatto", boxes=1)
    p.wait_gone(wizard)
    p.shot("generato")
    # "Colori marcatori": the first marker type's colour typed, ">>>" takes it and shows
    # its red, green and blue.
    prima = p.known_ids()
    p.click_control(multiple, MULTIPLE, "btnColori")
    colori = p.wait_window(COLORI, new_after=prima)
    p.shot("colori-marcatori")
    clic_form(p, colori, COLORI, "edColore")
    p.key("ctrl+a", "BackSpace")
    p.type(str(COLORE))
    clic_form(p, colori, COLORI, "btnMostra")
    p.shot("colore-scritto")
    zelsys.close_window(p, colori)
    zelsys.close_window(p, multiple)
    zelsys.close_window(p, causali)

    # Prima Nota -> new entry -> the new automatism as its causal: the multiple-entry
    # window opens on it.
    pn = zelsys.expect(p, lambda: p.click(main, *zelsys.toolbar_button(zelsys.TOOLBAR_BUTTONS.index("PrimaNota"))),
                       "prima-nota", boxes=0, window="Prima nota")
    clic_pn(p, pn, NUOVO_PN)
    p.shot("nuova-scrittura")
    prima = p.known_ids()
    clic_pn(p, pn, CAUSALE_PN)
    tendina = p.wait_window("zelvora", new_after=prima)
    p.type("Automatismo C")
    p.key("Return")
    p.wait_gone(tendina)
    multipla = p.wait_window(MULTIPLA, new_after=prima)
    p.shot("scritture-multiple")
    # The supplier by its name: Return on the text typed drops down the search on it
    # (every key kept); Down goes from its text box into the results and Return takes
    # the one found, giving the key.
    clic_pn(p, multipla, dato(0))
    prima = p.known_ids()
    p.type("Fornitore C")
    p.key("Return")
    ricerca = p.wait_window("zelvora", new_after=prima)
    p.shot("ricerca-fornitore")
    p.key("Down")
    p.key("Return")
    p.wait_gone(ricerca)
    p.shot("fornitore-scelto")
    p.key("Return")
    # The other values asked once (the self-invoice's number is proposed), each cell
    # clicked; the customer by its key.
    oggi = datetime.date.today().strftime("%d/%m/%Y")
    for riga, valore in ((1, "77"), (2, oggi), (3, "990252"), (5, oggi)):
        clic_pn(p, multipla, dato(riga))
        p.type(valore)
        p.key("Return")
    # The gross typed in the last cell of the last VAT line: Return there generates.
    clic_pn(p, multipla, TOTALE)
    p.type("122")
    p.key("Return")
    p.shot("scritture-generate")
    clic_pn(p, multipla, SALVA)
    p.wait_gone(multipla)
    p.shot("scritture-salvate")
    zelsys.close_window(p, pn)
    p.end_program(main)

    def numero(sql):
        for line in p.sql(sql).splitlines():
            if line.strip().lstrip("-").isdigit():
                return int(line.strip())
        raise zelsys.Failure(f"no value for {sql}")

    w = numero("select max(ID_CAUS_W) from CAUS_W where CAUS_W = 'Automatismo Cee'")
    conti = (numero(f"select count(*) from CAUSM_MARCATORI where ID_CAUS_W = {w}"),
             numero(f"select count(*) from CAUSM where ID_CAUS_W = {w}"),
             numero(f"select count(*) from CAUSCOLM where ID_CAUS_W = {w}"),
             numero(f"select count(*) from CAUSM_PAG P join CAUSM M on M.ID_CAUSM = P.ID_CAUSM where M.ID_CAUS_W = {w}"))
    check(conti == (10, 3, 8, 1), f"the EU automatism's markers, steps, rows and due-date bases: {conti}")
    iva = numero(f"select count(*) from CAUSCOL where ID_CAUSCOL in (990212, 990222) and ID_IVA = {IVA}")
    check(iva == 2, f"the rates typed went into the two causals' templates: {iva}")
    elenco = numero(f"select count(*) from CAUS_PLUS where ID_CAUS = -{w}")
    check(elenco == 1, "the journal editor's causal list holds the automatism by its negative key")
    gruppo = numero(f"select max(ID_GRUPPO) from GRUPPO where ID_CAUS_W = {w}")
    scritture = numero(f"select count(*) from PN where ID_GRUPPO = {gruppo}")
    check(scritture == 3, f"one entry per step in one group: {scritture}")
    squilibrate = numero(f"select count(*) from (select P.ID_PN from PN P join PNCONT C on C.ID_PN = P.ID_PN "
                         f"where P.ID_GRUPPO = {gruppo} group by P.ID_PN "
                         f"having sum(iif(C.DARAV = 'D', C.CIFRA, -C.CIFRA)) <> 0)")
    check(squilibrate == 0, f"each entry balances: {squilibrate} do not")
    acquisto = numero(f"select cast(sum(C.CIFRA) * 100 as integer) from PN P join PNCONT C on C.ID_PN = P.ID_PN "
                      f"where P.ID_GRUPPO = {gruppo} and P.ID_CAUS = 990211 and C.DARAV = 'D'")
    check(acquisto == 12200, f"the purchase: 100.00 taxable and 22.00 VAT in DARE: {acquisto}")
    colore = numero("select COLORE from CAUSM_TIPO_M where ID_CAUSM_TIPO_M = 1")
    check(colore == COLORE, f"the first marker type's colour as typed in \"Colori marcatori\": {colore}")
    fornitore = numero(f"select NSOGG from PN where ID_GRUPPO = {gruppo} and ID_CAUS = 990211")
    check(fornitore == 990251, f"the supplier picked in the search is the purchase's: {fornitore}")
