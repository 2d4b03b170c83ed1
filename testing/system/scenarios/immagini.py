"""Item pictures from a folder on the demo company: the item card's tools list, its entry
"Importa immagini" chosen and run, the folder typed, "Importa" links the file
IMG_12345_.jpg to the item whose numeric code is IMG12345 ("_" removed), "Copia in
zelvora" stores it as the item's first picture in the company's picture folder.

The set-up gives the demo company that item and a folder holding the picture (made
with ImageMagick)."""
import os
import subprocess

import zelsys
from zelsys import check

ARTICOLO = 990301
TITOLO = "Importa immagini"
FORM = "Importa immagini"
zelsys.FORMS[FORM] = ("app/stock/windows/U_FImportaImmagini.zfm", (0, 0))
# The tools list's entries from its first, "Controllo Magazzino"; the height of an entry.
VOCE_IMPORTA, RIGA_ELENCO = 7, 21


def prepare(p):
    p.sql(f"""
INSERT INTO AAA (ID_AAA, N, DES, CODN, ID_M, ID_PADRE, D) VALUES ({ARTICOLO}, {ARTICOLO}, 'Vite fotografata', 'IMG12345', 1, -1, 0);
COMMIT""")
    p.origine = os.path.join(p.tmp, "foto_fornitore")
    os.makedirs(p.origine, exist_ok=True)
    subprocess.run(["convert", "-size", "40x20", "xc:red", os.path.join(p.origine, "IMG_12345_.jpg")], check=True)


def run(p):
    main = p.start_to_main_window()
    card = p.open_toolbar(main, "Articoli", "Articoli")
    prima = p.known_ids()
    p.click_control(card, "Articoli", "cxUtility")
    elenco = p.wait_window("zelvora", new_after=prima)
    x, y = zelsys.control_center("Articoli", "cxUtility")
    p.click(card, x, y + VOCE_IMPORTA * RIGA_ELENCO)
    p.wait_gone(elenco)
    prima = p.known_ids()
    p.click_control(card, "Articoli", "BtnUtility")
    w = p.wait_window(TITOLO, new_after=prima)
    p.shot("importa-immagini")
    p.fill_control(w, FORM, "Cartella", p.origine)
    p.fill_control(w, FORM, "Sostituisci", "_")
    p.click_control(w, FORM, "BtnImporta")
    p.shot("elenco-file")
    p.click_control(w, FORM, "BtnCopia")
    destinazione = os.path.join(p.demo, "Az1", "Img", f"A1{ARTICOLO % 1000000:06d}.jpg")
    p.wait_for(f"the picture stored as {destinazione}", lambda: os.path.exists(destinazione))
    p.shot("copiata")
    zelsys.close_window(p, w)
    zelsys.close_window(p, card)
    p.end_program(main)
    with open(destinazione, "rb") as f:
        check(f.read(2) == b"\xff\xd8", "the stored picture is the JPEG copied")
