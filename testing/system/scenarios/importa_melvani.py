"""The Melvani invoice import (Contabilità -> Prima nota, its drawer "Preferenze Prima
Nota", the page "Bridge", "Importa melvani"): a list of two invoices, its path typed in
"File", "Apri file", "Importa in prima nota" and the program's "FATTO". Once the program
has ended: two entries of the template's sales invoice causal, each on its buyer, a
customer the import made from the name and fiscal code, the total charged to that
customer's own sub-account (never the causal's "3000xx"), the taxable amount to the
window's proposed revenue account and the stamp duty apart.

The demo company is the template's, with no record of the firm's: the window's proposed
causal, accounts and VAT codes are the template's."""
import os

from vendite import record as righe
import bridge
import zelsys
from zelsys import check, expect

LARGO_IMPORTA = 900
# From the form file: the import window's "File", "Apri file" and "Importa in prima nota".
FILE = (266 + 200, 24 + 10)
APRI = (710 + 50, 22 + 12)
IMPORTA = (700 + 89, 490 + 12)

FATTURE = ("M1;15/01/2026;Rossi;Mario;;;RSSMRA80A01H501U;Via Roma 1;00100;Roma;RM;1.000,50;;;0\r\n"
           "M2;16/01/2026;Verdi;Anna;;;VRDNNA80A41H501X;Via Po 2;10100;Torino;TO;100,00;;;2,00\r\n")


def prepare(p):
    p.fatture = os.path.join(p.tmp, "fatture-melvani.csv")
    with open(p.fatture, "w", encoding="utf-8", newline="") as f:
        f.write(FATTURE)


def run(p):
    main = p.start_to_main_window(warnings_after_main=0)
    w, pref, imp = bridge.apri(p, main, bridge.MELVANI, "importa-melvani", "Importa Melvani")
    zelsys.click_form(p, imp, FILE, LARGO_IMPORTA)
    p.key("ctrl+a", "BackSpace")
    p.type(p.fatture)
    zelsys.click_form(p, imp, APRI, LARGO_IMPORTA)
    p.shot("file-letto")
    # "FATTO" once both invoices are posted; a refusal would show the database's error instead.
    expect(p, lambda: zelsys.click_form(p, imp, IMPORTA, LARGO_IMPORTA), "fatto", boxes=1)
    zelsys.close_window(p, imp)
    zelsys.close_window(p, pref)
    zelsys.close_window(p, w)
    p.end_program(main)
    pn = righe(p, "select P.NDOCALFA, P.ID_CAUS, P.TSOGG, C.RAG, C.CFIS, C.CCON, L.CCO, L.CIFRA "
                  "from PN P join CCC C on C.ID_CLI = P.NSOGG join PNCONT L on L.ID_PN = P.ID_PN and L.DARAV = 'D' "
                  "where P.NDOCALFA in ('M1', 'M2') order by P.NDOCALFA")
    check([(r["NDOCALFA"], r["ID_CAUS"], r["TSOGG"], r["RAG"], r["CFIS"]) for r in pn]
          == [("M1", "1", "0", "Rossi Mario", "RSSMRA80A01H501U"), ("M2", "1", "0", "Verdi Anna", "VRDNNA80A41H501X")],
          f"two sales invoice entries, each on its buyer: {pn}")
    check(all(r["CCO"] == r["CCON"] and "x" not in r["CCO"].lower() for r in pn),
          f"the totals on the customers' own sub-accounts: {pn}")
    check([float(r["CIFRA"]) for r in pn] == [1000.50, 102.00], f"the totals, stamp duty included: {pn}")
    avere = righe(p, "select L.CCO, L.CIFRA from PNCONT L join PN P on P.ID_PN = L.ID_PN "
                     "where P.NDOCALFA = 'M2' and L.DARAV = 'A' order by L.CIFRA")
    check([(r["CCO"], float(r["CIFRA"])) for r in avere] == [("900200", 2.0), ("900102", 100.0)],
          f"the stamp duty and the taxable amount on the proposed accounts: {avere}")
