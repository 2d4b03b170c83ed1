"""A day at the classic till of a firm with no fiscal register, as the installation sets
it up: no register ("Nessun registratore di cassa collegato") and the template's till
document "Cassa". The till says so in its title. An item with 5 in stock is sold for
cash ("Totale"); "Azzeramento fiscale", confirmed, opens "Chiusura fiscale cassa" filled
with the day's saved receipts, saved with "Salva"; "Preferenze", "Chiusura giornaliera"
and "Genera scrittura" post the day's takings; "Iva periodica" then settles the month.
Once the program has ended: the receipt numbered on "Cassa", the stock 4, the fiscal
closure of 12,20 in one receipt, the takings entry and the month's settlement with the
receipt's 2,20 of VAT."""
import datetime

import registratore
from vendite import record
import zelsys
from zelsys import check

ARTICOLO = 990205
CODICE = "VINO0005"
CASSA = "Registratore cassa ---> Cassa - Nessun registratore di cassa collegato"
AZZERAMENTO = "Azzeramento registratore"
CHIUSURA = "Chiusura fiscale cassa"
zelsys.FORMS.update({CASSA: ("app/pos/windows/U_RegCassa.zfm", (0, 0)),
                     AZZERAMENTO: ("app/pos/windows/U_EcrAzzeramento.zfm", (0, 0)),
                     CHIUSURA: ("app/pos/windows/U_RegCassaChiusura.zfm", (0, 0))})
# The receipt grid's first row, in "Articolo" (U_RegCassa.zfm: Griglia at 8, 52).
ARTICOLO_RIGA = (8 + 120, 52 + 30)
# "Iva periodica": the tab "Liquidazione", the third of four equal tabs.
LIQUIDAZIONE = (8 + 1084 * 5 // 8, 146 + 10)


def prepare(p):
    # A fiscal year that starts with this month, so that "Iva periodica" opens on it.
    inizio = datetime.date.today().replace(day=1)
    fine = inizio.replace(year=inizio.year + 1) - datetime.timedelta(days=1)
    p.inizio = inizio
    p.sql(f"""
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (8, '{inizio:%d/%m/%Y}') MATCHING (ID);
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (82, '{fine:%d/%m/%Y}') MATCHING (ID);
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_IVA, ID_M, ID_PADRE, D) VALUES ({ARTICOLO}, {ARTICOLO}, 'Vino', '{CODICE}', 7, 1, -1, 0);
INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) SELECT FIRST 1 ID_LISTINO, {ARTICOLO}, 10 FROM NOME_LISTINI WHERE CASSA = 1;
INSERT INTO CARICO (ID_CARICO, CS, DATDOC, NOTE) VALUES (990205, 'C', '{inizio:%Y-%m-%d}', 'Carico iniziale');
INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, QUAN, PREZZO, ID_M, CS) VALUES (990205, {ARTICOLO}, 5, 4, 1, 'C');
COMMIT""")


def run(p):
    main = p.start_to_main_window()
    prima = p.known_ids()
    p.choose(main, zelsys.MENU_TITLES.index("Vendite"), 3)
    # Its title tells the cashier the till has no register.
    w = p.wait_window(CASSA, new_after=prima)
    p.shot("cassa-senza-registratore")
    p.click(w, *ARTICOLO_RIGA)
    p.click(w, *ARTICOLO_RIGA)
    p.type(CODICE)
    p.key("Return")
    p.shot("articolo")
    p.click_control(w, CASSA, "soldi")
    p.shot("contanti")
    # The fiscal closure of the day, from its saved receipts.
    prima = p.known_ids()
    p.click_control(w, CASSA, "Azzeramento")
    azzera = p.wait_window(AZZERAMENTO, new_after=prima)
    prima = p.known_ids()
    p.click_control(azzera, AZZERAMENTO, "BtnOk")
    box = p.wait_window("Attenzione !", new_after=prima)
    p.shot("azzeramento-senza-registratore")
    prima = p.known_ids()
    p.answer_box(box, "OK")
    chiusura = p.wait_window(CHIUSURA, new_after=prima)
    p.shot("chiusura-fiscale")
    p.click_control(chiusura, CHIUSURA, "btnSalva")
    p.wait_gone(chiusura)
    registratore.corrispettivi(p, w, CASSA)
    zelsys.close_window(p, w)
    # The month's VAT settlement.
    prima = p.known_ids()
    p.choose(main, zelsys.MENU_TITLES.index("Contabilità"), 3)
    iva = p.wait_window("Iva periodica", new_after=prima)
    p.click(iva, *LIQUIDAZIONE)
    p.shot("liquidazione")
    p.key("Escape")
    p.wait_gone(iva)
    p.end_program(main)

    doc = record(p, "select D.ID_DOC, D.NUMDOC, N.NOMEDOC, cast(D.TOTALEFATTURA * 100 as integer) T from DOCMAST D "
                    "join NOMEDOC N on N.ID_NOMEDOC = D.ID_NOMEDOC where D.ID_TIPODOC = 11")
    check(len(doc) == 1 and int(doc[0]["NUMDOC"]) > 0 and doc[0]["NOMEDOC"] == "Cassa" and doc[0]["T"] == "1220",
          f"one numbered receipt of 12,20 on the template's till document: {doc}")
    giacenza = record(p, f"select cast(GIACENZA as integer) G from AAA where ID_AAA = {ARTICOLO}")
    check(giacenza == [{"G": "4"}], f"the stock lowered by the sale: {giacenza}")
    chiusura = record(p, "select N.NOMEDOC, cast(C.CORRISPETTIVI_GIORNO * 100 as integer) T, C.SCO_FIS_NUMERO S "
                         "from CASSA_CHIUSURA_FISCALE C join NOMEDOC N on N.ID_NOMEDOC = C.ID_NOMEDOC")
    check(chiusura == [{"NOMEDOC": "Cassa", "T": "1220", "S": "1"}],
          f"the fiscal closure filled from the day's receipts: {chiusura}")
    pn = record(p, "select count(*) N from PN P join REGISTRI_IVA R on R.ID_REG = P.RIVA where R.TIPO = 3")
    check(pn == [{"N": "1"}], f"the takings posted on the receipts' register: {pn}")
    liq = record(p, f"select cast(IVA_CORRISPETTIVI * 100 as integer) C from LIQUIDAZIONE_IVA where DAL = '{p.inizio:%Y-%m-%d}'")
    check(liq == [{"C": "220"}], f"the receipt's VAT in the month's settlement: {liq}")
