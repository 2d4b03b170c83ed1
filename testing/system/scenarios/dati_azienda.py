"""The company data window opened from its command ("?" menu, "Informazioni"): the
company name edited, saved with OK, and found in the company database once the
program has ended."""
import zelsys
from zelsys import check, expect

NOME = "Tartarughe di Prova S.r.l."
PARTITA_IVA = "01234567897"  # well-formed: the window asks for one before it saves


def run(p):
    main = p.start_to_main_window()
    p.company_data(main, NOME, PARTITA_IVA)
    p.end_program(main)
    righe = zelsys.company_rows(p, 0, 10)  # company name, VAT number
    check(righe.get(0) == NOME, f"the company name is in the database: {righe}")
    # Stored as the window shows it once checked: with its country in front.
    check(righe.get(10, "").endswith(PARTITA_IVA), f"the VAT number is in the database: {righe}")
