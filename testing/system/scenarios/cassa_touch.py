"""A sale at the touch till: the workstation has "RegCassaTouch" on and a Custom XON/XOFF
register on its second serial line, our register simulator (a pseudo-terminal pair whose
far end this scenario reads); the company has one item button, "Pane", and the template's
payment kinds, "Contanti" the first. The user chooses Vendite -> "Registratore Cassa": the touch till opens
filling the screen. A bar code is typed as a reader types it (the item "Vino" is found
150 ms after the last character), then the "Pane" button is touched and "Contanti"
pays. The register receives both lines and the cash closing "1T"; the till shows
"Chiuso" again and is closed. Once the program has ended: one numbered type-11
document with both rows and one cash payment row of its total."""
import os

import registratore
from vendite import record
import zelsys
from zelsys import check

VINO = 990203
PANE = 990204
CODICE = "8000000000024"
CASSA = "Registratore di cassa"


def prepare(p):
    registratore.collega(p)
    p.sql(f"""
INSERT INTO AAA (ID_AAA, N, DES, CODA, CODN, ID_IVA, ID_M, ID_PADRE, D) VALUES ({VINO}, {VINO}, 'Vino', 'VINO0003', '{CODICE}', 7, 1, -1, 0);
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_IVA, ID_M, ID_PADRE, D) VALUES ({PANE}, {PANE}, 'Pane', 'PANE0003', 7, 1, -1, 0);
INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) SELECT FIRST 1 ID_LISTINO, {VINO}, 10 FROM NOME_LISTINI WHERE CASSA = 1;
INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) SELECT FIRST 1 ID_LISTINO, {PANE}, 2 FROM NOME_LISTINI WHERE CASSA = 1;
INSERT INTO AAA_CASSA (ID_AAA_CASSA, ID_AAA, ORD) VALUES (1, {PANE}, 1);
COMMIT""")
    p.ini_set("GENERAL", "RegCassaTouch=1")
    registratore.imposta(p)


def run(p):
    master, slave = p.registratore
    main = p.start_to_main_window()
    prima = p.known_ids()
    p.choose(main, zelsys.MENU_TITLES.index("Vendite"), 3)
    w = p.wait_window(CASSA, new_after=prima)
    p.shot("registratore-touch")
    # The till fills the screen; its layout follows its size (U_RegCassaNew: the item
    # grid at 4, 40 as wide as the receipt panel of 720 leaves; the payment row 94 from
    # the bottom, at 580, "Contanti" its rightmost button of 73 x 76 in steps of 77).
    w = next((x for x in p.windows() if x.id == w.id), w)
    larghezza, altezza = w.w, w.h
    pannello = max(larghezza // 3, 720)
    griglia = max(100, larghezza - pannello - 12)
    sotto = max(500, altezza) - 94
    # The reader types into the till once it has the keyboard: a touch on its receipt rows.
    p.click(w, larghezza - pannello - 4 + 300, 40 + 102 + 100)
    p.type(CODICE)
    p.shot("codice-letto")
    p.click(w, 4 + griglia // 2, 40 + 37)
    p.shot("pane")
    pagamenti = max(200, larghezza - 584)
    p.click(w, 580 + pagamenti - 77 + 36, sotto + 4 + 38)
    byte = registratore.ricevuto(master, b"1T")
    p.shot("contanti")
    check(byte.endswith(b"1T") and b'"Vino"' in byte and b'"Pane"' in byte,
          f"the register received both lines and the cash closing: {byte!r}")
    zelsys.close_window(p, w)
    p.end_program(main)
    os.close(master)
    os.close(slave)

    doc = record(p, "select ID_DOC, NUMDOC, cast(TOTALEFATTURA * 100 as integer) T from DOCMAST where ID_TIPODOC = 11")
    check(len(doc) == 1 and int(doc[0]["NUMDOC"]) > 0, f"one numbered receipt: {doc}")
    righe = record(p, f"select ID_AAA from DOCDET where ID_DOC = {doc[0]['ID_DOC']} order by ID_AAA")
    check(righe == [{"ID_AAA": str(VINO)}, {"ID_AAA": str(PANE)}], f"the two items' rows: {righe}")
    incassi = record(p, "select ID_TIPO_INCASSO K, cast(CIFRA * 100 as integer) C from DOCMAST_INCASSO "
                        f"where ID_DOC = {doc[0]['ID_DOC']}")
    check(incassi == [{"K": "1", "C": doc[0]["T"]}], f"one cash payment row of the total: {incassi}")
