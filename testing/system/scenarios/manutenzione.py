"""Servizi -> "Manutenzione ed impostazioni" from its toolbar button: the switch
"Attiva funzionalità in beta" ticked is written at once; on the "Lingua - Rete" page
the installation type "Client" opens the client connection window, which cancelled
leaves the single workstation in force; Annulla closes the window. The settings
file says so once the program has ended."""
import zelsys
from zelsys import check

FORM = "Manutenzione ed impostazioni"
CLIENT = "Connessione Client"


def run(p):
    main = p.start_to_main_window()
    w = p.open_toolbar(main, "Manutenzione", FORM)
    p.click_control(w, FORM, "cbBeta")
    p.wait_for("beta", lambda: p.ini_value("GENERAL", "Beta") == "1")
    p.shot("beta")

    p.click_control(w, FORM, "botLinguaRete")
    p.shot("lingua-rete")
    # The installation type: its list opened with a click, "Client" typed (the first
    # entry that starts with C) once the list is up.
    before = p.known_ids()
    p.click_control(w, FORM, "cxTipoLan")
    lista = p.wait_window("zelvora", new_after=before)
    p.type("C")
    p.key("Return")
    p.wait_gone(lista)
    client = p.wait_window(CLIENT, new_after=before)
    p.shot("finestra-client")
    p.click_control(client, CLIENT, "BtnAnnulla")
    p.wait_gone(client)
    p.shot("client-annullato")

    p.click_control(w, FORM, "BtnAnnulla")
    p.wait_gone(w)
    p.end_program(main)
    check(p.ini_value("GENERAL", "Beta") == "1", "the beta switch is kept")
    check(p.ini_value("General", "TipoLan") in (None, "0"), f"still a single workstation: {p.ini_value('General', 'TipoLan')}")
