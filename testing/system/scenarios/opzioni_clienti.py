"""The customer options from the customer card's navigator "Preferenze" (its drawer):
"Opzioni clienti" opens on the captions' page; the defaults' page; its page "Numeratori" and the tool
"senza buchi", answered at "Sistemata la numerazione"; the window closed. Once the
program has ended: the three live customers numbered 1, 2, 3 by key, the counter 4."""
from vendite import record
import zelsys
from zelsys import check

CLIENTI = (990103, 990107, 990112)
# The options window (a skinned form): the page buttons along its top, the pages below
# (their tabs hidden).
DEFAULT = (242 + 60, 8 + 12)
NUMERATORI = (460 + 55, 8 + 12)
PAGINA = (8 + zelsys.TAB_SHEET_HIDDEN[0], 40 + zelsys.TAB_SHEET_HIDDEN[1])
SENZA_BUCHI = (16 + 190, 60 + 15)


def prepare(p):
    p.sql("UPDATE CCC SET D = 1;\n" + "".join(
        f"INSERT INTO CCC (ID_CLI, N, RAG, URAG, D) VALUES ({k}, {k}, 'Cliente {k}', 'CLIENTE {k}', 0);\n"
        for k in CLIENTI) + "COMMIT;")


def run(p):
    main = p.start_to_main_window()
    card = p.open_toolbar(main, "Clienti", "Clienti")
    prima = p.known_ids()
    p.navigator(card, "Preferenze")
    o = p.wait_window("Opzioni clienti", new_after=prima)
    p.shot("opzioni-clienti")
    p.click_client(o, *DEFAULT)
    p.shot("valori-default")
    p.click_client(o, *NUMERATORI)
    p.shot("numeratori")
    prima = p.known_ids()
    p.click_client(o, PAGINA[0] + SENZA_BUCHI[0], PAGINA[1] + SENZA_BUCHI[1])
    box = p.wait_window("Attenzione !", new_after=prima)
    p.shot("numerazione-sistemata")
    p.answer_box(box)
    zelsys.close_window(p, o)
    zelsys.close_window(p, card)
    p.end_program(main)

    righe = record(p, "select ID_CLI, N from CCC where D = 0 order by ID_CLI")
    check([(r["ID_CLI"], r["N"]) for r in righe] == [(str(k), str(i + 1)) for i, k in enumerate(CLIENTI)],
          f"the live customers numbered 1, 2, 3 by key: {righe}")
    contatore = record(p, "select NUMERO from Numeratori where Tabella = 'CCC'")
    check(contatore == [{"NUMERO": "4"}], f"the counter after them: {contatore}")
