"""One item produced into a production order on the demo company, with the newer
production window chosen for the workstation: "Produzione" from the Magazzino menu
opens the order window; its drawer "Impostazioni" takes the firm's series for production
and "Richiedi n° serie" unticked; its "+" opens "Produzione articolo", the shelf is picked
in the item search, 1 typed as the quantity and a batch name typed, "Lotto data" left as
it opens, empty; "Produci". Once the program has ended: the order holds the produced row
with the new batch of the shelf, the batch has no date, and the order is number 1 of the
series chosen, which moved on, with serial numbers off.

The set-up gives the demo company a shelf made of 8 screws and a numbering series of the
firm's own for production; the workstation's [GENERAL] FnuovaProduzione on."""

from vendite import record, scegli_dal_campo
import zelsys
from zelsys import check

VITE, SCAFFALE, SERIE = 990201, 990202, 990203
PRODUZIONE = "Produzione"
ARTICOLO = "Produzione articolo"
IMPOSTAZIONI = "Impostazioni"
zelsys.FORMS.update({PRODUZIONE: ("app/stock/windows/U_FProduzione_nuova.zfm", (0, 0)),
                     ARTICOLO: ("app/stock/windows/U_FProduzioneArticolo.zfm", (0, 0)),
                     IMPOSTAZIONI: ("app/stock/windows/U_FCassettoProduzioneNuova.zfm", (0, 0))})
NOME_SERIE = "Produzione reparto"
MENU_MAGAZZINO, COMANDO_PRODUZIONE = 3, 7
LOTTO = "PSYS1"


def prepare(p):
    # The firm's items, and a series of its own it made for production in the numbering
    # window beside the template's "Produzione", which the setting names until the drawer
    # chooses another: the order's number shows the choice was taken.
    p.sql(f"""
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, D, ACQ) VALUES ({VITE}, {VITE}, 'Vite di prova', 'VT1', 1, -1, 0, 2);
INSERT INTO AAA (ID_AAA, N, DES, UDES, CODA, ID_M, ID_PADRE, D, DISTBASE) VALUES ({SCAFFALE}, {SCAFFALE}, 'Scaffale di prova', 'SCAFFALE DI PROVA', 'SC1', 1, -1, 0, 1);
INSERT INTO DISTINTA (ID_AAAP, ID_AAA, QUAN, ID_M) VALUES ({SCAFFALE}, {VITE}, 8, 1);
INSERT INTO NUMERAZIONE (ID_NUM, NUM, NOME) VALUES ({SERIE}, 1, '{NOME_SERIE}');
COMMIT""")
    p.ini_set("GENERAL", "FnuovaProduzione=1")


def impostazioni(p, w):
    """The window's drawer "Impostazioni": the firm's series picked by its name, "Richiedi
    n° serie" unticked, "Ok"."""
    prima = p.known_ids()
    p.click_control(w, PRODUZIONE, "BtnCassetto")
    d = p.wait_window(IMPOSTAZIONI, new_after=prima)
    prima = p.known_ids()
    p.click_control(d, IMPOSTAZIONI, "Serie")
    tendina = p.wait_window("zelvora", new_after=prima)
    p.type(NOME_SERIE)
    p.key("Return")
    p.wait_gone(tendina)
    # A check box takes a click on its box or caption only, not on the rest of its width.
    x, y, _, h = zelsys.form_controls(IMPOSTAZIONI)["NSerie"]
    p.click(d, x + 8, y + h // 2)
    p.shot("impostazioni")
    p.click_control(d, IMPOSTAZIONI, "BtnOk")
    p.wait_gone(d)


def run(p):
    main = p.start_to_main_window()
    prima = p.known_ids()
    p.choose(main, MENU_MAGAZZINO, COMANDO_PRODUZIONE)
    w = p.wait_window(PRODUZIONE, new_after=prima)
    p.shot("produzione")
    impostazioni(p, w)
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
    ordine = record(p, f"SELECT T.N, (SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = {SERIE}) NUM, "
                       "(SELECT TRIM(VARIE) FROM APP WHERE ID = 76) S, (SELECT TRIM(VARIE) FROM APP WHERE ID = 74) NS "
                       "FROM PRODUZIONE_TESTA T")
    check(ordine == [{"N": "1", "NUM": "2", "S": str(SERIE), "NS": "0"}],
          f"the order numbered from the series the drawer chose, serial numbers off: {ordine}")
