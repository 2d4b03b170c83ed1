"""The server diagnostics as support staff reach them: after a first start (which
puts the workstation's switches back), with the developer switch `Debug` of
section General turned on, "Manutenzione ed impostazioni" shows "Avanzate" on
its "Lingua - Rete" page; it opens "Parametri globali", whose "cxTestConnessione"
opens "Test Connessione", whose "connetti Fibs" tries the company database; Esc
closes each."""
import os

import zelsys

FORM = "Manutenzione ed impostazioni"
DIAGNOSTICA = "Parametri globali"
TEST = "Test Connessione"


def debug_on(p):
    path = os.path.join(p.demo, "Zelvora.ini")
    with open(path, encoding="latin-1") as f:
        lines = [l for l in f.read().splitlines() if not l.lower().startswith("debug=")]
    for i, line in enumerate(lines):
        if line.strip().lower() == "[general]":
            lines.insert(i + 1, "Debug=1")
            break
    else:
        lines += ["[General]", "Debug=1"]
    with open(path, "w", encoding="latin-1") as f:
        f.write("\n".join(lines) + "\n")


def run(p):
    main = p.start_to_main_window()
    p.end_program(main)
    debug_on(p)
    p.start()
    main = p.start_to_main_window(first_start=False)
    w = p.open_toolbar(main, "Manutenzione", FORM)
    p.click_control(w, FORM, "botLinguaRete")
    p.shot("lingua-rete")
    before = p.known_ids()
    p.click_control(w, FORM, "botAvanzate")
    d = p.wait_window(DIAGNOSTICA, new_after=before)
    p.shot("parametri-globali")

    before = p.known_ids()
    p.click_control(d, DIAGNOSTICA, "cxTestConnessione")
    t = p.wait_window(TEST, new_after=before)
    p.click_control(t, TEST, "butFIBS")
    p.shot("test-connessione")
    p.wait_focus(t)
    p.key("Escape")
    p.wait_gone(t)
    p.click_control(d, DIAGNOSTICA, "cxCaricaDati")
    p.wait_focus(d)
    p.key("Escape")
    p.wait_gone(d)
    p.shot("chiusi")

    p.click_control(w, FORM, "BtnAnnulla")
    p.wait_gone(w)
    p.end_program(main)
