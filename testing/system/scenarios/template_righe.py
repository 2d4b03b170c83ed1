"""Correcting a received invoice's entry in "Template Prima Nota" before it is written: the
firm's instalment term "Tre rate prova" made first in the payment-term card; the
invoice posted as in `contabilizza` comes up in the template; "Modifica", the VAT line
deleted with Ctrl+Del and "OK" to "Cancellare la riga selezionata?", the cost split (3,10
left on it, Insert puts a line before it whose account is typed, 3,00), Down on the last
line adds one that is left empty, the payment term "Tre rate prova" picked in its search
spreads 6,10 over three due dates; "Salva" keeps the balanced entry (the empty line
dropped), "Salva Scritture" and "OK" write it. The company database then holds the entry
with its three lines."""
import importlib.util
import os

import zelsys
from zelsys import check

_spec = importlib.util.spec_from_file_location(
    "contabilizza", os.path.join(os.path.dirname(os.path.abspath(__file__)), "contabilizza.py"))
contabilizza = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(contabilizza)

# "Template Prima Nota" (a plain form): "Modifica", "Salva"; the lines grid at (8, 134) with
# "N°Conto" 90, "Descrizione" 300, "Dare" 110 wide, a title row and 18-pixel rows.
MODIFICA = (230 + 45, 538 + 12)
# "Forma di pagamento" (130, 416), 200 wide: its drop-down button at the right end.
PAGAMENTO = (130 + 200 - 10, 416 + 10)
SALVA = (324 + 45, 538 + 12)
# The payment-term card (skinned; its navigator without pictures, table and filter).
PAGAMENTI = "Pagamenti"
zelsys.FORMS[PAGAMENTI] = ("app/records/windows/U_Pagamenti.zfm", (zelsys.CLIENT_X, zelsys.CLIENT_Y))
NASCOSTI = ("Immagini", "Griglia", "Filtro")
TRE_RATE = "Tre rate prova"


def dare(riga):
    return (8 + 90 + 300 + 55, 134 + 28 + 18 * riga)


def conto(riga):
    return (8 + 45, 134 + 28 + 18 * riga)


def prepare(p):
    contabilizza.prepare(p)


def nuovo_pagamento(p, main):
    """The firm's own instalment term made in its card (Archivi -> "Pagamenti"): "Nuovo",
    three instalments from 30 days a month apart, paid by bank transfer, "Salva"."""
    prima = p.known_ids()
    p.choose(main, zelsys.MENU_TITLES.index("Archivi"), 4)
    w = p.wait_window(PAGAMENTI, new_after=prima)
    p.navigator(w, "Nuovo", hidden=NASCOSTI)
    for campo, valore in (("PAGAME", TRE_RATE), ("RATE", "3"), ("INIZ_GG", "30"), ("INT_MM", "1")):
        p.fill_control(w, PAGAMENTI, campo, valore)
    prima = p.known_ids()
    p.click_control(w, PAGAMENTI, "COD_MP")
    tendina = p.wait_window("zelvora", new_after=prima)
    p.type("MP05")
    p.key("Return")
    p.wait_gone(tendina)
    p.shot("pagamento-compilato")
    p.navigator(w, "Salva", hidden=NASCOSTI)
    p.shot("pagamento-salvato")
    zelsys.close_window(p, w)


