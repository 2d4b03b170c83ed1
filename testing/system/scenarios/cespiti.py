"""The asset register (Contabilità -> Cespiti) on the demo company: the navigator's
"Nuovo" starts a new asset with the focus on its description, typed, and Esc saves it;
Esc again closes the window. Once the program has ended the asset is in the database, with ordinary
depreciation (type 0) and a key of its own."""
import zelsys
from zelsys import check, expect

DESCRIZIONE = "Tornio a controllo numerico"
# The register's navigator at the top of its client area (the window's corner), 32
# pixels a button: first, journal, search, delete, edit, new, save, ...
NUOVO = (32 * 5 + 16, 18)


def run(p):
    main = p.start_to_main_window()

    def apri():
        p.choose(main, zelsys.MENU_TITLES.index("Contabilità"), 5)
    w = expect(p, apri, "cespiti", boxes=0, window="Cespiti")
    p.click(w, *NUOVO)
    p.type(DESCRIZIONE)
    p.shot("nuovo-cespite")
    p.key("Escape")
    p.shot("cespite-salvato")
    p.key("Escape")
    p.wait_gone(w)
    p.end_program(main)

    righe = p.sql("select DESCRIZIONE || '/' || TIPOAMMORTAMENTO from CESPITI where ID_CES > 0")
    check(f"{DESCRIZIONE}/0" in righe, f"the asset saved from the register: {righe}")
