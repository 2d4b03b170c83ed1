"""A month's VAT credit carried to the next month (Contabilità -> Iva periodica) on the
demo company, monthly as the template sets it, with the template's registers and
"Iva 22%": the fiscal year 2025, over since, so the window opens on January and
extracts it (a purchase of 400,00 at 22 %: 88,00 of credit); the period group's
February (a sale of 100,00 at 22 %) is extracted next and its tab "Liquidazione"
shown. Once the program has ended January's row is a credit of 88.00 and February's
has it as "Credito precedente", leaving 66.00 of credit.

The set-up writes the fiscal year and the firm's two entries only."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import iva_periodica  # noqa: E402
import iva_trimestre  # noqa: E402
import zelsys  # noqa: E402
from zelsys import check, expect  # noqa: E402

# The template's sales (1) and purchases (2) registers and its "Iva 22%" (7).
VENDITE, ACQUISTI, IVA_22 = 1, 2, 7
# February, the second item of the period group's first column.
FEBBRAIO = (iva_trimestre.PERIODI[0] + 6 + 30, iva_trimestre.PERIODI[1] + iva_trimestre.RIGA + 10)


def prepare(p):
    p.sql(f"""
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (8, '01/01/2025') MATCHING (ID);
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (82, '31/12/2025') MATCHING (ID);
INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG) VALUES (9101, 9101, '2025-01-20', '2025-01-18', 'A1', {ACQUISTI}, 1, 1);
INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9101, 9101, {IVA_22}, 400, 88, 488);
INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG) VALUES (9102, 9102, '2025-02-10', '2025-02-10', '1', {VENDITE}, 1, 0);
INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9102, 9102, {IVA_22}, 100, 22, 122);
COMMIT""")


def run(p):
    # The year is over: the start says so once.
    main = p.start_to_main_window(warnings_after_main=1)

    def apri():
        p.choose(main, zelsys.MENU_TITLES.index("Contabilità"), 3)
    w = expect(p, apri, "iva-periodica", boxes=0, window="Iva periodica")
    prima = p.signature(w, *iva_trimestre.FINE_PERIODO)
    p.click(w, *FEBBRAIO)
    p.wait_changed(w, iva_trimestre.FINE_PERIODO, prima, "February's end date")
    p.shot("febbraio")
    p.click(w, *iva_periodica.LIQUIDAZIONE)
    p.shot("liquidazione-febbraio")
    p.key("Escape")
    p.wait_gone(w)
    p.end_program(main)

    def riga(dal):
        return iva_periodica.valore(p, "select CREDITO_PREC || ' ' || IVA_TOTALE || ' ' || LAB_IVA_TOTALE"
                                       f" from LIQUIDAZIONE_IVA where DAL = '{dal}'")
    gennaio = riga("2025-01-01")
    check(gennaio == "0.00 88.00 Iva Totale a Credito", f"January's settlement row: {gennaio}")
    febbraio = riga("2025-02-01")
    check(febbraio == "88.00 66.00 Iva Totale a Credito", f"February carries January's credit: {febbraio}")
