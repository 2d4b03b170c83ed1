"""A customer order delivered at the classic till: the workstation's register is the
simulator of the till scenario; Vendite -> "Registratore Cassa", "Importa ordini" opens
"Ordini clienti" in the till's mode; the seeded customer picked from its list shows the
order's line of 4, "Consegna tutto >>>" and "Gira a documento di  vendita >>>" put it on
the receipt, "Totale" pays it in cash. The register receives the line and the cash
closing. Once the program has ended: the receipt's row points to the order line, the
line has delivered 4 and the item's quantity on customer order is 0."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cassa  # noqa: E402
from ordini_clienti import ORDINE_CLIENTE  # noqa: E402
import registratore
from vendite import record
import zelsys
from zelsys import check

CLIENTE = 990301
ORDINE = 990302
ORDINI = "Ordini clienti"
zelsys.FORMS.update({ORDINI: ("app/documents/windows/U_FOrdiniClienti.zfm", (0, 0))})


def prepare(p):
    cassa.prepare(p)
    p.sql(f"""
INSERT INTO CCC (ID_CLI, N, RAG, URAG, CCON, PIVA, ID_PAG, ID_PAG30, D) VALUES ({CLIENTE}, {CLIENTE}, 'Cliente ordini cassa', 'CLIENTE ORDINI CASSA', '30{CLIENTE}', '01234567890', 0, 0, 0);
INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, NUMDOC, DATDOC, CS)
  VALUES ({ORDINE}, 6, {ORDINE_CLIENTE}, {CLIENTE}, 1, CURRENT_DATE, 'OC');
UPDATE NUMERAZIONE SET NUM = 2 WHERE ID_NUM = (SELECT ID_NUM FROM NOMEDOC WHERE ID_NOMEDOC = {ORDINE_CLIENTE});
INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ORD, ID_AAA, QUANTITA, QLORDA, CS, PREZZO, PREZZOIVATO, ID_IVA, CP, STOP_ORDINE)
  VALUES ({ORDINE}, {ORDINE}, 1, {cassa.ARTICOLO}, 4, 0, 'OC', 10, 12.2, 7, 0, 0);
COMMIT""")


def run(p):
    master, slave = p.registratore
    main = p.start_to_main_window()
    prima = p.known_ids()
    p.choose(main, zelsys.MENU_TITLES.index("Vendite"), 3)
    w = p.wait_window(cassa.CASSA, new_after=prima)
    prima = p.known_ids()
    p.click_control(w, cassa.CASSA, "Foglio")
    o = p.wait_window(ORDINI, new_after=prima)
    p.shot("ordini-clienti")
    prima = p.known_ids()
    p.click_control(o, ORDINI, "Clienti")
    tendina = p.wait_window("zelvora", new_after=prima)
    p.click(tendina, 60, tendina.h // 2)
    p.wait_gone(tendina)
    p.shot("cliente-scelto")
    p.click_control(o, ORDINI, "BtnConsegnaTutto")
    p.click_control(o, ORDINI, "BtnGira")
    p.wait_gone(o)
    p.shot("scontrino-riempito")
    p.click_control(w, cassa.CASSA, "soldi")
    byte = registratore.ricevuto(master, b"1T")
    p.shot("contanti")
    check(byte.startswith(b'"Vino"4*') and byte.endswith(b"1T"),
          f"the register received the order's line and the cash closing: {byte!r}")
    zelsys.close_window(p, w)
    p.end_program(main)
    os.close(master)
    os.close(slave)

    riga = record(p, f"select cast(R.QUANTITA as integer) Q, D.ID_CLI from DOCDET R join DOCMAST D on D.ID_DOC = R.ID_DOC "
                     f"where R.ID_ORD = {ORDINE} and D.ID_TIPODOC = 11")
    check(riga == [{"Q": "4", "ID_CLI": str(CLIENTE)}], f"the receipt's row of 4 for the customer: {riga}")
    ordine = record(p, f"select cast(R.QLORDA as integer) QLORDA, cast(A.ORD_CLI as integer) ORD_CLI from DOCDET R "
                       f"join AAA A on A.ID_AAA = R.ID_AAA where R.ID_DOCDET = {ORDINE}")
    check(ordine == [{"QLORDA": "4", "ORD_CLI": "0"}], f"the line delivered 4, none left on order: {ordine}")
