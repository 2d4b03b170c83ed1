"""One item produced into a production order on the demo company, with the newer
production window chosen for the workstation: "Produzione" from the Magazzino menu
opens the order window; its "+" opens "Produzione articolo", the shelf is picked in the
item search, 1 typed as the quantity and a batch name typed, "Lotto data" left as it
opens, empty; "Produci". Once the program has ended: the order holds the produced row
with the new batch of the shelf, and the batch has no date.

The set-up gives the demo company a shelf made of 8 screws, a numbering for production,
serial numbers off for production; the workstation's [GENERAL] FnuovaProduzione on."""

from vendite import record, scegli_dal_campo
import zelsys
from zelsys import check

VITE, SCAFFALE, SERIE = 990201, 990202, 990203
PRODUZIONE = "Produzione"
ARTICOLO = "Produzione articolo"
zelsys.FORMS.update({PRODUZIONE: ("app/stock/windows/U_FProduzione_nuova.zfm", (0, 0)),
                     ARTICOLO: ("app/stock/windows/U_FProduzioneArticolo.zfm", (0, 0))})
MENU_MAGAZZINO, COMANDO_PRODUZIONE = 3, 7
LOTTO = "PSYS1"


def prepare(p):
    # The firm's items, and its own series for production with serial numbers off (as it
    # chooses them in the production window's drawer).
    p.sql(f"""
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, D, ACQ) VALUES ({VITE}, {VITE}, 'Vite di prova', 'VT1', 1, -1, 0, 2);
INSERT INTO AAA (ID_AAA, N, DES, UDES, CODA, ID_M, ID_PADRE, D, DISTBASE) VALUES ({SCAFFALE}, {SCAFFALE}, 'Scaffale di prova', 'SCAFFALE DI PROVA', 'SC1', 1, -1, 0, 1);
INSERT INTO DISTINTA (ID_AAAP, ID_AAA, QUAN, ID_M) VALUES ({SCAFFALE}, {VITE}, 8, 1);
INSERT INTO NUMERAZIONE (ID_NUM, NUM, NOME) VALUES ({SERIE}, 1, 'Produzione prova');
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (76, '{SERIE}') MATCHING (ID);
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (74, '0') MATCHING (ID);
COMMIT""")
    p.ini_set("GENERAL", "FnuovaProduzione=1")


def run(p):
    main = p.start_to_main_window()
    prima = p.known_ids()
    p.choose(main, MENU_MAGAZZINO, COMANDO_PRODUZIONE)
    w = p.wait_window(PRODUZIONE, new_after=prima)
    p.shot("produzione")
    prima = p.known_ids()
    p.click_control(w, PRODUZIONE, "BtnInserisciProdotto")
    d = p.wait_window(ARTICOLO, new_after=prima)
    p.shot("produzione-articolo")

    # The shelf from the item search dropped down from its field (F4).
    scegli_dal_campo(p, lambda: p.click_control(d, ARTICOLO, "Articolo"), "scaffale")
    p.fill_control(d, ARTICOLO, "Quantita", "1")
    p.key("Tab")
    p.fill_control(d, ARTICOLO, "LOTTO", LOTTO)
    p.shot("lotto-senza-data")
    p.click_control(d, ARTICOLO, "BtnProduci")
    p.wait_gone(d)
    p.shot("prodotto")
    zelsys.close_window(p, w)
    p.end_program(main)

    righe = record(p, f"SELECT R.ID_AAA, CAST(R.QUAN AS INTEGER) AS Q, TRIM(L.LOTTO) AS LOTTO, "
                      f"COALESCE(CAST(L.DATA AS VARCHAR(10)), 'nessuna') AS DATA FROM PRODUZIONE_CARICO R "
                      f"JOIN LOTTO L ON L.ID_LOTTO = R.ID_LOTTO")
    check(righe == [{"ID_AAA": str(SCAFFALE), "Q": "1", "LOTTO": LOTTO, "DATA": "nessuna"}],
          f"the produced shelf with its batch, which has no date: {righe}")
