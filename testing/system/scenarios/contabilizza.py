"""Posting a received invoice: the official sample purchase invoice received from the SdI
is in the demo company's "Fatture ricevute"; its "Contabilizza" opens "Fatture XML" on the
file, the user picks the purchase causal and presses "Importa"; the entry comes up in
"Template Prima Nota", "Salva Scritture" and "OK" write it. The company database then holds
the balanced entry with the supplier, cost and VAT lines and the VAT register row, and the
received invoice is "Registrato". On the way the user looks at "Impostazioni" and closes it:
the model is then in the exchange folder ("docmast2.xml", "docdet2.xml", "iva2.xml"), and
the lines grid's layout is in the workstation's grid file once the window has closed."""
import os

import zelsys
from zelsys import check

FORM_LARGO = 1000
BOT_RICEVUTE = (122 + 55, 6 + 14)
# The received list's "Contabilizza" column (after 80+80+200+60+90+120+200+120) on its first row.
RICEVUTE_CONTABILIZZA = (950 + 15, 90)
# "Fatture XML": the causal box and "Importa".
CAUSALE = (8 + 150, 176 + 10)
IMPORTA = (854 + 65, 562 + 12)
IMPOSTAZIONI = (700 + 65, 562 + 12)
# "Template Prima Nota" (a plain form): "Salva Scritture".
SALVA_SCRITTURE = (744 + 70, 538 + 12)
CAMPIONE = "IT01234567890_FPR01.xml"
# The template's purchase invoice causal (supplier, goods purchased, purchase VAT) and
# its VAT code at 22 %.
CAUSALE_ACQUISTO = 6
IVA = 7
# The firm's own set-up ("Impostazioni importazione fatture"): the sample's 22 % summary
# mapped to the template's code; then its supplier.
ARCHIVI = ("INSERT INTO XML_IMPORT_IVA (ID_XML_IMPORT_IVA, ID_XML_IMPORT, XML_IVA_DESC, XML_IVA_ALIQ, XML_ESIGIBILITA, "
           f"XML_NATURA, ID_IVA) VALUES (9901, 1, '', 22, 'I', '', {IVA});"
           "INSERT INTO FORN (ID_FOR, RAG, CCON, PIVA, ID_PAG, D) VALUES (9901, 'SOCIETA'' ALPHA SRL', '7000009901', "
           "'01234567890', 1, 0);")


def prepare(p):
    cartella = os.path.join(p.demo, "Az1", "Img", "In")
    os.makedirs(cartella, exist_ok=True)
    # The sample read where the standards keep it.
    os.symlink(os.path.join(zelsys.standards(), "fatturapa", "samples", CAMPIONE), os.path.join(cartella, CAMPIONE))
    p.sql(ARCHIVI +
          "INSERT INTO SDI (ID_SDI, DATASDI, DATDOC, NDOC, FORNITORE, STATOSDI, NOMEFILESDI, ACQUISITOPN, COD_TD) "
          "VALUES (9001, CURRENT_TIMESTAMP, CURRENT_DATE, '123', 'SOCIETA'' ALPHA SRL', 2, '" + CAMPIONE + "', '', 'TD01');"
          "COMMIT;")


def clic(p, win, largo, punto):
    cornice = (0, 0) if win.w == largo - 16 else (zelsys.CLIENT_X, zelsys.CLIENT_Y)
    p.click(win, cornice[0] + punto[0], cornice[1] + punto[1])


def run(p):
    main = p.start_to_main_window()
    registra(p, main, impostazioni=True)
    p.end_program(main)
    verifica(p, "ID_SDI = 9001")
    scambio = os.path.join(p.demo, "Scambio")
    for nome in ("docmast2.xml", "docdet2.xml", "iva2.xml"):
        check(os.path.isfile(os.path.join(scambio, nome)), f"{nome} not in the exchange folder")
    with open(os.path.join(scambio, "docmast2.xml"), encoding="utf-8") as f:
        check('numero="123"' in f.read(), "docmast2.xml does not hold the invoice")
    with open(os.path.join(p.demo, "Griglie.ini"), encoding="utf-8") as f:
        check("[FatturaXMLcxGrid1]" in f.read(), "the lines grid's layout was not kept")


