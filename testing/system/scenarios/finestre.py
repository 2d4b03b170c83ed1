"""The dock of a workstation that asks for it: its "Altri" button opens the pop-up with
every command grouped by area; on the "Plugins" page the "ZelIntelligence" command
opens the business-intelligence settings, where a new folder for the copies is typed
and kept with OK (found in Zelvora.ini); the pop-up, left by the pointer, closes on its
own, and a new one's "Sposta il dock" moves the dock
to the left edge, which the dock remembers when the program ends."""
import os

import zelsys
from zelsys import check

DOCK_TITLE = "Zelvora - dock"
POPUP_TITLE = "Zelvora - tutti i comandi"
BI_TITLE = "Business intelligence"
# The dock shows only "Altri" (its one other button is hidden): an icon-only button at
# the dock's left end, in the middle of its 96 pixels.
ALTRI = (4 + 27, 48)
# The pop-up (a plain borderless window): the pager at (4, 4) with 80-pixel tabs; a
# page's client area 4, 35 inside it; "Plugins" is the seventh tab; ZelIntelligence the
# third command of its page: its caption label at column 2 (left 200, top 84, 100 x 42).
PLUGINS_TAB = (4 + 6 * 80 + 40, 4 + 12)
ZELINTELLIGENCE = (4 + zelsys.TAB_SHEET[0] + 200 + 50, 4 + zelsys.TAB_SHEET[1] + 84 + 10)
SPOSTA_DOCK = (4 + 108 + 60, 460 + 4 + 14)
# The business-intelligence window's folder box and OK button (client area).
CARTELLA = (140 + 100, 200 + 10)
OK = (140 + 52, 250 + 12)


def prepare(p):
    ini = os.path.join(p.demo, "Zelvora.ini")
    with open(ini, encoding="latin-1") as f:
        testo = f.read()
    testo = testo.replace("[General]\n", "[General]\nNewMain=1\n", 1)
    testo += "\n[Buttons]\nClienti=0\n[Dock]\nPosition=0\n"
    with open(ini, "w", encoding="latin-1") as f:
        f.write(testo)


def run(p):
    main = p.start_to_main_window()
    dock = p.wait_window(DOCK_TITLE)
    check(dock.y + dock.h > 900, f"the dock is on the bottom edge: {dock}")
    p.shot("dock")
    before = p.known_ids()
    p.click(dock, *ALTRI)
    popup = p.wait_window(POPUP_TITLE, new_after=before)
    check(popup.y + popup.h <= dock.y + dock.h // 2, f"the pop-up opens above the dock: {popup} {dock}")
    p.shot("altri")
    p.click(popup, *PLUGINS_TAB)
    p.shot("plugins")
    before = p.known_ids()
    p.click(popup, *ZELINTELLIGENCE)
    bi = p.wait_window(BI_TITLE, new_after=before)
    p.shot("business-intelligence")
    cartella = os.path.join(p.demo, "BusinessIntelligence")
    p.fill(bi, *CARTELLA, cartella)
    p.shot("cartella-scelta")
    p.click_client(bi, *OK)
    p.wait_gone(bi)
    valore = p.ini_value("BusinessIntelligence", "Directory")
    check(valore == cartella, f"the folder is kept in Zelvora.ini: {valore!r}")

    # The pointer leaves the pop-up (the closed window's OK lay over it): the pop-up
    # closes on its own at its timer's next tick (10 s); "Altri" brings a new one.
    p.x("xdotool", "mousemove", "--sync", str(popup.x + popup.w + 100), str(popup.y - 100))
    p.wait_gone(popup)
    p.shot("popup-chiuso")
    before = p.known_ids()
    p.click(dock, *ALTRI)
    popup = p.wait_window(POPUP_TITLE, new_after=before)
    p.click(popup, *SPOSTA_DOCK)
    p.wait_for("the dock on the left edge", lambda: [w for w in p.windows() if w.title == DOCK_TITLE and w.x == 0
                                                    and w.h > w.w])
    p.shot("dock-a-sinistra")
    p.end_program(main)
    check(p.ini_value("Dock", "Position") == "1", f"the dock's edge is kept: {p.ini_value('Dock', 'Position')}")
