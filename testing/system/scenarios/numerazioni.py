"""A firm's own document name (Vendite -> Documenti accompagnatori, "Preferenze" ->
"Apri finestra numerazioni"): in "Impostazioni documenti" the invoice type chosen,
"Nuovo", the name typed, its accounting causal and numbering series picked by name,
"Salva"; "..." beside the charges opens the credits and debits list; both windows closed,
the preferences' after a transport reason of the firm's own is added on "Causali di
trasporto" ("Nuovo", typed, "Salva"). Back in the editor the new name is offered in the list
of names: an invoice of that name for a customer, with one free row, is saved.
Once the program has ended, the name (with the e-invoice type and transport reason a
new invoice name starts with), the new transport reason and the invoice of that name
are read from the company database.

The set-up is the invoice scenario's: a fiscal year, a customer and an item on the
template's 22 % VAT code, sales causal and "Fatture" series."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fattura  # noqa: E402
import vendite  # noqa: E402
import zelsys  # noqa: E402
from zelsys import check, expect  # noqa: E402

NOME = "Fattura banco"

# The editor's "Preferenze", in its form's coordinates.
PREFERENZE = (898 + 40, 98 + 12)
# A page of a page control whose tabs are hidden starts this far inside it.
PAGINA = (4, 24)


def in_pagina(controllo, x, y):
    """A point of a page of the page control at `controllo` (form coordinates)."""
    return controllo[0] + PAGINA[0] + x, controllo[1] + PAGINA[1] + y


# "Preferenze documenti di vendita" (1030 wide), page "Varie".
CASSETTO_W = 1030
APRI_NUMERAZIONI = in_pagina((8, 40), 8 + 150, 300 + 12)
# Its toolbar's "Causali di trasporto", and that page's "Nuovo" and "Salva" icons.
CAUSALI = (80 + 65, 8 + 12)
CAUSALI_NUOVO = in_pagina((8, 40), 80 + 16, 4 + 16)
CAUSALI_SALVA = in_pagina((8, 40), 44 + 16, 4 + 16)
CAUSALE_TRASPORTO = "Omaggio"
# "Impostazioni documenti" (980 wide), page "Documenti".
IMPOSTAZIONI_W = 980
TIPI = in_pagina((8, 40), 8 + 150, 20 + 60)
NUOVO = in_pagina((8, 40), 800 + 60, 20 + 12)
SALVA = in_pagina((8, 40), 800 + 60, 80 + 12)
NOME_CAMPO = in_pagina((8, 40), 470 + 100, 20 + 10)
CAUSALE = in_pagina((8, 40), 470 + 100, 72 + 10)
SERIE = in_pagina((8, 40), 470 + 100, 254 + 10)
ACCREDITI_ADDEBITI = in_pagina((8, 40), 676 + 15, 376 + 10)


def clic(p, win, larghezza, punto):
    """A point of a form `larghezza` wide: inside the program's frame when the window has one."""
    o = (0, 0) if win.w == larghezza - 16 else (zelsys.CLIENT_X, zelsys.CLIENT_Y)
    p.click(win, o[0] + punto[0], o[1] + punto[1])


def scrivi(p, win, larghezza, punto, testo, tab=False):
    clic(p, win, larghezza, punto)
    p.key("ctrl+a")
    p.type(testo)
    if tab:
        p.key("Tab")


def scegli(p, win, punto, testo):
    """A name typed in one of the window's lists, then Tab: the list picks it. The field
    is typed into once to take the focus (the first characters typed just after the click
    may go before the field is ready), then its text typed again whole."""
    scrivi(p, win, IMPOSTAZIONI_W, punto, testo)
    p.key("ctrl+a")
    p.type(testo)
    p.key("Tab")


def scegli_serie(p, win, punto, prefisso):
    """A series picked from its drop-down: the start of its name typed (the list moves to the
    first series that starts so), F4 drops the list down, Enter takes that row. Typed whole,
    the name's "°" would go through a key the X server maps for the moment, which a loaded
    display can deliver as another character."""
    scrivi(p, win, IMPOSTAZIONI_W, punto, prefisso)
    p.key("ctrl+a")
    p.type(prefisso)
    prima = p.known_ids()
    p.key("F4")
    tendina = p.wait_window("zelvora", new_after=prima)
    p.shot("serie-tendina")
    p.key("Return")
    p.wait_gone(tendina)
    p.key("Tab")


def prepare(p):
    fattura.prepare(p)
    # The sales causal as the company names it (the invoice name's).
    p.causale = vendite.valore(p, "select C.DESCON from NOMEDOC N join CAUS C on C.ID_CAUS = N.ID_CAUS "
                                  f"where N.ID_NOMEDOC = {fattura.FATTURA}")
    # No other series' name starts so: typed, it leads the list to "Fatture".
    altre = vendite.valore(p, "select count(*) from NUMERAZIONE where NOME starting with 'Fatture' and NOME <> 'Fatture'")
    check(altre == "0", f"no other series starts with Fatture: {altre}")


