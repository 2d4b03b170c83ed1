"""The periodic VAT communication's file from the installed program on the demo company:
the firm's tax code typed in its company data; Contabilità -> "Iva periodica", its tab
"Liquidazione", "Liquidazione telematica iva ed esterometro" shows the quarter's
communication; "Stampa" asks where to write and writes the LIPE file into the quarter's
folder beside the chosen name, with its print-out. The file is valid against the
official 2018 schema and carries the quarter's figures: VP4 292,00, VP5 176,00, VP14
101,00.

The set-up gives the demo company a quarterly VAT regime, a fiscal year that starts this
month and, for its first quarter, a communication with one module of the scripted
quarter's figures."""
import datetime
import glob
import os
import subprocess
import xml.etree.ElementTree as ET

import zelsys
from zelsys import check, expect

IVA = "Iva periodica"
LIPE = "Liquidazione telematica iva"
zelsys.FORMS[IVA] = ("app/vat/windows/U_RegistriIva.zfm", (0, 0))
zelsys.FORMS[LIPE] = ("app/vat/windows/U_LiquidazioneTelematicaIva.zfm", (0, 0))
LIPE_LARGO = 1000
# The tab "Liquidazione" of the VAT window's page control, the third of four equal tabs.
LIQUIDAZIONE = (8 + 1084 * 5 // 8, 146 + 10)
AZIENDA = ("Tartarughe della Lipe S.r.l.", "01234567897")
CF = "01234567897"
NS = "{urn:www.agenziaentrate.gov.it:specificheTecniche:sco:ivp}"


def prepare(p):
    oggi = datetime.date.today()
    inizio = oggi.replace(day=1)
    fine = inizio.replace(year=inizio.year + 1) - datetime.timedelta(days=1)
    p.anno = inizio.year
    al = (inizio.replace(day=28) + datetime.timedelta(days=70)).replace(day=1) - datetime.timedelta(days=1)
    p.sql(f"""
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (8, '{inizio:%d/%m/%Y}') MATCHING (ID);
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (82, '{fine:%d/%m/%Y}') MATCHING (ID);
UPDATE REGISTRI_IVA_OPZIONI SET REGIME_IVA = 'T';
INSERT INTO LIQUIDAZIONE_TELEMATICA (ID_LIQUIDAZIONE_TELEMATICA, ELABORAZIONE_N, DESCRIZIONE, PERIODO, ANNO,
  ID_CODICI_DI_CARICA, DICHIARAZIONE_FIRMATA, DATA_IMPEGNO)
  VALUES (9501, 1, 'Liquidazione periodica Iva trimestrale I trimestre', 1, {p.anno}, 1, 1, '{oggi:%Y-%m-%d}');
INSERT INTO LIQUIDAZIONE_TELEMATICA_DET (ID_LIQUIDAZIONE_TELEMATICA_DET, ID_LIQUIDAZIONE_TELEMATICA, MESE, TRIMESTRE,
  DAL, AL, TOT_OP_ATTIVE, TOT_OP_PASSIVE, IVA_ESIGIBILE, IVA_DETRATTA, IVA_DOVUTA, CREDITO_ANNO_PRECEDENTE,
  INTERESSI, IVA_VERSARE)
  VALUES (9601, 9501, 0, 1, '{inizio:%Y-%m-%d}', '{al:%Y-%m-%d}', 1600, 800, 292, 176, 116, 16, 1, 101);
COMMIT""")


NUOVA = "Nuova Liquidazione telematica iva"
# The new communication's dialog, shown without the program's frame.
zelsys.FORMS[NUOVA] = ("app/vat/windows/LiquidazioneTelemativaIvaNew.zfm", (0, 0))


def clic(p, l, controllo):
    """A control of the communications' window: the window is the form (or its client
    area) when shown without the program's frame, else that area starts inside the frame."""
    cornice = (0, 0) if l.w in (LIPE_LARGO, LIPE_LARGO - 16) else (zelsys.CLIENT_X, zelsys.CLIENT_Y)
    x, y = zelsys.control_center(LIPE, controllo)
    p.click(l, cornice[0] + x, cornice[1] + y)


def apri(p, main):
    """Contabilità -> "Iva periodica", its tab "Liquidazione", "Liquidazione telematica iva
    ed esterometro": both windows."""
    w = expect(p, lambda: p.choose(main, zelsys.MENU_TITLES.index("Contabilità"), 3), "iva-periodica", boxes=0,
               window=IVA)
    p.click(w, *LIQUIDAZIONE)
    p.shot("liquidazione")
    prima = p.known_ids()
    p.click_control(w, IVA, "btnLiquidazioneTelematicaIva")
    l = p.wait_window(LIPE, new_after=prima)
    p.shot("lipe")
    return w, l


def stampa(p, l, anno):
    """"Stampa" on a first quarter's communication: the save dialog answered with a file in
    the scenario's folder; the LIPE file and its print-out are written into the quarter's
    folder beside it. The folder."""
    prima = p.known_ids()
    clic(p, l, "btnStampa")
    d = p.wait_dialog(prima, "the save dialog")
    p.shot("salva-lipe")
    p.choose_file(d, os.path.join(p.tmp, "scelto.xml"))
    cartella = os.path.join(p.tmp, f"Iva {anno} 1 Trim")
    pdf = os.path.join(cartella, "Comunicazione liquidazioni periodiche iva.pdf")
    p.wait_for("the print-out beside the file", lambda: os.path.exists(pdf) and os.path.getsize(pdf) > 0)
    p.shot("lipe-scritta")
    return cartella


def valida(cartella, cf):
    """The one LIPE file of the firm of tax code `cf` in `cartella`, valid against the
    official schema (read where it stands): its root element."""
    file = glob.glob(os.path.join(cartella, f"IT{cf}_LI_*.xml"))
    check(len(file) == 1, f"one LIPE file in {cartella}: {os.listdir(cartella)}")
    xsd = os.path.join(zelsys.standards(), "lipe", "ivp", "2018", "fornituraIvp_2018_v1.xsd")
    fe = os.path.join(zelsys.standards(), "fatturapa")
    r = subprocess.run(["xmllint", "--nonet", "--noout", "--schema", xsd, file[0]],
                       env=dict(os.environ, XML_CATALOG_FILES=os.path.join(fe, "catalog.xml")), capture_output=True,
                       text=True, timeout=zelsys.LIMIT)
    check(r.returncode == 0, f"the LIPE file is valid against the official schema: {r.stderr}")
    return ET.parse(file[0]).getroot()


def run(p):
    main = p.start_to_main_window()
    p.company_data(main, *AZIENDA, fields={"CFisc": CF})
    w, l = apri(p, main)
    cartella = stampa(p, l, p.anno)
    zelsys.close_window(p, l)
    zelsys.close_window(p, w)
    p.end_program(main)

    radice = valida(cartella, CF)
    valori = {n: [e.text for e in radice.iter(NS + n)] for n in ("IvaEsigibile", "IvaDetratta", "ImportoDaVersare")}
    check(valori == {"IvaEsigibile": ["292,00"], "IvaDetratta": ["176,00"], "ImportoDaVersare": ["101,00"]},
          f"the quarter's figures in the file: {valori}")
