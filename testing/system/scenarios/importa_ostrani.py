"""The Ostrani order import (Contabilità -> Prima nota, its drawer "Preferenze Prima
Nota", the page "Bridge", "Ostrani importa"): an order file of two customers chosen in
the file dialog, the preview read (each document open on its rows), "Importa in zelvora" clicked; the sales editor then shows the first new
document. Once the program has ended: two documents of the chosen name numbered 120 and
121 from its series, which stands at 122, the voucher's text row and the priced row of
the regenerated cartridges in the first.

The demo company is the template's: the set-up moves the default name's series to 120 (the
firm's documents so far) and writes the two customers with their Ostrani codes, the item
and its price."""
import os

from vendite import record as righe
import bridge
import zelsys
from zelsys import check, expect

LARGO_IMPORTA = 900
# From the form file: the import window's file button and "Importa in zelvora".
FILE = (8 + 15, 22 + 12)
IMPORTA = (734 + 75, 522 + 14)
GRIGLIA = (8, 56, 876, 456)
# The import's document name, the template's default ("DDT"), and its series.
NOME, SERIE = 1, 4

ORDINE = ("ANNO;BUONO;CLIENTE;DATA;;;;;CODICE;DESCRIZIONE;;;RIG;NONF;DANN;GAR\r\n"
          "2026;B1;OST1;01/03/2026;;;;;CART-1;Toner nero;;;3;1;;\r\n"
          "2026;B2;OST2;02/03/2026;;;;;CART-1;Toner nero;;;2;;;\r\n")


def prepare(p):
    p.ordine = os.path.join(p.tmp, "ordine-ostrani.csv")
    with open(p.ordine, "w", encoding="utf-8", newline="") as f:
        f.write(ORDINE)
    # The firm has numbered 119 transport documents this year; its customers pay by the
    # template's "Rimessa diretta", the item at its 22 %.
    p.sql(f"""
UPDATE NUMERAZIONE SET NUM = 120 WHERE ID_NUM = {SERIE};
INSERT INTO CCC (ID_CLI, RAG, URAG, CHAR1, ID_LISTINO, SCONTO, ID_PAG) VALUES (901, 'Studio Alfa', 'STUDIO ALFA', 'OST1', 1, '10', 1);
INSERT INTO CCC (ID_CLI, RAG, URAG, CHAR1, ID_LISTINO, ID_PAG) VALUES (902, 'Beta Srl', 'BETA SRL', 'OST2', 1, 1);
INSERT INTO AAA (ID_AAA, CODA, DES, ID_IVA) VALUES (901, 'CART-1', 'Toner nero', 7);
INSERT INTO LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO) VALUES (901, 1, 901, 20);
COMMIT""")


def run(p):
    main = p.start_to_main_window(warnings_after_main=0)
    w, pref, imp = bridge.apri(p, main, bridge.OSTRANI, "importa-ostrani", "Importa Ostrani")
    prima = p.known_ids()
    zelsys.click_form(p, imp, FILE, LARGO_IMPORTA)
    dialogo = p.wait_window("Apri ordine Ostrani", new_after=prima)
    p.shot("scegli-file")
    p.choose_file(dialogo, p.ordine)
    imp = p.settled(imp)
    # Read, each document opens on its rows: the voucher's and the cartridges' texts show under
    # it, once the window has read the file and drawn the grid.
    cornice = (0, 0) if imp.w < LARGO_IMPORTA else (zelsys.CLIENT_X, zelsys.CLIENT_Y)
    p.wait_text(imp, (cornice[0] + GRIGLIA[0], cornice[1] + GRIGLIA[1], GRIGLIA[2], GRIGLIA[3]),
                ("Studio Alfa", "Buono/Ordine N. B1", "Cartuccia rigenerata", "Imponibile"), "the preview shows",
                lines=True)
    p.shot("anteprima")
    editor = expect(p, lambda: zelsys.click_form(p, imp, IMPORTA, LARGO_IMPORTA), "importa", boxes=0,
                    window="Documenti accompagnatori")
    p.shot("editor")
    zelsys.close_window(p, editor)
    zelsys.close_window(p, imp)
    zelsys.close_window(p, pref)
    zelsys.close_window(p, w)
    p.end_program(main)
    doc = righe(p, f"select ID_DOC, NUMDOC, ID_CLI from DOCMAST where ID_NOMEDOC = {NOME} order by NUMDOC")
    check([(d["NUMDOC"], d["ID_CLI"]) for d in doc] == [("120", "901"), ("121", "902")],
          f"two documents numbered from the series: {doc}")
    num = righe(p, f"select NUM from NUMERAZIONE where ID_NUM = {SERIE}")
    check(num == [{"NUM": "122"}], f"the series moved on to 122: {num}")
    if doc:
        r = righe(p, f"select MEMO, QUANTITA, IMPONIBILE from DOCDET where ID_DOC = {doc[0]['ID_DOC']} order by ORD")
        check(len(r) == 5 and r[0]["MEMO"] == "Buono/Ordine N. B1 Del: 01/03/2026", f"the voucher's text row first: {r}")
        check(len(r) == 5 and float(r[1]["IMPONIBILE"]) == 54, f"3 x 20.00 less 10 %: {r}")
