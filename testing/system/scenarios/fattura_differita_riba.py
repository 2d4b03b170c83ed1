"""A deferred invoice paid by Ri.Ba. and sent as an e-invoice, on the demo company with
the template's own names, payment terms and VAT codes: the company data with its seat,
tax code and intermediary typed; a delivery note of a customer whose card carries no
VAT treatment, on the template's term "Ri.Ba. 30 gg f.m." (its collection charge at
"Iva 22% spese"), invoiced for good from Vendite -> Fatture differite; the invoice found
in the sales editor and sent with "Invia". Once the program has ended: the collection
charge taxed at its own code, no VAT line on code 0, and the e-invoice valid against the
official schema, its VAT summary the invoice's VAT.

The set-up writes the firm's own records only: the customer and its delivery note."""
import datetime
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fatture_differite as fd  # noqa: E402
import giorno  # noqa: E402

import vendite  # noqa: E402
import zelsys  # noqa: E402
from zelsys import check  # noqa: E402

# The template's term "Ri.Ba. 30 gg f.m.", its "Iva 22%" and the collection charge's
# "Iva 22% spese"; the delivery-note name "DDT" and its invoicing causal.
RIBA, IVA_22, IVA_SPESE, NOME_DDT, CAUSALE_TRASPORTO = 3, 7, 1, 1, 1
CLIENTE = {"RAG": "Ferramenta Bianchi Srl", "PIVA": "12345678903", "CFIS": "12345678903", "INDI": "Via Roma 12",
           "LOCALITA": "Lucca", "CAP": "55100", "PROV": "LU"}


def prepare(p):
    ieri = datetime.date.today() - datetime.timedelta(days=1)
    inizio = ieri.replace(day=1)
    fine = inizio.replace(year=inizio.year + 1) - datetime.timedelta(days=1)
    c = CLIENTE
    p.sql(f"""
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (8, '{inizio:%d/%m/%Y}') MATCHING (ID);
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (82, '{fine:%d/%m/%Y}') MATCHING (ID);
INSERT INTO CCC (ID_CLI, RAG, URAG, CCON, PIVA, CFIS, INDI, CAP, LOCALITA, PROV, NAZIONE, ID_PAG, ID_IVA, RAGGB)
  VALUES (901, '{c["RAG"]}', '{c["RAG"].upper()}', '3000000901', '{c["PIVA"]}', '{c["CFIS"]}', '{c["INDI"]}',
  '{c["CAP"]}', '{c["LOCALITA"]}', '{c["PROV"]}', 'IT', {RIBA}, 0, 0);
INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, NUMDOC, DATDOC, ID_CT, ID_PAG, ID_IVA, FLAG, TOTIMPONIBILE, TOTALEFATTURA)
  VALUES (990001, 0, {NOME_DDT}, 901, 1, '{ieri:%Y-%m-%d}', {CAUSALE_TRASPORTO}, {RIBA}, 0, 0, 100, 122);
INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO, QUANTITA, PREZZO, ID_IVA, IMPONIBILE, IMPORTO)
  VALUES (9900010, 990001, -1, 'Viti e bulloni', 1, 100, {IVA_22}, 100, 100);
COMMIT""")


def run(p):
    main = p.start_to_main_window(warnings_after_main=0)
    p.company_data(main, *giorno.AZIENDA, giorno.SEDE, giorno.CANALE_SDI)
    fd.fatture(p, main, True, "fattura-definitiva")
    editor = vendite.apri_editor(p, main)
    # The search lists the latest first: the invoice, dated today, before its note.
    ricerca = vendite.finestra(p, lambda: vendite.clic(p, editor, vendite.CERCA), "Ricerca documenti di vendita",
                               "ricerca")
    vendite.clic(p, ricerca, vendite.RICERCA_PRIMA_RIGA_VAI, vendite.RICERCA_LARGA)
    p.shot("fattura-aperta")
    if p.shown(ricerca):
        zelsys.close_window(p, ricerca)
    # The official schema where the program looks for it, as a user without a network puts it.
    res = os.path.join(p.demo, "Res")
    os.makedirs(res, exist_ok=True)
    for nome in giorno.SCHEMA_FE:
        shutil.copy(os.path.join(zelsys.standards(), "fatturapa", "xsd", nome), res)
    copia = os.path.join(p.tmp, "copia-fattura-differita.xml")
    vendite.invia(p, editor, copia)
    zelsys.close_window(p, editor)
    p.end_program(main)

    f = vendite.record(p, "select ID_DOC, NUMDOC, PAG_SP, PAG_IVA, TOTIVA, TOTALEFATTURA from DOCMAST where ID_TIPODOC = 10")
    check(len(f) == 1, f"one deferred invoice: {f}")
    f = f[0]
    check(f["PAG_SP"] == "1.55" and f["PAG_IVA"] == str(IVA_SPESE),
          f"the Ri.Ba. collection charge at the charge's own VAT code: {f}")
    iva = vendite.record(p, f"select ID_IVA, IMPONIBILE, IMPOSTA from CAST_IVA where ID_DOC = {f['ID_DOC']} order by ID_IVA")
    check(all(r["ID_IVA"] not in ("", "0") for r in iva), f"no VAT line on code 0: {iva}")
    check(sum(float(r["IMPOSTA"]) for r in iva) == float(f["TOTIVA"]) and float(f["TOTIVA"]) == 22.34,
          f"22 % of the goods (22.00) and of the charge (0.34): {f} {iva}")

    uscita = os.path.join(p.demo, "Az1", "Img", "Out")
    file = sorted(n for n in os.listdir(uscita) if n.endswith(".xml")) if os.path.isdir(uscita) else []
    check(len(file) == 1, f"one e-invoice in {uscita}: {file}")
    percorso = os.path.join(uscita, file[0])
    fe = os.path.join(zelsys.standards(), "fatturapa")
    r = subprocess.run(["xmllint", "--nonet", "--noout", "--schema", os.path.join(fe, "xsd", giorno.SCHEMA_FE[0]), percorso],
                       env=dict(os.environ, XML_CATALOG_FILES=os.path.join(fe, "catalog.xml")), capture_output=True,
                       text=True, timeout=zelsys.LIMIT)
    check(r.returncode == 0, f"the e-invoice is valid against the official schema: {r.stderr}")
    radice = ET.parse(percorso).getroot()
    riepilogo = radice.findall(".//DatiBeniServizi/DatiRiepilogo")
    for d in riepilogo:
        aliquota = float(d.findtext("AliquotaIVA"))
        check(aliquota > 0 or d.findtext("Natura"), f"a summary at 0 % names its nature: {ET.tostring(d)}")
        check(abs(round(float(d.findtext("ImponibileImporto")) * aliquota / 100, 2) - float(d.findtext("Imposta"))) < 0.015,
              f"a summary's VAT is its rate of its amount: {ET.tostring(d)}")
    imposta = sum(float(d.findtext("Imposta")) for d in riepilogo)
    check(abs(imposta - float(f["TOTIVA"])) < 0.005, f"the e-invoice's VAT is the invoice's: {imposta} {f}")
    check(radice.findtext(".//DatiGeneraliDocumento/ImportoTotaleDocumento") == f["TOTALEFATTURA"],
          f"the e-invoice's total is the invoice's: {f}")
    with open(percorso, "rb") as a, open(copia, "rb") as b:
        check(a.read() == b.read(), f"the copy kept is the file written: {copia}")
