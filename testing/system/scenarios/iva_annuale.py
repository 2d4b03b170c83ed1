"""The annual VAT from the Contabilità menu on the demo company: "Iva annuale" opens its
window over the whole fiscal year's registers, with the shipped annual templates listed
and the first one chosen, whose "Video" previews it."""
import zelsys

zelsys.FORMS.setdefault("Iva annuale", ("app/vat/windows/S_IvaAnnuale.zfm", (0, 0)))


def prepare(p):
    p.sql("""
UPDATE OR INSERT INTO IVA (ID_IVA, IV_A, ESTESA, ALIVA, IVAINDETR, TIVA, ID_PRORATA, D) VALUES (990922, '22A', 'Iva 22%', 22, 0, 0, 0, 0) MATCHING (ID_IVA);
UPDATE OR INSERT INTO REGISTRI_IVA (ID_REG, REGISTRO, TIPO, NPROT, P_NPROT) VALUES (9901, 'Vendite annuale', 2, 1, 9901) MATCHING (ID_REG);
UPDATE OR INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA) VALUES (99001, 'Vendita annuale', 0, 9901) MATCHING (ID_CAUS);
INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, ID_CAUS) VALUES (990001, 990001, CURRENT_DATE, CURRENT_DATE, 'A1', 9901, 1, 0, 99001);
INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (990001, 990001, 990922, 1000, 220, 1220);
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
