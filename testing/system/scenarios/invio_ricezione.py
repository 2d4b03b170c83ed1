"""The e-invoice desk: with the demo company's invoices in the journal (one not sent for
nine days, one delivered) and a supplier's invoice received from the SdI in its folder,
"Invio / Ricezione documenti" of the Vendite menu opens the send/receive window; the
sent invoices list shows how late the unsent one is, "Fatture ricevute" lists the
supplier's invoice, and a click on its file name opens it in the e-invoice viewer, whose
"Stampa" asks where to print (cancelled, nothing is printed) and, taken with the default
printer, sends it to the PDF queue of a private CUPS scheduler (the printed PDF read back
shows the invoice's supplier, customer and number);
the same invoice imported twice is deleted with the right button's "Eliminazione fattura
di Acquisto" once its box is ticked (the row under the pointer, not the current one);
"Autofatture" and "Utility" show their pages; the window closes, and the database keeps
the invoice."""
import os
import shutil
import subprocess
import time

import vendite
import zelsys
from zelsys import check

FORM_LARGO = 1000
BOT_RICEVUTE = (122 + 55, 6 + 14)
BOT_AUTOF = (236 + 55, 6 + 14)
BOT_UTILITY = (350 + 55, 6 + 14)
# The received list's "Nome file SdI" column (after 80+80+200+60+90+120) on its first row, below
# the tool bar (40) and the list's titles.
RICEVUTE_NOME_FILE = (630 + 70, 90)
# The received list's "Fornitore" column on its first row.
RICEVUTE_FORNITORE = (160 + 100, 90)
# The delete dialog (U_EliminaFEDlg.zfm): its box and "OK".
ELIMINA_LARGO = 440
ELIMINA_CONFERMA = (8 + 20, 86 + 10)
ELIMINA_OK = (220 + 50, 124 + 15)
# The viewer (U_FEView.zfm): its width and "Stampa" (dressed with its picture, narrower than the form says).
VISTA_LARGA = 900
VISTA_STAMPA = (92 + 15, 6 + 14)
CAMPIONE = "IT02182030391_32"
REGISTRO_VENDITE = 1


def prepare(p):
    cartella = os.path.join(p.demo, "Az1", "Img", "In", CAMPIONE + "#1001")
    os.makedirs(cartella, exist_ok=True)
    origine = os.path.join(zelsys.standards(), "fatturapa", "samples", CAMPIONE + ".xml")
    shutil.copy(origine, os.path.join(cartella, CAMPIONE + ".xml"))
    shutil.copy(origine, os.path.join(cartella, CAMPIONE + "#0.zel.xml"))
    # Two of the firm's sales on the template's sales register.
    p.sql("INSERT INTO PN (ID_PN, RIVA, NREG, NDOCALFA, DATDOC, STATOSDI) VALUES "
          f"(9001, {REGISTRO_VENDITE}, 901, '901', CURRENT_DATE - 9, NULL);"
          "INSERT INTO PN (ID_PN, RIVA, NREG, NDOCALFA, DATDOC, STATOSDI, NOMEFILESDI) VALUES "
          f"(9002, {REGISTRO_VENDITE}, 902, '902', CURRENT_DATE - 1, 2, 'IT01234567890_00902.xml');"
          "INSERT INTO SDI (ID_SDI, DATASDI, DATDOC, NDOC, FORNITORE, STATOSDI, NOMEFILESDI, NOMEFILENORM, COD_TD) "
          "VALUES (9001, CURRENT_TIMESTAMP, CURRENT_DATE, '123', 'SOCIETA ALFA SRL', 2, '" + CAMPIONE + ".xml', '"
          + CAMPIONE + "#1001/" + CAMPIONE + "#0.zel.xml', 'TD01');"
          # The same file imported once more, an hour earlier: listed first.
          "INSERT INTO SDI (ID_SDI, DATASDI, DATDOC, NDOC, FORNITORE, STATOSDI, NOMEFILESDI, NOMEFILENORM, COD_TD) "
          "VALUES (9000, DATEADD(-1 HOUR TO CURRENT_TIMESTAMP), CURRENT_DATE, '123', 'SOCIETA ALFA SRL', 2, '" + CAMPIONE
          + ".xml', '" + CAMPIONE + "#1001/" + CAMPIONE + "#0.zel.xml', 'TD01');"
          "COMMIT;")
    # A private CUPS scheduler with a PDF queue, the default one the program will see.
    p.coda = vendite.CodaPdf()


