"""A direct-shipment supplier order on the demo company: "Ordini fornitori" from the
Magazzino menu, the supplier picked in its search, "Spedizione diretta" ticked and the
customer picked in the search of "Cliente"; a line of 3 of an item, then "Riga libera",
its text typed in the memo that drops down and taken with F5; the page "Dati aggiuntivi" takes a note; "Salva".
Once the program has ended: the order is direct to the customer with the note, and holds
the item's line of 3 and the free line with its text.

The set-up gives the demo company a supplier, a customer and an item; the order is on
the template's default supplier order name."""
from vendite import record, scegli_dal_campo
import zelsys
from zelsys import check

CHIAVE = 990501
ORDINI = "Ordini Fornitori"
zelsys.FORMS.update({ORDINI: ("app/stock/windows/U_FOrdiniFornitori.zfm", (0, 0))})
MENU_MAGAZZINO, ORDINI_FORNITORI = 3, 4
TESTO_LIBERO = "Imballo a parte"
NOTA = "Consegna al cliente"


def prepare(p):
    p.sql(f"""
INSERT INTO FORN (ID_FOR, RAG, D) VALUES ({CHIAVE}, 'Fornitore diretto', 0);
INSERT INTO CCC (ID_CLI, RAG, INDI, CAP, LOCALITA, PROV, D) VALUES ({CHIAVE}, 'Cliente diretto', 'Via Roma 1', '10100', 'Torino', 'TO', 0);
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, ACQ, D) VALUES ({CHIAVE}, {CHIAVE}, 'Staffa diretta', 'SD1', 1, -1, 3, 0);
COMMIT""")


def cerca(p, win, campo, testo, nome):
    """A shared search dropped down from a field of the supplier order."""
    scegli_dal_campo(p, lambda: p.click_control(win, ORDINI, campo), testo, "ricerca-" + nome)


def run(p):
    main = p.start_to_main_window()
    prima = p.known_ids()
    p.choose(main, MENU_MAGAZZINO, ORDINI_FORNITORI)
    w = p.wait_window(ORDINI, new_after=prima)
    p.shot("ordini-fornitori")
    cerca(p, w, "ID_FOR", "fornitore diretto", "fornitore")
    p.click_control(w, ORDINI, "DIRET")
    cerca(p, w, "ID_CLI", "cliente diretto", "cliente")
    p.shot("cliente-diretto")
    cerca(p, w, "Articolo", "staffa diretta", "articolo")
    p.fill_control(w, ORDINI, "Quantita", "3")
    p.click_control(w, ORDINI, "BtnAggiungi")
    # The free line drops its text's memo down at once; F5 takes the text.
    prima = p.known_ids()
    p.click_control(w, ORDINI, "BtnRigaLibera")
    p.wait_window("zelvora", new_after=prima)
    p.type(TESTO_LIBERO)
    p.key("F5")
    p.shot("riga-libera")
    p.click_control(w, ORDINI, "BtnPagDati")
    p.fill_control(w, ORDINI, "NOTE", NOTA)
    p.shot("dati-aggiuntivi")
    p.click_control(w, ORDINI, "BtnPagArticoli")
    p.click_control(w, ORDINI, "BtnSalva")
    p.shot("ordine-salvato")
    zelsys.close_window(p, w)
    p.end_program(main)

    ordine = record(p, f"select DIRET, ID_CLI, cast(NOTE as varchar(60)) NOTE from ORDF where ID_FOR = {CHIAVE}")
    check(ordine == [{"DIRET": "1", "ID_CLI": str(CHIAVE), "NOTE": NOTA}],
          f"the order direct to the customer, with the note: {ordine}")
    righe = record(p, f"select cast(R.QUAN as integer) Q, coalesce(A.DES, L.RL) DES from ORDFDET R "
                      f"join ORDF O on O.ID_ORD = R.ID_ORD left join AAA A on A.ID_AAA = R.ID_AAA "
                      f"left join RL L on L.ID_RL = R.ID_AAA where O.ID_FOR = {CHIAVE} order by R.ID_ORDFDET")
    check(len(righe) == 2 and righe[0] == {"Q": "3", "DES": "Staffa diretta"} and righe[1]["DES"] == TESTO_LIBERO,
          f"the item's line of 3 and the free line with its text: {righe}")
