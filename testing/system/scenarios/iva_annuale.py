"""The annual VAT from the Contabilità menu on the demo company: "Iva annuale" opens its
window over the whole fiscal year's registers, with the shipped annual templates listed
and the first one chosen, whose "Video" previews it."""
import zelsys

zelsys.FORMS.setdefault("Iva annuale", ("app/vat/windows/S_IvaAnnuale.zfm", (0, 0)))


# The template's sales register, sales invoice causal and VAT code at 22 %.
REGISTRO, CAUSALE, IVA = 1, 1, 7


def prepare(p):
    # One sale of the firm's in the year, on the template's register.
    p.sql(f"""
INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, ID_CAUS) VALUES (990001, 990001, CURRENT_DATE, CURRENT_DATE, 'A1', {REGISTRO}, 1, 0, {CAUSALE});
INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (990001, 990001, {IVA}, 1000, 220, 1220);
COMMIT""")


def run(p):
    main = p.start_to_main_window()
    prima = p.known_ids()
    p.choose(main, zelsys.MENU_TITLES.index("Contabilità"), 4)
    w = p.wait_window("Iva annuale", new_after=prima)
    p.shot("iva-annuale")
    prima = p.known_ids()
    p.click_control(w, "Iva annuale", "BtnVideo")
    a = p.wait_window("Anteprima - Registri iva annuali", new_after=prima)
    p.shot("anteprima-iva-annuale")
    zelsys.close_window(p, a)
    zelsys.close_window(p, w)
    p.end_program(main)