def clic(p, win, punto, largo=FORM_LARGO):
    cornice = (0, 0) if win.w == largo - 16 else (zelsys.CLIENT_X, zelsys.CLIENT_Y)
    p.click(win, cornice[0] + punto[0], cornice[1] + punto[1])


def clic_destro(p, win, punto):
    cornice = (0, 0) if win.w == FORM_LARGO - 16 else (zelsys.CLIENT_X, zelsys.CLIENT_Y)
    p.x("xdotool", "mousemove", "--sync", str(win.x + cornice[0] + punto[0]), str(win.y + cornice[1] + punto[1]),
        "click", "3")


def run(p):
    try:
        scrivania(p)
    finally:
        p.coda.ferma()


def dialogo_stampa(p, vista):
    """"Stampa" opens the print dialog: the dialog, ready for keys."""
    prima = p.known_ids()
    clic(p, vista, VISTA_STAMPA, VISTA_LARGA)
    d = p.wait_dialog(prima, "the print dialog")
    p.wait_focus(d)
    return d


def stampa_vista(p, vista):
    """The viewer's "Stampa": cancelled in its print dialog, then taken with the default
    printer; the PDF the queue wrote for the job named after the file, its text. The queue
    got that one job only (the cancelled print sent none)."""
    d = dialogo_stampa(p, vista)
    p.shot("dialogo-stampa")
    p.key("Escape")
    p.wait_gone(d)
    inizio = time.time() - 1
    d = dialogo_stampa(p, vista)
    p.key("Return")
    p.wait_gone(d)
    stampato = p.wait_for("the printed PDF", vendite.pdf_stampato(p, CAMPIONE + ".xml", inizio))
    p.shot("fattura-ricevuta-stampata")
    lavori = subprocess.run(["lpstat", "-W", "completed", "-o"], env=p.env, capture_output=True, text=True)
    check(len(lavori.stdout.splitlines()) == 1, f"one job reached the queue: {lavori.stdout}{lavori.stderr}")
    testo = subprocess.run(["pdftotext", "-layout", stampato, "-"], capture_output=True, text=True).stdout
    os.remove(stampato)
    return testo


def scrivania(p):
    main = p.start_to_main_window()
    prima = p.known_ids()
    p.choose(main, zelsys.MENU_TITLES.index("Vendite"), 5)
    desk = p.wait_window("Invio / Ricezione documenti", new_after=prima)
    p.shot("fatture-inviate")
    clic(p, desk, BOT_RICEVUTE)
    p.shot("fatture-ricevute")
    prima = p.known_ids()
    clic(p, desk, RICEVUTE_NOME_FILE)
    vista = p.wait_window(CAMPIONE + ".xml", new_after=prima)
    p.shot("fattura-ricevuta")
    testo = stampa_vista(p, vista)
    zelsys.close_window(p, vista)
    # The first row (the copy) under the pointer; the list's current row is the last.
    prima = p.known_ids()
    clic_destro(p, desk, RICEVUTE_FORNITORE)
    menu = p.wait_window("zelvora", new_after=prima)
    p.shot("menu-ricevute")
    p.key("Up", "Return")  # its last command
    p.wait_gone(menu)
    elimina = p.wait_window("Eliminazione fattura di Acquisto", new_after=prima)
    p.shot("eliminazione")
    clic(p, elimina, ELIMINA_CONFERMA, ELIMINA_LARGO)
    clic(p, elimina, ELIMINA_OK, ELIMINA_LARGO)
    p.wait_gone(elimina)
    p.shot("ricevute-dopo-eliminazione")
    clic(p, desk, BOT_AUTOF)
    p.shot("autofatture")
    clic(p, desk, BOT_UTILITY)
    p.shot("utility")
    zelsys.close_window(p, desk)
    p.end_program(main)
    # The sample's supplier, its customer and its number and date as the viewer's page shows them.
    for atteso in ("Azienda di esempio", "CIR 2000 snc", "TD06 n. 3 del 2017-01-27"):
        check(atteso in testo, f"the printed invoice shows {atteso!r}: {testo[:2000]}")
    righe = p.sql("SELECT COUNT(*) FROM SDI WHERE ID_SDI = 9001 AND STATOSDI = 2;")
    check(righe.split()[-1] == "1", f"the received invoice is still registered: {righe}")
    copia = p.sql("SELECT COUNT(*) FROM SDI WHERE ID_SDI = 9000;")
    check(copia.split()[-1] == "0", f"the copy imported twice is deleted: {copia}")
