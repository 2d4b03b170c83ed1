"""A receipt paid in two kinds at the classic till: the workstation is set for a Custom
XON/XOFF register on its second serial line, our register simulator (a pseudo-terminal
pair whose far end this scenario reads). The user chooses Vendite -> "Registratore
Cassa", types an item's code and presses Enter, then "Multiplo": in "Incasso multiplo"
the keypad types 10 on the first kind ("Assegni") and Enter moves to "Carta", whose
"Salda" takes the 2,20 left; "incassa" pays. The register receives the item's line and
each kind with its own tender: 10,00 by cheque ("1000H2T"), the rest by card closing the
receipt ("3T"). Once the program has ended: one numbered type-11 document with two
payment rows, 10,00 by cheque and 2,20 by card."""
import os

import registratore
from vendite import record
import zelsys
from zelsys import check

ARTICOLO = 990202
CODICE = "VINO0002"
CASSA = "Registratore cassa ---> Cassa"
MULTIPLO = "Incasso multiplo"
zelsys.FORMS.update({CASSA: ("app/pos/windows/U_RegCassa.zfm", (0, 0)),
                     MULTIPLO: ("app/pos/windows/U_RegCassaIncassoMultiplo.zfm", (0, 0))})
# The receipt grid's first row, in "Articolo" (U_RegCassa.zfm: Griglia at 8, 52).
ARTICOLO_RIGA = (8 + 120, 52 + 30)


def prepare(p):
    registratore.collega(p)
    p.sql(f"""
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_IVA, ID_M, ID_PADRE, D) VALUES ({ARTICOLO}, {ARTICOLO}, 'Vino', '{CODICE}', 7, 1, -1, 0);
INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) SELECT FIRST 1 ID_LISTINO, {ARTICOLO}, 10 FROM NOME_LISTINI WHERE CASSA = 1;
COMMIT""")
    registratore.imposta(p)


def run(p):
    master, slave = p.registratore
    main = p.start_to_main_window()
    prima = p.known_ids()
    p.choose(main, zelsys.MENU_TITLES.index("Vendite"), 3)
    w = p.wait_window(CASSA, new_after=prima)
    p.click(w, *ARTICOLO_RIGA)
    p.type(CODICE)
    p.key("Return")
    p.shot("articolo")
    prima = p.known_ids()
    p.click_control(w, CASSA, "Multiplo")
    m = p.wait_window(MULTIPLO, new_after=prima)
    p.shot("incasso-multiplo")
    for tasto in ("Tasto1", "Tasto0", "TastoEnter"):
        p.click_control(m, MULTIPLO, tasto)
    p.click_control(m, MULTIPLO, "BtnSalda")
    p.shot("saldato")
    p.click_control(m, MULTIPLO, "BtnIncassa")
    p.wait_gone(m)
    byte = registratore.ricevuto(master, b"3T")
    p.shot("pagato")
    check(byte == b'"Vino"1*1220H7R1000H2T3T', f"the register received the line, the cheque and the card: {byte!r}")
    zelsys.close_window(p, w)
    p.end_program(main)
    os.close(master)
    os.close(slave)

    doc = record(p, "select ID_DOC, NUMDOC, cast(TOTALEFATTURA * 100 as integer) T from DOCMAST where ID_TIPODOC = 11")
    check(len(doc) == 1 and int(doc[0]["NUMDOC"]) > 0 and doc[0]["T"] == "1220", f"one numbered receipt of 12,20: {doc}")
    incassi = record(p, "select ID_TIPO_INCASSO K, cast(CIFRA * 100 as integer) C from DOCMAST_INCASSO "
                        f"where ID_DOC = {doc[0]['ID_DOC']} order by ID_TIPO_INCASSO")
    check(incassi == [{"K": "2", "C": "220"}, {"K": "3", "C": "1000"}], f"card 2,20 and cheque 10,00: {incassi}")
