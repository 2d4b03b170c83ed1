"""The VAT of a quarter (Contabilità -> Iva periodica) on the demo company with a
quarterly regime at 1 % interest: the fiscal year 2025, over since, so the window opens
on its first month; the radio button "I° Trim. Trimestre" of the period group then
extracts the first quarter: sales of 1.000,00 at 22 % and 500,00 at 10 %, receipts of
122,00 VAT included, a purchase of 800,00 at 22 % and 16,00 of credit carried in. Once
the program has ended the quarter's settlement row holds 292.00 of VAT due (sales and
receipts), 176.00 on purchases, 100.00 "a Debito" with 1.00 of interest and 101.00 to
pay.

The set-up gives the demo company, a copy of the template, the quarterly regime (the
interest rate is the template's), the four entries on the template's registers and rates
and the quarter's row with its credit carried."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import iva_periodica  # noqa: E402
import zelsys  # noqa: E402
from zelsys import check, expect  # noqa: E402

IVA = "Iva periodica"
# The period group "Esercizio" (8, 8, 520 x 130, four columns) of the plain form: its
# caption takes 15 px, its 18 items (twelve months, four quarters, the whole year and
# "A scelta") fill five rows of 22 px column by column, so the first quarter, item 12,
# is the third of the third column.
PERIODI = (8 + 2, 8 + 15)
COLONNA, RIGA = (520 - 4) // 4, (130 - 17) // 5
PRIMO_TRIMESTRE = (PERIODI[0] + 2 * COLONNA + 6 + 30, PERIODI[1] + 2 * RIGA + 10)
LIQUIDAZIONE = iva_periodica.LIQUIDAZIONE
# The period's end date "Al" (576, 40, 110 x 21): the quarter chosen shows its 31/03.
FINE_PERIODO = (576, 40, 110, 21)


def prepare(p):
    d = "2025-02-10"
    # The quarterly regime is the firm's own choice; the 1 % interest is the template's.
    p.sql(f"""
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (8, '01/01/2025') MATCHING (ID);
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (82, '31/12/2025') MATCHING (ID);
UPDATE REGISTRI_IVA_OPZIONI SET REGIME_IVA = 'T', DICEMBRE_DIVISO = 0;
{iva_periodica.movimenti(d)}
INSERT INTO LIQUIDAZIONE_IVA (ID_LIQUIDAZIONE_IVA, PERIODO, DAL, AL, TIPO, CREDITO_PREC, DEBITO_PREC, ALTRI_CREDITI,
  MAX_IVA, PRORATA_PERC)
  VALUES (9701, 'I° Trim. Trimestre', '2025-01-01', '2025-03-31', 'T', 16, 0, 0, 25.82, 0);
COMMIT""")


def run(p):
    # The year is over: the start says so once.
    main = p.start_to_main_window(warnings_after_main=1)

    def apri():
        p.choose(main, zelsys.MENU_TITLES.index("Contabilità"), 3)
    w = expect(p, apri, "iva-periodica", boxes=0, window=IVA)
    prima = p.signature(w, *FINE_PERIODO)
    p.click(w, *PRIMO_TRIMESTRE)
    p.wait_changed(w, FINE_PERIODO, prima, "the first quarter's end date")
    p.shot("primo-trimestre")
    p.click(w, *LIQUIDAZIONE)
    p.shot("liquidazione")
    p.key("Escape")
    p.wait_gone(w)
    p.end_program(main)

    riga = iva_periodica.valore(p, "select (IVA_VENDITE + IVA_CORRISPETTIVI) || ' ' || IVA_ACQUISTO || ' ' || IVA_TOTALE"
                     " || ' ' || INTERESSI || ' ' || IVA_PAGARE || ' ' || TIPO"
                     " from LIQUIDAZIONE_IVA where DAL = '2025-01-01' and AL = '2025-03-31'")
    check(riga == "292.00 176.00 100.00 1.00 101.00 T", f"the quarter's settlement row: {riga}")
