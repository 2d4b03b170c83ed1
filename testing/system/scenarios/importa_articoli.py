"""A supplier's item list in CSV on the demo company: the item card's "Importa", the file's
path typed, "Attiva Wizard"; the staging grid's columns fit what the file holds, so the
longest description reads whole on screen. "Importa Archivi" writes the items and the window
closes. Once the program has ended: both items are in the database with their purchase price.

The set-up gives the demo company a default VAT code for items and the CSV file."""
import os

import zelsys
from vendite import scritto
from zelsys import check

FORM = "Importa articoli"
zelsys.FORMS.update({FORM: ("app/stock/windows/U_FImportaArticoli.zfm", (0, 0))})
LUNGA = "Dado esagonale zincato M8 passo grosso lungo"
# The rows as the grid shows them (the window is not skinned: its form coordinates are its own).
ALTEZZA_RIGA = 20


def leggi_riga(p, w, riga):
    """The text of a staging row, read by OCR across the grid's width."""
    gx, gy, gw, _ = zelsys.form_controls(FORM)["Gimp"]
    regione, png = os.path.join(p.tmp, "riga.png"), os.path.join(p.tmp, "riga-ocr.png")
    y = gy + 20 + riga * ALTEZZA_RIGA
    p.x("import", "-window", w.id, "-crop", f"{gw - 20}x{ALTEZZA_RIGA - 2}+{gx + 2}+{y}", "+repage", regione)
    p.x("convert", regione, "-colorspace", "Gray", "-resize", "300%", "-bordercolor", "white", "-border", "20", png)
    return " ".join(p.x("tesseract", png, "-", "--psm", "7").split())


def prepare(p):
    p.sql("""
UPDATE AAA_DEFAULT SET ID_IVA = (SELECT FIRST 1 ID_IVA FROM IVA WHERE ARTICOLI = 1 AND COALESCE(D, 0) = 0 ORDER BY N, ID_IVA);
COMMIT""")
    p.listino = os.path.join(p.tmp, "listino.csv")
    with open(p.listino, "w", encoding="utf-8") as f:
        f.write("Articolo;CodAlfa;PzzoAcq\nVite;VITESYS;1,50\n" + LUNGA + ";DADOSYS;2,25\n")


def run(p):
    main = p.start_to_main_window()
    card = p.open_toolbar(main, "Articoli", "Articoli")
    prima = p.known_ids()
    p.click_control(card, "Articoli", "Imbuto")
    w = p.wait_window(FORM, new_after=prima)
    p.fill_control(w, FORM, "NomeFile", p.listino)
    p.click_control(w, FORM, "cxAttivaWizard")
    gx, gy, _, _ = zelsys.form_controls(FORM)["Gimp"]
    p.wait_for("the file's rows in the grid",
               lambda: scritto(p, w, gx + 40, gy + 22 + ALTEZZA_RIGA, 160, 12))
    p.shot("file-letto")
    testo = leggi_riga(p, w, 1)
    check(LUNGA.split()[-1] in testo and "DADOSYS" in testo,
          f"the longest description reads whole beside its code: {testo!r}")
    prima = p.known_ids()
    p.click_control(w, FORM, "cxImportaArchivi")
    box = p.wait_window("Zelvora", new_after=prima, where=lambda x: x.w < 640)
    p.shot("importati")
    p.wait_focus(box)
    p.key("Return")
    p.wait_gone(box)
    p.wait_gone(w)
    zelsys.close_window(p, card)
    p.end_program(main)

    righe = [r.split() for r in p.sql("select CODA, cast(ACQ as numeric(9,2)) from AAA "
                                      "where CODA in ('VITESYS', 'DADOSYS') order by CODA;").splitlines()]
    righe = [r for r in righe if len(r) == 2 and r[0].endswith("SYS")]
    check(righe == [["DADOSYS", "2.25"], ["VITESYS", "1.50"]], f"both items written with their price: {righe}")
