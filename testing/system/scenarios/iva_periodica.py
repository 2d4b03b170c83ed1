"""The VAT of the month (Contabilità -> Iva periodica) on the demo company: the window
opens on the current month of a fiscal year that starts with it and extracts it at once:
sales of 1.000,00 at 22 %, 500,00 at 10 %, 300,00 exempt and 40,00 excluded, receipts of
122,00 VAT included and a purchase of 800,00 at 22 %; its tab "Liquidazione" shows the
settlement, each nature in its column ("N4 Esente", "N1 Escluso"). Once the
program has ended the month's settlement row holds V 270.00, C 22.00, A 176.00 and
116.00 "Iva periodo a Debito", with no interest on a monthly period.

The set-up gives the demo company, a copy of the template, the four entries on the
template's registers and rates."""
import datetime

import zelsys
from zelsys import check, expect

# The tab "Liquidazione" of the window's page control, the third of four equal tabs
# (the window is a plain form: its client area starts at its corner).
LIQUIDAZIONE = (8 + 1084 * 5 // 8, 146 + 10)
# The summary grid's rows (grdLIQ at 8, 8 in the tab, below its title row), columns by
# their widths in U_RegistriIva.cpp: "N4 Esente" from 780 to 870, "N1 Escluso" from 980.
RIGHE_Y, RIGHE_H = 196, 150
N4_ESENTE = (21 + 780, RIGHE_Y, 90, RIGHE_H)
N1_ESCLUSO = (21 + 980, RIGHE_Y, 82, RIGHE_H)


# The template's VAT codes and registers the entries use.
IVA_22, IVA_10, ESENTE, ESCLUSO = 7, 8, 14, 11  # "Iva 22%", "Iva 10%", "Esente art. 10", "Escluso art. 15"
VENDITE, ACQUISTI, CORRISPETTIVI = 1, 2, 3  # the sales, purchases and daily takings registers


def movimenti(d):
    """The firm's four entries of day `d` (ISO) on the template's registers and rates, as SQL."""
    return f"""INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG) VALUES (9001, 9001, '{d}', '{d}', '1', {VENDITE}, 1, 0);
INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9001, 9001, {IVA_22}, 1000, 220, 1220);
INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9002, 9001, {IVA_10}, 500, 50, 550);
INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9005, 9001, {ESENTE}, 300, 0, 300);
INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9006, 9001, {ESCLUSO}, 40, 0, 40);
INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, RIVA, NPROT, TSOGG) VALUES (9002, 9002, '{d}', '{d}', {CORRISPETTIVI}, 1, 2);
INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9003, 9002, {IVA_22}, 100, 22, 122);
INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG) VALUES (9003, 9003, '{d}', '{d}', 'A7', {ACQUISTI}, 1, 1);
INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9004, 9003, {IVA_22}, 800, 176, 976);"""


def prepare(p):
    oggi = datetime.date.today()
    inizio = oggi.replace(day=1)
    fine = inizio.replace(year=inizio.year + 1) - datetime.timedelta(days=1)
    p.inizio = inizio
    d = f"{inizio:%Y-%m-%d}"
    p.sql(f"""
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (8, '{inizio:%d/%m/%Y}') MATCHING (ID);
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (82, '{fine:%d/%m/%Y}') MATCHING (ID);
{movimenti(d)}
COMMIT""")


def valore(p, sql):
    """The first value of the first row (isql's table output: the line after the dashes)."""
    righe = [r.strip() for r in p.sql(sql).splitlines() if r.strip()]
    i = next(k for k, r in enumerate(righe) if set(r) <= {"=", " "})
    return righe[i + 1]


def run(p):
    main = p.start_to_main_window()

    def apri():
        p.choose(main, zelsys.MENU_TITLES.index("Contabilità"), 3)
    w = expect(p, apri, "iva-periodica", boxes=0, window="Iva periodica")
    p.click(w, *LIQUIDAZIONE)
    p.shot("liquidazione")
    # The exempt sale under "N4 Esente", the excluded one under "N1 Escluso", neither elsewhere.
    esente = p.wait_text(w, N4_ESENTE, ("300",), "the exempt sales' column", lines=True)
    escluso = p.wait_text(w, N1_ESCLUSO, ("40",), "the excluded sales' column", lines=True)
    check("40" not in esente.split() and "300" not in escluso.split(),
          f"each nature in its own column: N4 {esente!r}, N1 {escluso!r}")
    # Esc closes the window.
    p.key("Escape")
    p.wait_gone(w)
    p.end_program(main)

    riga = valore(p, "select IVA_VENDITE || ' ' || IVA_CORRISPETTIVI || ' ' || IVA_ACQUISTO || ' ' || IVA_TOT_PERIODO"
                     " || ' ' || LAB_IVA_PERIODO || ' ' || INTERESSI || ' ' || IVA_PAGARE || ' ' || TIPO"
                     f" from LIQUIDAZIONE_IVA where DAL = '{p.inizio:%Y-%m-%d}'")
    check(riga == "270.00 22.00 176.00 116.00 Iva periodo a Debito 0.00 116.00 M",
          f"the month's settlement row: {riga}")
