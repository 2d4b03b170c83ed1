"""A stored production's component replaced in its row on the demo company, with the newer
production window chosen for the workstation: "Produzione" from the Magazzino menu opens
the order window on the last order; the consumed row's item cell is clicked, the nut's code
typed over the screw and confirmed. Once the program has ended: the consumed row holds the
nut with its quantity and the nut's own warehouse, and its stock movement follows.

The set-up gives the demo company an order that made a shelf of 8 screws, a nut kept in
a second warehouse; the workstation's [GENERAL] FnuovaProduzione on."""

from vendite import record
import zelsys
from zelsys import check

VITE, DADO, SCAFFALE = 990221, 990222, 990223
MAGAZZINO, ORDINE, CARICO, SCARICO = 990224, 990225, 990226, 990227
PRODUZIONE = "Produzione"
zelsys.FORMS.update({PRODUZIONE: ("app/stock/windows/U_FProduzione_nuova.zfm", (0, 0))})
MENU_MAGAZZINO, COMANDO_PRODUZIONE = 3, 7


def prepare(p):
    p.sql(f"""
INSERT INTO MAGAZZINO (ID_M, MAGAZZINO, PREDEFINITO) VALUES ({MAGAZZINO}, 'Retro', 0);
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, D, ACQ) VALUES ({VITE}, {VITE}, 'Vite di prova', 'VT1', 1, -1, 0, 2);
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, D, ACQ) VALUES ({DADO}, {DADO}, 'Dado di prova', 'DA1', {MAGAZZINO}, -1, 0, 2);
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, D, DISTBASE) VALUES ({SCAFFALE}, {SCAFFALE}, 'Scaffale di prova', 'SC1', 1, -1, 0, 1);
INSERT INTO PRODUZIONE_TESTA (ID_PRO, DATA, N, DESCRIZIONE) VALUES ({ORDINE}, CURRENT_DATE, 1, 'Scaffali');
INSERT INTO PRODUZIONE_CARICO (ID_PRO_CA, ID_PRO, ID_AAA, ID_M, QUAN, PREZZO) VALUES ({CARICO}, {ORDINE}, {SCAFFALE}, 1, 1, 16);
INSERT INTO PRODUZIONE_SCARICO (ID_PRO_SCA, ID_PRO_CA, ID_PRO, ID_AAA, ID_PADRE, ID_M, QUAN, PREZZO, CS)
  VALUES ({SCARICO}, {CARICO}, {ORDINE}, {VITE}, -1, 1, -8, 2, 'PS');
COMMIT""")
    p.ini_set("GENERAL", "FnuovaProduzione=1")


def run(p):
    main = p.start_to_main_window()
    prima = p.known_ids()
    p.choose(main, MENU_MAGAZZINO, COMANDO_PRODUZIONE)
    w = p.wait_window(PRODUZIONE, new_after=prima)
    p.shot("produzione")
    gx, gy, _, _ = zelsys.form_controls(PRODUZIONE)["GrigliaScaricati"]
    # "Articolo" is the third column (after two codes 100 wide), 280 wide; a title row, then the first row.
    p.click(w, gx + 300, gy + 28)
    p.shot("cella-articolo")
    p.key("ctrl+a")
    p.type("DA1")
    p.key("Return")
    p.shot("componente-cambiato")
    zelsys.close_window(p, w)
    p.end_program(main)

    righe = record(p, f"SELECT ID_AAA, CAST(QUAN AS INTEGER) AS Q, ID_M FROM PRODUZIONE_SCARICO WHERE ID_PRO = {ORDINE}")
    check(righe == [{"ID_AAA": str(DADO), "Q": "-8", "ID_M": str(MAGAZZINO)}], f"the nut in the screw's row: {righe}")
    movimenti = record(p, f"SELECT ID_AAA, CAST(QUAN AS INTEGER) AS Q, ID_M FROM CARICO_DET WHERE ID_PRO_SCA = {SCARICO}")
    check(movimenti == righe, f"the row's movement follows: {movimenti}")
