"""Start: the main window comes up with no warning before it (the cash-register
drivers load), the demo company's start-up warnings each show and close with their button."""
from zelsys import check


def run(p):
    main = p.start_to_main_window()
    p.shot("pronto")
    check(p.titles() == ["Zelvora"], f"only the main window is up: {p.titles()}")
    check(main.w > 900, f"the main window shows its toolbar: {main}")
