"""Every toolbar button of the main window: each opens its window or its
"... non registrata" warning, closed with its button; a button pressed again
shows its warning again."""
import zelsys
from zelsys import check, expect, window_or_warning

# The buttons in the order they stand on the demo installation's toolbar (all shown).
PULSANTI = ["Backup", "Ripristino", "Manutenzione", "TuttiReport", "PrimaNota", "SchedeContabili", "Scadenzario",
            "DocumentiAccompagnatori", "GestioneEffetti", "Articoli", "Listini", "Etichette", "OrdiniFornitori",
            "CaricoMerci", "Statistiche", "Clienti", "Fornitori", "Banche", "Agenti", "Spedizioni", "Rubrica",
            "Manuale", "Lezioni"]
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
    # Again: a warning shows every time (a command whose window is not there yet).
    listini = PULSANTI.index("Listini")
    for volta in (2, 3):
        expect(p, lambda: p.click(main, *zelsys.toolbar_button(listini)), f"Listini-{volta}")
    check(p.titles() == ["Zelvora"], f"only the main window is left: {p.titles()}")
