"""Correcting a received invoice's entry in "Template Prima Nota" before it is written: the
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


def dare(riga):
    return (8 + 90 + 300 + 55, 134 + 28 + 18 * riga)


def conto(riga):
    return (8 + 45, 134 + 28 + 18 * riga)


def prepare(p):
    contabilizza.prepare(p)
    # An instalment term of the firm's own.
    p.sql("INSERT INTO PAGAMEN (ID_PAG, N, PAGAME, RATE, PAGIVA, INIZ_GG, INT_MM, D) "
          "VALUES (9902, 9902, 'Tre rate prova', 3, 0, 30, 1, 0);"
          "COMMIT;")


def run(p):
    main = p.start_to_main_window()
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
    rate = p.sql("SELECT COUNT(*) || ' ' || SUM(S.IMPOR) || ' ' || MIN(P.ID_PAG) FROM SCADFA S JOIN PN P ON "
                 f"P.ID_PN = S.ID_PN WHERE P.NDOCALFA = '123' AND P.ID_CAUS = {contabilizza.CAUSALE_ACQUISTO};")
    check("3 6.10 9902" in rate, f"the due dates of the term chosen: {rate}")
