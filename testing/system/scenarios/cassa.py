"""A sale at the classic till: the workstation is set for a Custom XON/XOFF register on
its second serial line, which is our register simulator (a pseudo-terminal pair whose
far end this scenario reads). (its settings already this workstation's, not the company's to carry over). The user chooses Vendite -> "Registratore Cassa", types
an item's code in the receipt's "Articolo" and presses Enter, then "Totale" (cash,
"Contanti"). The register receives the item's line and the cash closing "1T"; the
till's "Preferenze" then "Chiusura giornaliera" list the day, whose "Genera scrittura"
shows the takings entry, saved with "Salva " (the company's old single takings causal
given to every register when the list first opens); the empty till is closed. Once the
program has ended: one type-11 document, numbered, with the item's row and one cash
payment row of its total, and one balanced journal entry of its takings linked to
the register's day."""
import os

import registratore
from vendite import record
import zelsys
from zelsys import check

# The till's default document name, the template's "Cassa".
NOME = 39
ARTICOLO = 990201
CODICE = "VINO0001"
CASSA = "Registratore cassa ---> Cassa"
zelsys.FORMS.update({CASSA: ("app/pos/windows/U_RegCassa.zfm", (0, 0))})
# The firm's own takings causal, kept from an older version in the single setting
# every register takes over when the closures first open.
CAUSALE = 939
# The receipt grid's first row, in "Articolo" (U_RegCassa.zfm: Griglia at 8, 52).
ARTICOLO_RIGA = (8 + 120, 52 + 30)


def prepare(p):
    registratore.collega(p)
    p.sql(f"""
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_IVA, ID_M, ID_PADRE, D) VALUES ({ARTICOLO}, {ARTICOLO}, 'Vino', '{CODICE}', 7, 1, -1, 0);
INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) SELECT FIRST 1 ID_LISTINO, {ARTICOLO}, 10 FROM NOME_LISTINI WHERE CASSA = 1;
INSERT INTO CAUS (ID_CAUS, DESCON, REIVA, ID_TC) VALUES ({CAUSALE}, 'Corrispettivi cassa', 3, 5);
INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES ({CAUSALE}1, {CAUSALE}, '421000', 'D');
INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES ({CAUSALE}2, {CAUSALE}, '900103', 'A');
INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES ({CAUSALE}3, {CAUSALE}, '250101', 'A');
UPDATE APP SET VARIE = '{CAUSALE}' WHERE ID = 102;
COMMIT""")
    registratore.imposta(p)


def run(p):
    master, slave = p.registratore
    main = p.start_to_main_window()
    prima = p.known_ids()
    p.choose(main, zelsys.MENU_TITLES.index("Vendite"), 3)
    w = p.wait_window(CASSA, new_after=prima)
    p.shot("registratore-cassa")
    p.click(w, *ARTICOLO_RIGA)
    p.type(CODICE)
    p.key("Return")
    p.shot("articolo")
    p.click_control(w, CASSA, "soldi")
    byte = registratore.ricevuto(master, b"1T")
    p.shot("contanti")
    check(byte == b'"Vino"1*1220H7R1T', f"the register received the line and the cash closing: {byte!r}")
    registratore.corrispettivi(p, w, CASSA)
    zelsys.close_window(p, w)
    p.end_program(main)
    os.close(master)
    os.close(slave)

    doc = record(p, "select ID_DOC, NUMDOC, cast(TOTALEFATTURA * 100 as integer) T from DOCMAST where ID_TIPODOC = 11")
    check(len(doc) == 1 and int(doc[0]["NUMDOC"]) > 0 and doc[0]["T"] == "1220", f"one numbered receipt of 12,20: {doc}")
    righe = record(p, f"select ID_AAA from DOCDET where ID_DOC = {doc[0]['ID_DOC']}")
    check(righe == [{"ID_AAA": str(ARTICOLO)}], f"the item's row: {righe}")
    incassi = record(p, "select ID_TIPO_INCASSO K, cast(CIFRA * 100 as integer) C from DOCMAST_INCASSO "
                        f"where ID_DOC = {doc[0]['ID_DOC']}")
    check(incassi == [{"K": "1", "C": "1220"}], f"one cash payment row of the total: {incassi}")
    pn = record(p, "select P.ID_PN, (select count(*) from PNCONT C where C.ID_PN = P.ID_PN) N, "
                   "(select cast(sum(iif(DARAV = 'D', CIFRA, -CIFRA)) * 100 as integer) from PNCONT C "
                   "where C.ID_PN = P.ID_PN) S from PN P")
    check(len(pn) == 1 and pn[0]["N"] == "3" and pn[0]["S"] == "0", f"one balanced takings entry of three lines: {pn}")
    link = record(p, f"select ID_PN from CHIUSURE_CASSA where ID_NOMEDOC = {NOME}")
    check(link == [{"ID_PN": pn[0]["ID_PN"]}], f"the register's day linked to the entry: {link}")
    causali = record(p, "select distinct coalesce(ID_CAUS, 0) C from NOMEDOC where ID_TIPODOC = 11")
    vecchia = record(p, "select VARIE from APP where ID = 102")
    check(causali == [{"C": str(CAUSALE)}] and vecchia == [{"VARIE": "0"}],
          f"the old takings causal moved to every register, once: {causali} {vecchia}")
