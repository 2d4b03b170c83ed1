"""Vendite -> "Gestione ordini clienti" on the demo company: an order file chosen in the
open dialog shows its order and its lines; a file that is not an order file is refused
with the program's warning, and nothing stays shown.

The set-up writes the two files with SQLite: an order of two lines, and a text file
named like an order file."""
import os
import sqlite3

from vendite import scritto
import zelsys
from zelsys import check

GESTIONE = "Gestione ordini"
zelsys.FORMS.update({GESTIONE: ("app/documents/windows/U_GestioneOrdini.zfm", (0, 0))})
VENDITE, GESTIONE_ORDINI = zelsys.MENU_TITLES.index("Vendite"), 2


def prepare(p):
    c = sqlite3.connect(os.path.join(p.tmp, "ordine.db"))
    c.executescript("""
CREATE TABLE ORD (ID_ORD INTEGER PRIMARY KEY, ID_CLI INTEGER, CLIENTE TEXT, NOTE TEXT, DATA TEXT, NUM INTEGER, TOT NUMERIC);
CREATE TABLE ORDDET (ID_ORDDET INTEGER PRIMARY KEY, ID_ORD INTEGER, ID_AAA INTEGER, DES TEXT, CODA TEXT, CODN TEXT,
                     QUAN NUMERIC, PREZZO NUMERIC, IMP NUMERIC);
INSERT INTO ORD VALUES (1, 7, 'Rossi', 'urgente', '2026-03-30', 12, 37.5);
INSERT INTO ORDDET VALUES (1, 1, 5, 'Viti', 'V1', '1001', 3, 2.5, 7.5);
INSERT INTO ORDDET VALUES (2, 1, 6, 'Dadi', 'D1', '1002', 10, 3, 30);
""")
    c.commit()
    c.close()
    with open(os.path.join(p.tmp, "note.db"), "w") as f:
        f.write("questo non è un ordine\n")


def scegli_file(p, w, file, passo):
    """The file field's button, the path typed into the open dialog, Enter."""
    prima = p.known_ids()
    p.click_control(w, GESTIONE, "BtnOrdineDb")

    d = p.wait_dialog(prima, "the open dialog")
    p.shot("dialogo-" + passo)
    p.choose_file(d, file)


def riga(p, w, griglia, n):
    """Whether the grid's n-th row (from 0, below the titles) shows anything."""
    x, y, _, _ = zelsys.form_controls(GESTIONE)[griglia]
    return scritto(p, w, x + 4, y + 24 + 18 * n, 200, 12)


def run(p):
    main = p.start_to_main_window()
    prima = p.known_ids()
    p.choose(main, VENDITE, GESTIONE_ORDINI)
    w = p.wait_window(GESTIONE, new_after=prima)
    p.shot("gestione-ordini")
    check(not riga(p, w, "GrOrdini", 0), "no order shown before a file is chosen")

    scegli_file(p, w, os.path.join(p.tmp, "ordine.db"), "ordine")
    p.wait_for("the order's row", lambda: riga(p, w, "GrOrdini", 0))
    p.wait_for("the second line's row", lambda: riga(p, w, "GrRighe", 1))
    p.shot("ordine-aperto")
    check(not riga(p, w, "GrOrdini", 1), "one order only")

    prima = zelsys.box_ids(p)
    scegli_file(p, w, os.path.join(p.tmp, "note.db"), "testo")
    box = p.wait_window("Attenzione !", new_after=prima)
    p.shot("non-un-ordine")
    p.answer_box(box)
    p.wait_for("the lists emptied", lambda: not riga(p, w, "GrOrdini", 0) and not riga(p, w, "GrRighe", 0))
    p.shot("liste-vuote")
    zelsys.close_window(p, w)
    p.end_program(main)
