"""A handheld terminal's file on the demo company: the workstation watches the DENSO
folder; the terminal writes its file, the import window comes up with its rows, the
user picks "Carico/Scarico merce" and "Importa"; the goods receipt opens with the
known item's row (the unknown code left out) and is saved. Once the program has
ended: one movement row of 4 pieces for the item, none for the unknown code, and the
file moved from the terminal's folder into "BK"."""
import os

from vendite import record
import zelsys
from zelsys import check

ARTICOLO = 990101
CODICE = "8009990001"
IMPORTA = "Importazione da terminale"
CARICO = "Carico / Scarico Merci"
zelsys.FORMS.update({
    IMPORTA: ("app/documents/windows/U_FImportaTerminale.zfm", (0, 0)),
    CARICO: ("app/stock/windows/U_FCaricoMerci.zfm", (0, 0)),
})


def cartella(p):
    return os.path.join(p.tmp, "terminale")


def prepare(p):
    p.sql(f"""
INSERT INTO AAA (ID_AAA, N, DES, CODN, CODA, ID_M, ID_PADRE, D) VALUES ({ARTICOLO}, {ARTICOLO}, 'Vite da terminale', '{CODICE}', 'VT1', 1, -1, 0);
COMMIT""")
    os.makedirs(cartella(p))
    with open(os.path.join(p.demo, "Zelvora.ini"), "a", encoding="latin-1") as f:
        f.write(f"[DENSO]\nAttivo=1\nDirectory={cartella(p)}\nFile=lettura.txt\n")


def run(p):
    main = p.start_to_main_window()
    prima = p.known_ids()
    with open(os.path.join(cartella(p), "lettura.txt"), "w", encoding="latin-1") as f:
        f.write(CODICE.ljust(13) + "000004\r\n" + "9999999".ljust(13) + "000002\r\n")
    w = p.wait_window(IMPORTA, new_after=prima)
    p.shot("importa-da-terminale")
    p.click_control(w, IMPORTA, "bCarico")
    prima = p.known_ids()
    p.click_control(w, IMPORTA, "cxImporta")
    c = p.wait_window(CARICO, new_after=prima)
    p.wait_gone(w)
    p.shot("carico-dal-terminale")
    p.click_control(c, CARICO, "BtnSalva")
    p.shot("carico-salvato")
    zelsys.close_window(p, c)
    p.end_program(main)

    righe = record(p, f"select cast(QUAN as integer) Q, trim(CS) CS from CARICO_DET where ID_AAA = {ARTICOLO}")
    check(righe == [{"Q": "4", "CS": "CM"}], f"the terminal's row as one manual load of 4: {righe}")
    sconosciuti = record(p, "select count(*) N from CARICO_DET where ID_AAA <= 0")
    check(sconosciuti == [{"N": "0"}], f"no movement for the unknown code: {sconosciuti}")
    check(not os.path.exists(os.path.join(cartella(p), "lettura.txt"))
          and os.path.exists(os.path.join(cartella(p), "BK", "lettura.txt")),
          "the file moved into BK")
