"""The journal-entry window's checks, day-book, search and preferences (Contabilità ->
Prima nota, from the toolbar): the gear opens "Controlli prima nota", whose first check
runs at once and says it found nothing; the table button opens the day-book; the drawer
button opens "Preferenze Prima Nota", where a new fiscal-year
start (1 July 2024) is typed and its end follows, "Gestione contratti" opens the contracts'
bulk assignment and, with the simplified regime of collections and payments chosen, "..."
opens its register; the search button opens "Ricerca
Prima Nota", where the registration number finds the entry the set-up wrote, and
"Vai" with "Rimani aperto dopo la ricerca" unticked shows it and closes the search.
Once the program has ended, the fiscal year's two settings rows and the search's
remembered choice are read back."""
import datetime
import os

import zelsys
from zelsys import check, expect

DESCRIZIONE = "Scrittura da cercare"
# The navigator along the window's top: 32 px buttons from the left, in the order the
# window shows them ("Primo", the two attachment buttons, the table, the gear, "Stampa",
# the drawer, the search, ...).
INGRANAGGIO = (4 * 32 + 16, 16)
TABELLA = (3 * 32 + 16, 16)
CASSETTO = (6 * 32 + 16, 16)
CERCA = (7 * 32 + 16, 16)
# The forms' widths: a window narrower than its form shows without the program's frame.
LARGO_PN, LARGO_PREFERENZE, LARGO_RICERCA = 900, 640, 980
# Places in the client areas, from the form files (a page's controls inside its page
# control, whose tabs are hidden).
PAGINA = (8 + 4, 40 + 23)
DATA_INIZIO = (PAGINA[0] + 8 + 50, PAGINA[1] + 24 + 10)
CONTRATTI = (PAGINA[0] + 8 + 170, PAGINA[1] + 380 + 12)
REGIME_SEMPLIFICATO = (PAGINA[0] + 8 + 130, PAGINA[1] + 72 + 10)
APRI_REGIME = (PAGINA[0] + 272 + 14, PAGINA[1] + 71 + 11)
NREG = (8 + 35, 24 + 10)
RIMANI = (8 + 8, 148 + 8)
PRIMA_RIGA_VAI = (8 + 17, 176 + 30)


def prepare(p):
    # The workstation keeps contracts: the preferences show "Gestione contratti".
    ini = os.path.join(p.demo, "Zelvora.ini")
    with open(ini, encoding="latin-1") as f:
        righe = f.read().splitlines()
    sezione = next((i for i, r in enumerate(righe) if r.strip().upper() == "[GENERAL]"), None)
    if sezione is None:
        righe += ["[GENERAL]", "Contratti=1"]
    else:
        righe.insert(sezione + 1, "Contratti=1")
    with open(ini, "w", encoding="latin-1") as f:
        f.write("\n".join(righe) + "\n")
    oggi = datetime.date.today()
    inizio = oggi.replace(day=1)
    fine = inizio.replace(year=inizio.year + 1) - datetime.timedelta(days=1)
    p.sql(f"""
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (8, '{inizio:%d/%m/%Y}') MATCHING (ID);
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (82, '{fine:%d/%m/%Y}') MATCHING (ID);
INSERT INTO PN (NREG, DATREG, TSOGG, NSOGG, CAUSALE, RIVA)
  SELECT COALESCE(MAX(NREG), 0) + 1, CURRENT_DATE, 2, 0, '{DESCRIZIONE}', 0 FROM PN;
COMMIT""")
    p.nreg = zelsys_valore(p, f"select NREG from PN where CAUSALE = '{DESCRIZIONE}'")


def riempi(p, win, punto, larghezza, testo):
    zelsys.click_form(p, win, punto, larghezza)
    p.key("ctrl+a", "BackSpace")
    p.type(testo)


def zelsys_valore(p, sql):
    for line in p.sql(sql).splitlines():
        if line.strip().isdigit():
            return line.strip()
    raise zelsys.Failure(f"no value for {sql}")


def run(p):
    main = p.start_to_main_window(warnings_after_main=0)
    w = expect(p, lambda: p.click(main, *zelsys.toolbar_button(zelsys.TOOLBAR_BUTTONS.index("PrimaNota"))),
               "prima-nota", boxes=0, window="Prima nota")

    # The gear: the journal checks, the first one run at once (the set-up's entry has no
    # lines, so nothing is unbalanced and the check says so).
    controlli = expect(p, lambda: zelsys.click_form(p, w, INGRANAGGIO, LARGO_PN), "controlli", boxes=1,
                       window="Controlli prima nota")
    zelsys.close_window(p, controlli)
    # The table button: the day-book of the fiscal year.
    brogliaccio = expect(p, lambda: zelsys.click_form(p, w, TABELLA, LARGO_PN), "brogliaccio", boxes=0,
                         window="Brogliaccio vista tabellare")
    zelsys.close_window(p, brogliaccio)

    pref = expect(p, lambda: zelsys.click_form(p, w, CASSETTO, LARGO_PN), "preferenze", boxes=0, window="Preferenze Prima Nota")
    riempi(p, pref, DATA_INIZIO, LARGO_PREFERENZE, "01/07/2024")
    p.key("Tab")
    p.shot("inizio-esercizio")
    contratti = expect(p, lambda: zelsys.click_form(p, pref, CONTRATTI, LARGO_PREFERENZE), "contratti", boxes=0,
                       window="Gestione contratti")
    zelsys.close_window(p, contratti)
    # The list drops down with the template's three regimes, "Nessuna", the register of
    # collections and payments, the VAT registers: a click on the middle one takes it.
    prima = p.known_ids()
    zelsys.click_form(p, pref, REGIME_SEMPLIFICATO, LARGO_PREFERENZE)
    tendina = p.wait_window("zelvora", new_after=prima)
    p.shot("regime-tendina")
    p.click(tendina, 60, tendina.h // 2)
    p.wait_gone(tendina)
    p.shot("regime-scelto")
    registro = expect(p, lambda: zelsys.click_form(p, pref, APRI_REGIME, LARGO_PREFERENZE), "registro-incassi-pagamenti",
                      boxes=0, window="Registro Incassi Pagamenti")
    zelsys.close_window(p, registro)
    zelsys.close_window(p, pref)

    ricerca = expect(p, lambda: zelsys.click_form(p, w, CERCA, LARGO_PN), "ricerca", boxes=0, window="Ricerca Prima Nota")
    zelsys.click_form(p, ricerca, RIMANI, LARGO_RICERCA)
    riempi(p, ricerca, NREG, LARGO_RICERCA, p.nreg)
    p.shot("trovata")
    zelsys.click_form(p, ricerca, PRIMA_RIGA_VAI, LARGO_RICERCA)
    p.wait_gone(ricerca)
    p.shot("vai")
    p.end_program(main)

    righe = {}
    for line in p.sql("select ID, VARIE from APP where ID in (8, 82, 61)").splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0].isdigit():
            righe[int(parts[0])] = parts[1]
    check(righe == {8: "01/07/2024", 82: "30/06/2025", 61: "1"},
          f"the fiscal year and the simplified regime as the preferences wrote them: {righe}")
    check(p.ini_value("FRicercaPrimaNota", "r") == "0", "the search remembers it closes after \"Vai\"")
