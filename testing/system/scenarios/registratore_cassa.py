"""Servizi -> "Manutenzione ed impostazioni" from its toolbar button, page "Reg. Cassa":
the model "Ditron con WinEcrCom" chosen in the model list by its initial, its one test
"Stampa scontrino" ticked writes the register program's command file Scontrino.txt
(the seven lines of the test receipt) into the company's report folder; OK stores the
model (type 3) and closes the window. The settings file says so once the program has
ended."""
import os

import zelsys
from zelsys import check

FORM = "Manutenzione ed impostazioni"
RIGHE = ["CLEAR        ;", "CHIAVE REG   ;", "VEND REP=1,QTY=2,PRE=12,DES='PROVA 1';", "PERCA ALIQ=10 ;",
         "VEND REP=1,QTY=1,PRE=6,DES='PROVA 2';", "PERCA ALIQ=20 ;", "CHIUS T=1    ;"]


def run(p):
    scontrino = os.path.join(p.demo, "Az1", "Report", "Scontrino.txt")
    main = p.start_to_main_window()
    w = p.open_toolbar(main, "Manutenzione", FORM)
    p.click_control(w, FORM, "botRegCassa")
    p.shot("reg-cassa")

    # The model list: opened with a click, "D" typed (the one model that starts with D,
    # "Ditron con WinEcrCom") once the list is up.
    before = p.known_ids()
    p.click_control(w, FORM, "EcrListBox")
    lista = p.wait_window("zelvora", new_after=before)
    p.type("D")
    p.key("Return")
    p.wait_gone(lista)
    p.shot("ditron")

    # "Stampa scontrino": a check box takes clicks on its box and caption only.
    x, y, _, h = zelsys.form_controls(FORM)["test2"]
    ox, oy = zelsys.FORMS[FORM][1]
    p.click(w, ox + x + 8, oy + y + h // 2)
    p.wait_for("Scontrino.txt", lambda: os.path.exists(scontrino))
    p.shot("stampa-scontrino")
    with open(scontrino, "rb") as f:
        testo = f.read().decode("cp1252")
    check(testo == "".join(r + "\r\n" for r in RIGHE), f"the test receipt's seven lines: {testo!r}")

    p.click_control(w, FORM, "BtnOk")
    p.wait_gone(w)
    p.end_program(main)
    check(p.ini_value("REGISTRATORE CASSA", "NEcr") == "3",
          f"the Ditron model stored: {p.ini_value('REGISTRATORE CASSA', 'NEcr')}")
