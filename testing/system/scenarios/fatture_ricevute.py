"""Posting a supplier's batch of three received invoices, valid against the official
schema (which the program checks them against): a professional's fee of 100,00 with a
4 % pension-fund contribution, a fee of 1.000,00 with a 20 % withholding and a credit
note (TD04) of 100,00, all at 22 %, from a supplier the records do not know yet, to the
firm whose company data the user types first. The
desk's "Contabilizza" opens "Fatture XML" on the file with its three documents and the
causals the template's import settings give (the credit note its own); "Importa" hands
the three entries to "Template Prima Nota", "Salva Scritture" and "OK" write them. Once
the program has ended: one new supplier, and three balanced entries: the contribution a
cost beside the fee (104,00 of cost for 126,88), the withholding taken from the supplier
onto "Erario c/ritenute da versare" with a due date of the 1.020,00 paid, the credit note
with the supplier in DARE and its VAT in AVERE."""
import datetime
import os
import shutil
import subprocess
import sys

import zelsys
from zelsys import check

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import contabilizza  # noqa: E402

FILE = "IT05555555555_00007.xml"
# The firm the batch is addressed to: the company data the user types first.
AZIENDA, PARTITA_IVA = "DITTA DEMO", "01234567897"
OGGI = f"{datetime.date.today():%Y-%m-%d}"
SCADENZA = f"{datetime.date.today() + datetime.timedelta(days=30):%Y-%m-%d}"
SCHEMA_FE = ("Schema_del_file_xml_FatturaPA_v1.2.2.xsd", "xmldsig-core-schema.xsd")


def importo(cent):
    return f"{cent // 100}.{cent % 100:02d}"


def corpo(tipo, numero, righe_cent, cassa=None, ritenuta=None):
    """One body: a line of `righe_cent` cents at 22 %, a fund of `cassa` % or a withholding
    of `ritenuta` % on it; the summary, the tax rounded to cents, the payment of what is paid."""
    contributo = (righe_cent * cassa + 50) // 100 if cassa else 0
    imponibile = righe_cent + contributo
    imposta = (imponibile * 22 + 50) // 100
    trattenuta = (righe_cent * ritenuta + 50) // 100 if ritenuta else 0
    generali = f"<TipoDocumento>{tipo}</TipoDocumento><Divisa>EUR</Divisa><Data>{OGGI}</Data><Numero>{numero}</Numero>"
    if ritenuta:
        generali += (f"<DatiRitenuta><TipoRitenuta>RT01</TipoRitenuta><ImportoRitenuta>{importo(trattenuta)}"
                     f"</ImportoRitenuta><AliquotaRitenuta>{ritenuta}.00</AliquotaRitenuta>"
                     "<CausalePagamento>A</CausalePagamento></DatiRitenuta>")
    if cassa:
        generali += (f"<DatiCassaPrevidenziale><TipoCassa>TC22</TipoCassa><AlCassa>{cassa}.00</AlCassa>"
                     f"<ImportoContributoCassa>{importo(contributo)}</ImportoContributoCassa>"
                     f"<ImponibileCassa>{importo(righe_cent)}</ImponibileCassa><AliquotaIVA>22.00</AliquotaIVA>"
                     "</DatiCassaPrevidenziale>")
    generali += f"<ImportoTotaleDocumento>{importo(imponibile + imposta)}</ImportoTotaleDocumento>"
    return (f"<FatturaElettronicaBody><DatiGenerali><DatiGeneraliDocumento>{generali}</DatiGeneraliDocumento>"
            "</DatiGenerali><DatiBeniServizi><DettaglioLinee><NumeroLinea>1</NumeroLinea>"
            f"<Descrizione>Consulenza</Descrizione><Quantita>1.00</Quantita><PrezzoUnitario>{importo(righe_cent)}"
            f"</PrezzoUnitario><PrezzoTotale>{importo(righe_cent)}</PrezzoTotale><AliquotaIVA>22.00</AliquotaIVA>"
            + ("<Ritenuta>SI</Ritenuta>" if ritenuta else "") +
            f"</DettaglioLinee><DatiRiepilogo><AliquotaIVA>22.00</AliquotaIVA><ImponibileImporto>{importo(imponibile)}"
            f"</ImponibileImporto><Imposta>{importo(imposta)}</Imposta><EsigibilitaIVA>I</EsigibilitaIVA>"
            "</DatiRiepilogo></DatiBeniServizi><DatiPagamento><CondizioniPagamento>TP02</CondizioniPagamento>"
            f"<DettaglioPagamento><ModalitaPagamento>MP05</ModalitaPagamento><DataScadenzaPagamento>{SCADENZA}"
            f"</DataScadenzaPagamento><ImportoPagamento>{importo(imponibile + imposta - trattenuta)}</ImportoPagamento>"
            "</DettaglioPagamento></DatiPagamento></FatturaElettronicaBody>")


