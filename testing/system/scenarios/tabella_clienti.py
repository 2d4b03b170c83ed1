"""The customer table's export on the demo company: the customer card's navigator table
button opens "Tabella clienti" beside the card; "Cerca" narrows it to the seeded customer;
"Esporta" opens "Esporta griglia" on the table; its "Esporta", with no folder chosen, writes
"Tabella clienti.xlsx" into the first folder of its tree (the home folder) and the dialog
closes. The spreadsheet holds the table's titles and the customer's row."""
import os
import zipfile

import zelsys
from zelsys import check

TABELLA = "Tabella clienti"
ESPORTA = "Esporta griglia"
zelsys.FORMS.update({TABELLA: ("app/records/windows/U_GrigliaAnagrafica.zfm", (zelsys.CLIENT_X, zelsys.CLIENT_Y)),
                     ESPORTA: ("app/reports/windows/U_EsportaGriglia.zfm", (0, 0))})
CLIENTE = 990501


def prepare(p):
    # The program's home folder: the dialog's first root, where the file goes.
    p.casa = os.path.join(p.tmp, "casa")
    os.makedirs(p.casa)
    os.environ["HOME"] = p.casa
    p.sql(f"""
INSERT INTO CCC (ID_CLI, N, RAG, URAG, INDI, LOCALITA, PROV, D)
  VALUES ({CLIENTE}, {CLIENTE}, 'Rossi Tabella', 'ROSSI TABELLA', 'Via Po 3', 'Chivasso', 'TO', 0);
COMMIT""")


def run(p):
    main = p.start_to_main_window()
    card = p.open_toolbar(main, "Clienti", "Clienti")
    prima = p.known_ids()
    p.navigator(card, "Griglia")
    t = p.wait_window(TABELLA, new_after=prima)
    p.fill_control(t, TABELLA, "edFiltro", "chivasso")
    p.shot("tabella-clienti")
    prima = p.known_ids()
    p.click_control(t, TABELLA, "BtnEsporta")
    e = p.wait_window(ESPORTA, new_after=prima)
    p.shot("esporta-griglia")
    p.click_control(e, ESPORTA, "cxEsporta")
    p.wait_gone(e)
    file = os.path.join(p.casa, "Tabella clienti.xlsx")
    p.wait_for("the exported table", lambda: os.path.exists(file))
    p.shot("esportata")
    zelsys.close_window(p, t)
    zelsys.close_window(p, card)
    p.end_program(main)

    with zipfile.ZipFile(file) as z:
        testo = "".join(z.read(n).decode("utf-8") for n in z.namelist() if n.endswith(".xml"))
    for atteso in ("Cliente", "Località", "Rossi Tabella", "Chivasso", "Via Po 3"):
        check(atteso in testo, f"the exported table holds {atteso!r}")
    check(testo.count("Rossi Tabella") == 1, "the customer once")
