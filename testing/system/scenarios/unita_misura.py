"""Units of measure in the item options on the demo company: the item card's "Preferenze" opens
"Opzioni articoli"; its page "Unità di misura" lists the company's units; "+" adds a row, typed
"Cf" with the factor 12, posted by clicking another row; the drawer closed, then the card. Once the
program has ended: the new unit is in the table with its factor, beside the four the company
started with."""
from vendite import record
import zelsys
from zelsys import check

FORM = "Opzioni articoli"
zelsys.FORMS.update({FORM: ("app/stock/windows/U_FCassettoArticoli.zfm", (0, 0))})
# The units' grid (8, 8) on its page (the page control at (4, 40), its tabs hidden): the
# indicator, "Unità di misura" 110 wide, "Etic" 100, "Coef." 80; a title row, then 18-pixel rows.
GRIGLIA = (4 + zelsys.TAB_SHEET_HIDDEN[0] + 8, 40 + zelsys.TAB_SHEET_HIDDEN[1] + 8)


def cella(riga, x):
    return (GRIGLIA[0] + 12 + x, GRIGLIA[1] + 28 + 18 * riga)


def run(p):
    unita = record(p, "select ID_UM from UM")
    main = p.start_to_main_window()
    card = p.open_toolbar(main, "Articoli", "Articoli")
    prima = p.known_ids()
    p.click_control(card, "Articoli", "BtnCassetto")
    o = p.wait_window(FORM, new_after=prima)
    p.shot("opzioni-articoli")
    p.click_control(o, FORM, "BtnUM")
    p.shot("unita-di-misura")
    p.click_control(o, FORM, "BtnNuovaUM")
    nuova = len(unita)
    p.click(o, *cella(nuova, 55))
    p.type("Cf")
    p.key("Return")
    p.click(o, *cella(nuova, 110 + 100 + 40))
    p.type("12")
    p.key("Return")
    p.shot("nuova-unita")
    p.click(o, *cella(0, 55))
    p.shot("unita-salvata")
    zelsys.close_window(p, o)
    zelsys.close_window(p, card)
    p.end_program(main)

    righe = record(p, "select UM, cast(CONV as numeric(15,3)) C from UM where UM = 'Cf'")
    check(righe == [{"UM": "Cf", "C": "12.000"}], f"the new unit with its factor: {righe}")
    dopo = record(p, "select ID_UM from UM")
    check(len(dopo) == len(unita) + 1, f"one unit more: {len(unita)} -> {len(dopo)}")