def lotto():
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<p:FatturaElettronica versione="FPR12" '
            'xmlns:ds="http://www.w3.org/2000/09/xmldsig#" '
            'xmlns:p="http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2" '
            'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><FatturaElettronicaHeader><DatiTrasmissione>'
            "<IdTrasmittente><IdPaese>IT</IdPaese><IdCodice>05555555555</IdCodice></IdTrasmittente>"
            "<ProgressivoInvio>00007</ProgressivoInvio><FormatoTrasmissione>FPR12</FormatoTrasmissione>"
            "<CodiceDestinatario>0000000</CodiceDestinatario></DatiTrasmissione><CedentePrestatore><DatiAnagrafici>"
            "<IdFiscaleIVA><IdPaese>IT</IdPaese><IdCodice>05555555555</IdCodice></IdFiscaleIVA><Anagrafica>"
            "<Denominazione>STUDIO GAMMA</Denominazione></Anagrafica><RegimeFiscale>RF01</RegimeFiscale>"
            "</DatiAnagrafici><Sede><Indirizzo>VIA ROMA 1</Indirizzo><CAP>07100</CAP><Comune>SASSARI</Comune>"
            "<Provincia>SS</Provincia><Nazione>IT</Nazione></Sede></CedentePrestatore><CessionarioCommittente>"
            "<DatiAnagrafici><IdFiscaleIVA><IdPaese>IT</IdPaese><IdCodice>{piva}</IdCodice></IdFiscaleIVA>"
            "<Anagrafica><Denominazione>DITTA DEMO</Denominazione></Anagrafica></DatiAnagrafici><Sede>"
            "<Indirizzo>VIA TORINO 38</Indirizzo><CAP>00145</CAP><Comune>ROMA</Comune><Provincia>RM</Provincia>"
            "<Nazione>IT</Nazione></Sede></CessionarioCommittente></FatturaElettronicaHeader>"
            + corpo("TD01", "C-1", 10000, cassa=4) + corpo("TD01", "R-1", 100000, ritenuta=20)
            + corpo("TD04", "N-1", 10000) + "</p:FatturaElettronica>\n")


def prepare(p):
    cartella = os.path.join(p.demo, "Az1", "Img", "In")
    os.makedirs(cartella, exist_ok=True)
    percorso = os.path.join(cartella, FILE)
    with open(percorso, "w", encoding="utf-8") as f:
        f.write(lotto().replace("{piva}", PARTITA_IVA))
    fe = os.path.join(zelsys.standards(), "fatturapa")
    r = subprocess.run(["xmllint", "--nonet", "--noout", "--schema", os.path.join(fe, "xsd", SCHEMA_FE[0]), percorso],
                       env=dict(os.environ, XML_CATALOG_FILES=os.path.join(fe, "catalog.xml")), capture_output=True,
                       text=True)
    check(r.returncode == 0, f"the batch is not valid against the official schema: {r.stderr}")
    # The official schema where the program checks received files against it.
    res = os.path.join(p.demo, "Res")
    os.makedirs(res, exist_ok=True)
    for nome in SCHEMA_FE:
        shutil.copy(os.path.join(fe, "xsd", nome), res)
    # The received row as the service files it; the 22 % summary mapped, on an earlier
    # import, to the template's "Iva 22%".
    p.sql("INSERT INTO SDI (ID_SDI, DATASDI, DATDOC, NDOC, FORNITORE, STATOSDI, NOMEFILESDI, ACQUISITOPN, COD_TD) "
          f"VALUES (9101, CURRENT_TIMESTAMP, '{OGGI}', 'C-1', 'STUDIO GAMMA', 2, '{FILE}', '', 'TD01');"
          "INSERT INTO XML_IMPORT_IVA (ID_XML_IMPORT_IVA, ID_XML_IMPORT, XML_IVA_DESC, XML_IVA_ALIQ, XML_ESIGIBILITA, "
          "XML_NATURA, ID_IVA) SELECT 9101, 1, '', 22, 'I', '', ID_IVA FROM IVA WHERE IV_A = 'Iva 22%';COMMIT;")


def righe(p, numero):
    """The entry of document `numero` as "account side amount" lines in their order."""
    out = []
    for r in p.sql("SELECT TRIM(L.CCO) || ' ' || L.DARAV || ' ' || CAST(L.CIFRA AS NUMERIC(18,2)) FROM PNCONT L "
                   f"JOIN PN P ON P.ID_PN = L.ID_PN WHERE P.NDOCALFA = '{numero}' ORDER BY L.ID_PNCONT;").splitlines():
        r = r.strip()
        if r and not set(r) <= {"=", " "} and " " in r and r.split()[1] in ("D", "A"):
            out.append(r)
    return out


def run(p):
    main = p.start_to_main_window()
    p.company_data(main, AZIENDA, PARTITA_IVA)
    # Each document on the causal the template's import settings give it.
    contabilizza.registra(p, main, impostazioni=False, causale=False)
    p.end_program(main)

    fornitori = [r.strip() for r in p.sql("SELECT CCON FROM FORN WHERE PIVA CONTAINING '05555555555';").splitlines()
                 if r.strip().startswith("7")]
    check(len(fornitori) == 1, f"one new supplier: {fornitori}")
    f = fornitori[0] if fornitori else "?"
    cassa, ritenuta, nota = righe(p, "C-1"), righe(p, "R-1"), righe(p, "N-1")
    check(cassa == [f"{f} A 126.88", "910000 D 104.00", "250201 D 22.88"], f"the fund is a cost of the fee: {cassa}")
    check(ritenuta == [f"{f} A 1220.00", "910000 D 1000.00", "250201 D 220.00", f"{f} D 200.00", "260100 A 200.00"],
          f"the withholding from the supplier onto the tax office: {ritenuta}")
    check(nota == [f"{f} D 122.00", "910000 A 100.00", "250201 A 22.00"], f"the credit note's sides: {nota}")
    scad = p.sql("SELECT CAST(SUM(S.IMPOR) AS NUMERIC(18,2)) FROM SCADFA S JOIN PN P ON P.ID_PN = S.ID_PN "
                 "WHERE P.NDOCALFA = 'R-1';")
    check("1020.00" in scad, f"the withholding's due date is what is paid: {scad}")
    check("Registrato" in p.sql("SELECT ACQUISITOPN FROM SDI WHERE ID_SDI = 9101;"), "the received row is not marked")
