"""The final print of a VAT register (Contabilità -> Iva periodica, tab "Stampe definitive")
on the demo company, on the month the fiscal year starts with: the tab lists the month's
three registers and its settlement; the first register's "Anteprima" shows its pages, and
closing the preview asks "La stampa/anteprima è andata a buon fine?", answered "OK". Once
the program has ended the register's row is final on page 1, the settlement's row is still
waiting for the other two registers, and only that register's entry is marked printed.

The set-up is the one of the `iva_periodica` scenario."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import iva_periodica  # noqa: E402
import zelsys  # noqa: E402
from zelsys import check, expect  # noqa: E402

# The page control at (8, 146), four equal tabs 1084 wide; the sheet's client area
# inside it at TAB_SHEET.
STAMPE = (8 + 1084 * 7 // 8, 146 + 10)
SHEET = (8 + zelsys.TAB_SHEET[0], 146 + zelsys.TAB_SHEET[1])
ANTEPRIMA = (SHEET[0] + 116 + 50, SHEET[1] + 466 + 12)

prepare = iva_periodica.prepare


def run(p):
    main = p.start_to_main_window()

    def apri():
        p.choose(main, zelsys.MENU_TITLES.index("Contabilità"), 3)
    w = expect(p, apri, "iva-periodica", boxes=0, window="Iva periodica")
    p.click(w, *STAMPE)
    p.shot("stampe-definitive")
    prima = p.known_ids()
    p.click(w, *ANTEPRIMA)
    anteprima = p.wait_window("Anteprima - REGISTRO IVA", new_after=prima)
    p.shot("anteprima")
    prima = p.known_ids()
    zelsys.close_window(p, anteprima)
    box = p.wait_window("Attenzione", new_after=prima)
    p.shot("andata-a-buon-fine")
    p.answer_box(box, "OK")
    p.shot("registrata")
    p.key("Escape")
    p.wait_gone(w)
    p.end_program(main)

    righe = iva_periodica.valore(p, "select cast(list(ID_REG || ':' || DEFINITIVO || ':' || INIZIO_PAG || '-' || FINE_PAG, ' ') as varchar(200))"
                                    " from (select ID_REG, DEFINITIVO, INIZIO_PAG, FINE_PAG from REGISTRI_IVA_PAGINE"
                                    " order by AL, ID_REG)")
    v, a, c = iva_periodica.VENDITE, iva_periodica.ACQUISTI, iva_periodica.CORRISPETTIVI
    check(righe == f"{v}:1:1-1 {a}:0:1-0 {c}:0:1-0 999:0:1-0", f"the final prints' rows: {righe}")
    stampati = iva_periodica.valore(p, "select cast(list(ID_PN || ':' || STAMIVA, ' ') as varchar(200)) from (select ID_PN, STAMIVA from PN"
                                       " where ID_PN between 9001 and 9003 order by ID_PN)")
    check(stampati == "9001:1 9002:0 9003:0", f"the entries printed in their register: {stampati}")
