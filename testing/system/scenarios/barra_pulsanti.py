"""Every toolbar button of the main window: each opens its window or its
"... non registrata" warning, closed with its button; a button pressed again
shows its warning again."""
import zelsys
from zelsys import check, expect, window_or_warning

PULSANTI = zelsys.TOOLBAR_BUTTONS
# Opened with the system rather than as a window of this program. ("Manuale": the help
# file is not part of the demo installation, which its warning says.)
INDIRIZZI = {"Lezioni": "https://www.zelvora.it/lezioni"}


def run(p):
    main = p.start_to_main_window()
    for i, nome in enumerate(PULSANTI):
        premi = lambda i=i: p.click(main, *zelsys.toolbar_button(i))  # noqa: E731
        if nome in INDIRIZZI:
            expect(p, premi, nome, boxes=0, address=INDIRIZZI[nome])
        else:
            window_or_warning(p, premi, nome)
    # Again: a warning shows every time (the help file missing from the demo installation).
    manuale = PULSANTI.index("Manuale")
    for volta in (2, 3):
        expect(p, lambda: p.click(main, *zelsys.toolbar_button(manuale)), f"Manuale-{volta}")
    # A command may open its window behind a box of its own: what is left closes too.
    for w in p.windows():
        if w.title not in ("Zelvora", "Attenzione !"):
            zelsys.close_window(p, w)
    check(p.titles() == ["Zelvora"], f"only the main window is left: {p.titles()}")