def scegli_causale(p, importa):
    """The purchase causal in "Fatture XML": a leading "*" narrows the list to the causals
    whose name holds the rest, the first of them taken."""
    clic(p, importa, FORM_LARGO, CAUSALE)
    p.key("ctrl+a")
    p.type("*di acquisto")
    p.key("Down", "Return")
    p.shot("causale")


def registra(p, main, impostazioni, causale=True):
    """The desk's "Fatture ricevute": the first row's "Contabilizza", with `causale` the purchase
    causal picked (`scegli_causale`; else the one the import settings give), with `impostazioni` a look at the settings, "Importa", "Salva Scritture", "OK"."""
    prima = p.known_ids()
    p.choose(main, zelsys.MENU_TITLES.index("Vendite"), 5)
    desk = p.wait_window("Invio / Ricezione documenti", new_after=prima)
    clic(p, desk, FORM_LARGO, BOT_RICEVUTE)
    p.shot("fatture-ricevute")
    prima = p.known_ids()
    clic(p, desk, FORM_LARGO, RICEVUTE_CONTABILIZZA)
    importa = p.wait_window("Fatture XML", new_after=prima)
    p.shot("fatture-xml")
    if causale:
        scegli_causale(p, importa)
    if impostazioni:
        prima = p.known_ids()
        clic(p, importa, FORM_LARGO, IMPOSTAZIONI)
        finestra = p.wait_window("Impostazioni importazione fatture", new_after=prima)
        p.shot("impostazioni")
        zelsys.close_window(p, finestra)
    prima = p.known_ids()
    clic(p, importa, FORM_LARGO, IMPORTA)
    modello = p.wait_window("Template Prima Nota", new_after=prima)
    p.shot("template-prima-nota")
    prima = p.known_ids()
    p.click(modello, *SALVA_SCRITTURE)
    box = p.wait_window("Attenzione !", new_after=prima)
    p.shot("salvare-scritture")
    p.answer_box(box, "OK")
    p.wait_gone(modello)
    p.shot("registrata")
    zelsys.close_window(p, desk)


def verifica(p, dove):
    """Once the program has ended: the received invoice the SDI row `dove` names is
    "Registrato", its entry balanced with the supplier, cost and VAT lines and its VAT row."""
    registrato = p.sql("SELECT ACQUISITOPN FROM SDI WHERE " + dove + ";")
    check("Registrato" in registrato, f"the received invoice is not marked: {registrato}")
    righe = p.sql("SELECT L.CCO, L.DARAV, L.CIFRA FROM PNCONT L JOIN PN P ON P.ID_PN = L.ID_PN "
                  f"WHERE P.NDOCALFA = '123' AND P.ID_CAUS = {CAUSALE_ACQUISTO} ORDER BY L.CCO;")
    for attesa in ("250201", "910000", "7000009901"):
        check(attesa in righe, f"no line on {attesa}: {righe}")
    quadra = p.sql("SELECT SUM(IIF(L.DARAV = 'D', L.CIFRA, -L.CIFRA)) FROM PNCONT L JOIN PN P ON P.ID_PN = L.ID_PN "
                   f"WHERE P.NDOCALFA = '123' AND P.ID_CAUS = {CAUSALE_ACQUISTO};")
    check(quadra.split()[-1] in ("0", "0.00", "0.0000"), f"the entry does not balance: {quadra}")
    iva = p.sql("SELECT R.IMPONIBILE, R.IMPOSTA FROM REIV R JOIN PN P ON P.ID_PN = R.ID_PN WHERE P.NDOCALFA = '123' "
                f"AND R.ID_IVA = {IVA};")
    check("5.00" in iva and "1.10" in iva, f"the VAT register row: {iva}")
