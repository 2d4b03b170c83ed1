"""The new fiscal year's window with the developer switch on, on the demo company: after a
first start (which puts the workstation's switches back) the switch `Debug` of section
General is turned on; at the next start Contabilità -> "Crea il nuovo anno" opens its
window (and its guide) with its log window "Display debug" beside it; "Annulla" closes
both. Once the program has ended
the fiscal year still starts where the first start set it."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import diagnostica  # noqa: E402
import zelsys  # noqa: E402
from zelsys import check, expect  # noqa: E402

CREA, DEBUG = "Crea il nuovo anno", "Display debug"
zelsys.FORMS[CREA] = ("app/vat/windows/U_CreaNuovoAnno.zfm", (0, 0))


def run(p):
    main = p.start_to_main_window()
    p.end_program(main)
    inizio = p.sql("select VARIE from APP where ID = 8")
    diagnostica.debug_on(p)
    p.start()
    main = p.start_to_main_window(first_start=False)
    w = expect(p, lambda: p.choose(main, zelsys.MENU_TITLES.index("Contabilità"), 10), "crea", boxes=0,
               address="https://www.zelvora.it/guida-nuovo-anno", window=CREA)
    d = p.wait_window(DEBUG)
    check(d.x >= w.x + w.w, f"the log window beside the creation's: {d} {w}")
    p.shot("crea-debug")
    p.click_control(w, CREA, "No")
    p.wait_gone(w)
    p.wait_gone(d)
    p.shot("chiusi")
    p.end_program(main)
    dopo = p.sql("select VARIE from APP where ID = 8")
    check(dopo == inizio, f"the fiscal year as it was: {inizio!r}, now {dopo!r}")
