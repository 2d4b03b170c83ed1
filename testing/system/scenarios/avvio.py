"""Start: the main window comes up with no warning before it (the cash-register
drivers load), the fiscal-year set-up the new company asks for, confirmed, then the
privacy check of a new installation, walked page by page and closed with "Fine"; the
workstation remembers it. Started again, the program shows no privacy check and asks
nothing more: the fiscal year is known, no warning comes with the first command."""
import zelsys
from zelsys import check, expect


def run(p):
    main = p.start_to_main_window(privacy="pages")
    p.shot("pronto")
    check(p.titles() == ["Zelvora"], f"only the main window is up: {p.titles()}")
    check(main.w > 900, f"the main window shows its toolbar: {main}")
    check(p.ini_value("General", "TestGDPR") == "0", "the workstation's privacy check is done")
    p.end_program(main)

    p.start()
    main = p.start_to_main_window(first_start=False)
    p.shot("secondo-avvio")

    def informazioni():
        p.choose(main, zelsys.MENU_TITLES.index("?"), 3)
    w = expect(p, informazioni, "dati-azienda", boxes=zelsys.DEMO_START_WARNINGS, window="Dati azienda")
    check(zelsys.PRIVACY_TITLE not in p.titles(), f"no privacy check at the second start: {p.titles()}")
    # Its Annulla button, on a demo company without a name yet: the program ends.
    p.click_client(w, 336 + 52, 425 + 12)
    check(p.wait_exit() == 0, "the program ends normally")