def run(p):
    main = p.start_to_main_window(warnings_after_main=0)

    def apri():
        p.choose(main, zelsys.MENU_TITLES.index("Vendite"), 0)
    editor = expect(p, apri, "documenti-accompagnatori", boxes=0, window="Documenti accompagnatori")

    prima = p.known_ids()
    vendite.clic(p, editor, PREFERENZE)
    cassetto = p.wait_window("Preferenze documenti di vendita", new_after=prima)
    p.shot("preferenze")

    prima = p.known_ids()
    clic(p, cassetto, CASSETTO_W, APRI_NUMERAZIONI)
    finestra = p.wait_window("Impostazioni documenti", new_after=prima)
    p.shot("impostazioni-documenti")
    # The types in their order: "Doc. di trasporto", "Scontrino", "XD fatt. Acc." (the invoice).
    clic(p, finestra, IMPOSTAZIONI_W, TIPI)
    p.key("ctrl+Home", "Down", "Down")
    p.shot("tipo-fattura")
    clic(p, finestra, IMPOSTAZIONI_W, NUOVO)
    scrivi(p, finestra, IMPOSTAZIONI_W, NOME_CAMPO, NOME)
    scegli(p, finestra, CAUSALE, p.causale)
    scegli_serie(p, finestra, SERIE, "Fatture")
    p.shot("nuovo-nome")
    clic(p, finestra, IMPOSTAZIONI_W, SALVA)
    p.shot("nome-salvato")
    # "..." beside the charges opens the credits and debits list.
    accrediti = expect(p, lambda: clic(p, finestra, IMPOSTAZIONI_W, ACCREDITI_ADDEBITI), "accrediti-addebiti",
                       boxes=0, window="Accrediti addebiti")
    zelsys.close_window(p, accrediti)
    zelsys.close_window(p, finestra)
    # A transport reason of the firm's own: the registry's "Nuovo" appends a row to type
    # in, "Salva" writes it.
    clic(p, cassetto, CASSETTO_W, CAUSALI)
    p.shot("causali-di-trasporto")
    clic(p, cassetto, CASSETTO_W, CAUSALI_NUOVO)
    p.type(CAUSALE_TRASPORTO)
    p.shot("causale-scritta")
    clic(p, cassetto, CASSETTO_W, CAUSALI_SALVA)
    p.shot("causale-salvata")
    zelsys.close_window(p, cassetto)

    vendite.clic(p, editor, vendite.NUOVO)
    vendite.scegli_nome_documento(p, editor, NOME)
    p.shot("nome-offerto")
    vendite.scegli_nella_ricerca(p, editor, vendite.CLIENTE_CAMPO, "Bianchi", "cliente")
    vendite.clic(p, editor, vendite.DESCRIZIONE)
    p.type("Consulenza")
    vendite.clic(p, editor, vendite.QUANTITA)
    p.key("ctrl+a")
    p.type("1")
    vendite.clic(p, editor, vendite.PREZZO)
    p.key("ctrl+a")
    p.type("100,00")
    vendite.scegli_nella_lista(p, editor, vendite.IVA_RIGA, p.nome_iva)
    vendite.clic(p, editor, vendite.AGGIUNGI)
    vendite.salva(p, editor)
    p.end_program(main)

    nomi = vendite.record(p, "select N.ID_NOMEDOC, N.ID_TIPODOC, N.COD_TD, N.ID_CT, S.NOME from NOMEDOC N "
                            f"join NUMERAZIONE S on S.ID_NUM = N.ID_NUM where N.NOMEDOC = '{NOME}'")
    check(len(nomi) == 1, f"the new name saved once: {nomi}")
    n = nomi[0]
    check((n["ID_TIPODOC"], n["COD_TD"], n["ID_CT"], n["NOME"]) == ("2", "TD01", "1", "Fatture"),
          f"an invoice name on the series, e-invoice type TD01, transport reason 1: {n}")
    causali = vendite.record(p, f"select ID_CT from CT where CAUSALE_TRASPORTO = '{CAUSALE_TRASPORTO}'")
    check(len(causali) == 1 and int(causali[0]["ID_CT"]) > 0, f"the transport reason saved once with its key: {causali}")
    documenti = vendite.record(p, "select D.NUMDOC, D.TOTALEFATTURA from DOCMAST D where D.ID_NOMEDOC = "
                                 f"{n['ID_NOMEDOC']}")
    check(len(documenti) == 1 and documenti[0]["TOTALEFATTURA"] == "122.00",
          f"an invoice of the new name, 100.00 at 22 %: {documenti}")