def run(p):
    main = p.start_to_main_window()
    nuovo_pagamento(p, main)
    prima = p.known_ids()
    p.choose(main, zelsys.MENU_TITLES.index("Vendite"), 5)
    desk = p.wait_window("Invio / Ricezione documenti", new_after=prima)
    contabilizza.clic(p, desk, contabilizza.FORM_LARGO, contabilizza.BOT_RICEVUTE)
    prima = p.known_ids()
    contabilizza.clic(p, desk, contabilizza.FORM_LARGO, contabilizza.RICEVUTE_CONTABILIZZA)
    importa = p.wait_window("Fatture XML", new_after=prima)
    contabilizza.scegli_causale(p, importa)
    prima = p.known_ids()
    contabilizza.clic(p, importa, contabilizza.FORM_LARGO, contabilizza.IMPORTA)
    modello = p.wait_window("Template Prima Nota", new_after=prima)
    p.shot("template")
    p.click(modello, *MODIFICA)
    # The VAT line (the third: supplier, cost, VAT) deleted after the question.
    p.click(modello, *dare(2))
    prima = p.known_ids()
    p.key("ctrl+Delete")
    box = p.wait_window("Attenzione !", new_after=prima)
    p.shot("cancellare-riga")
    p.answer_box(box, "OK")
    p.wait_gone(box)
    p.shot("riga-cancellata")
    # The cost split: 3,10 left on it, a line inserted before it with its account typed and 3,00.
    p.click(modello, *dare(1))
    p.type("3,10")
    p.key("Return")
    p.key("Insert")
    p.click(modello, *conto(1))
    p.type("911000")
    p.key("Return")
    p.shot("conto-digitato")
    p.click(modello, *dare(1))
    p.type("3")
    p.key("Return")
    p.click(modello, *dare(2))
    p.key("Down")
    p.shot("riga-aggiunta")
    # The payment term from its search: the due dates follow, over the VAT lines.
    prima = p.known_ids()
    p.click(modello, *PAGAMENTO)
    ricerca = p.wait_window("zelvora", new_after=prima)
    p.shot("ricerca-pagamento")
    # Down from the text box into the list (by description: Bonifico, Ri.Ba., Rimessa,
    # Tre rate prova), to the fourth row, and Return takes it.
    p.key("Down", "Down", "Down", "Down", "Return")
    p.wait_gone(ricerca)
    p.shot("pagamento-scelto")
    p.click(modello, *SALVA)
    p.shot("salvata")
    prima = p.known_ids()
    p.click(modello, *contabilizza.SALVA_SCRITTURE)
    box = p.wait_window("Attenzione !", new_after=prima)
    p.answer_box(box, "OK")
    p.wait_gone(modello)
    p.shot("registrata")
    zelsys.close_window(p, desk)
    p.end_program(main)
    righe = p.sql("SELECT L.CCO || ' ' || L.DARAV || ' ' || L.CIFRA FROM PNCONT L JOIN PN P ON P.ID_PN = L.ID_PN "
                  f"WHERE P.NDOCALFA = '123' AND P.ID_CAUS = {contabilizza.CAUSALE_ACQUISTO} ORDER BY L.DARAV;")
    for attesa in ("7000009901 A 6.10", "910000 D 3.10", "911000 D 3.00"):
        check(attesa in righe, f"no line {attesa}: {righe}")
    conta = p.sql("SELECT COUNT(*) FROM PNCONT L JOIN PN P ON P.ID_PN = L.ID_PN "
                  f"WHERE P.NDOCALFA = '123' AND P.ID_CAUS = {contabilizza.CAUSALE_ACQUISTO};")
    check(conta.split()[-1] == "3", f"the entry's lines: {conta}")
    rate = p.sql("SELECT COUNT(*) || ' ' || SUM(S.IMPOR) || ' ' || MIN(T.PAGAME) FROM SCADFA S JOIN PN P ON "
                 "P.ID_PN = S.ID_PN JOIN PAGAMEN T ON T.ID_PAG = P.ID_PAG WHERE P.NDOCALFA = '123' "
                 f"AND P.ID_CAUS = {contabilizza.CAUSALE_ACQUISTO};")
    check(f"3 6.10 {TRE_RATE}" in rate, f"the due dates of the term chosen: {rate}")
    termine = p.sql(f"SELECT RATE || ' ' || INIZ_GG || ' ' || INT_MM || ' ' || TRIM(COD_MP) FROM PAGAMEN "
                    f"WHERE PAGAME = '{TRE_RATE}';")
    check("3 30 1 MP05" in termine, f"the term as made in its card: {termine}")
