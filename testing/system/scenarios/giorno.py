"""A firm's first day on the installed program, as a new user lives it: the very
first start lays out the user's data folder by itself (no demo preparation), the
fiscal-year set-up the new company asks for, the privacy check walked page by page,
the company data (with the tax code and seat the e-invoice needs, and the intermediary
as its e-invoice channel), a new customer (name, VAT number, tax code, address), a new item
with its description, VAT code, purchase price and the sale price typed in its price
grid, an invoice to that customer of three of the item (its row takes that price) and a
free row, saved as number 1 on the company's day-one document name "Fattura", previewed,
printed to a CUPS PDF queue and stored as PDF from the preview, its e-invoice made with
"Invia" (the official schema put where the program asks for it, a copy kept where the
user chooses), and the program closed by its close box. All on an Italian desktop (the
program's locale is it_IT.UTF-8). Once it has ended: the printed and the stored PDF
against the database (descriptions, VAT summary, totals), the e-invoice valid against
the official schema and of this invoice, the
journal entry balanced with the customer in DARE and the sales VAT in AVERE, the item's
stock lowered by 3. Each step is a function of STEPS, each check one of CHECKS."""
import datetime
import os
import shutil
import subprocess
import xml.etree.ElementTree as ET
from decimal import Decimal

import vendite
import zelsys
from zelsys import check

AZIENDA = ("Tartarughe del Giorno S.r.l.", "01234567897")
# What the e-invoice needs of the firm besides: its tax code and seat ("Cap" holds the
# postcode and the town).
SEDE = {"Indirizzo": "Via dei Mille 5", "Cap": "55100 Lucca", "Prov": "LU", "CFisc": "01234567897"}
# The firm exchanges e-invoices through an intermediary: its "SdI" page, the web-service
# channel ("Invia" writes the file for it and offers to keep a copy).
CANALE_SDI = ("Bot6", "RadioCodDestinatario")
CLIENTE = {"RAG": "Bottega Verde di Rossi Mario", "PIVA": "12345678903", "CFIS": "RSSMRA80A01H501U",
           "INDI": "Via Roma 12", "LOCALITA": "Lucca", "CAP": "55100", "PROV": "LU"}
ARTICOLO = {"CODA": "TART01", "DES": "Tartaruga di legno dipinta a mano", "ACQ": "20,00"}
IVA = "22"
# A name of its own: the template ships "Iva 22%" too, and the row picks the code by name.
IVA_NOME = "IVA 22% ordinaria"
# The new company's own document name for invoices, with its series and sales causal.
NOME_DOCUMENTO = "Fattura"
# The item's sale price, typed in the first row of its card's price grid (the company's
# default list): the invoice row takes it from there.
PREZZO = "25,00"
# The price grid's "Prezzo" cell of its first row: after the 200 wide "Listino" column,
# below the title row.
PREZZO_LISTINO = (8 + 200 + 60, 214 + 28)
RIGA_LIBERA = ("Confezione regalo", "1", "5,00")
# The files of the official schema the e-invoice is checked with.
SCHEMA_FE = ("Schema_del_file_xml_FatturaPA_v1.2.2.xsd", "xmldsig-core-schema.xsd")


def prepare(p):
    # The PDF queue the program prints to, the default one before it starts.
    p.coda = vendite.CodaPdf()


def avanti(p, giorno_ora):
    """The program started again on another day (the program's clock set to it)."""
    return p.start_on(giorno_ora)


def importo(v):
    """An amount the database prints, to the cent."""
    return Decimal(v).quantize(Decimal("0.01"))


def avvio(p, day):
    day["main"] = p.start_to_main_window(privacy="pages")
    check(p.titles() == ["Zelvora"], f"only the main window is up: {p.titles()}")


def dati_azienda(p, day):
    p.company_data(day["main"], *AZIENDA, SEDE, CANALE_SDI)


def nuova_anagrafica(p, main, scheda, campi, nome):
    """A registry card from its toolbar button ("Clienti", "Fornitori"): "Nuovo", the
    fields typed, "Salva", closed."""
    w = p.open_toolbar(main, scheda, scheda)
    p.navigator(w, "Nuovo")
    for campo, valore in campi.items():
        p.fill_control(w, scheda, campo, valore)
    p.shot(f"{nome}-compilato")
    p.navigator(w, "Salva")
    p.shot(f"{nome}-salvato")
    zelsys.close_window(p, w)


def nuovo_cliente(p, day):
    nuova_anagrafica(p, day["main"], "Clienti", CLIENTE, "cliente")


def nuovo_articolo(p, day):
    w = p.open_toolbar(day["main"], "Articoli", "Articoli")
    p.click_control(w, "Articoli", "BtnNuovo")
    for campo, valore in ARTICOLO.items():
        p.fill_control(w, "Articoli", campo, valore)
    # The new company's VAT codes: a code it does not hold yet is added from the item's
    # card, as the program offers.
    before = p.known_ids()
    p.fill_control(w, "Articoli", "ID_IVA", IVA)
    p.key("Tab")
    box = p.wait_window("Attenzione !", new_after=before)
    p.shot("iva-non-in-archivio")
    p.answer_box(box, "OK")
    iva = p.wait_window("Aliquote iva", new_after=before)
    p.click_control(iva, "Aliquote iva", "btnPag0")
    p.fill_control(iva, "Aliquote iva", "IV_A", IVA_NOME)
    p.fill_control(iva, "Aliquote iva", "ALIVA", IVA)
    p.click_control(iva, "Aliquote iva", "ARTICOLI")
    p.shot("iva-compilata")
    p.navigator(iva, "Salva", hidden=("Immagini", "Griglia", "Filtro"))
    p.shot("iva-salvata")
    zelsys.close_window(p, iva)  # the item's field takes the code just added
    p.click(w, *PREZZO_LISTINO)
    p.key("ctrl+a")
    p.type(PREZZO)
    p.key("Return")
    p.shot("articolo-compilato")
    p.click_control(w, "Articoli", "BtnSalva")
    p.shot("articolo-salvato")
    zelsys.close_window(p, w)


def fattura(p, day):
    w = vendite.apri_editor(p, day["main"])
    vendite.clic(p, w, vendite.NUOVO)
    vendite.scegli_nome_documento(p, w, NOME_DOCUMENTO)
    vendite.scegli_nella_ricerca(p, w, vendite.CLIENTE_CAMPO, "Bottega", "cliente")
    vendite.riga_articolo(p, w, "tartaruga", "3")
    vendite.riga_libera(p, w, *RIGA_LIBERA, IVA_NOME)
    vendite.salva(p, w)
    day["editor"] = w


def stampa(p, day):
    day["titolo"] = f"Fattura n. 1 del {datetime.date.today():%d/%m/%Y}"
    day["stampa"] = vendite.anteprima_e_stampa(p, day["editor"], day["titolo"], 1)
    day["pdf"] = vendite.anteprima_in_pdf(p, day["editor"], day["titolo"])


def fattura_elettronica(p, day):
    # The official schema is not the program's to ship and this machine fetches nothing:
    # it is put where the program's message says, as a user without a network does.
    res = os.path.join(p.demo, "Res")
    os.makedirs(res, exist_ok=True)
    for nome in SCHEMA_FE:
        shutil.copy(os.path.join(zelsys.standards(), "fatturapa", "xsd", nome), res)
    day["copia_fe"] = os.path.join(p.tmp, "copia-fattura-elettronica.xml")
    vendite.invia(p, day["editor"], day["copia_fe"])
    zelsys.close_window(p, day["editor"])


def chiusura(p, day):
    p.end_program(day["main"])


STEPS = [avvio, dati_azienda, nuovo_cliente, nuovo_articolo, fattura, stampa, fattura_elettronica, chiusura]


def cliente_nel_database(p, day):
    out = p.sql("select RAG, PIVA, CFIS, INDI, LOCALITA, CAP, PROV from CCC where RAG = '%s'" % CLIENTE["RAG"])
    for valore in CLIENTE.values():
        check(valore in out, f"the customer's {valore!r} is in the database: {out}")


def articolo_nel_database(p, day):
    out = p.sql("select a.DES, i.ALIVA, a.ACQ from AAA a join IVA i on i.ID_IVA = a.ID_IVA where a.CODA = '%s'"
                % ARTICOLO["CODA"])
    check(ARTICOLO["DES"] in out and IVA in out, f"the item is in the database with its VAT code: {out}")
    check("20.0" in out, f"the item's purchase price is stored: {out}")
    # Its price lists' prices follow from it: as many rows as the company has price lists.
    listini = p.sql("select count(*) from NOME_LISTINI").split()
    prezzi = p.sql("select count(*) from LISTINI_AAA l join AAA a on a.ID_AAA = l.ID_AAA where a.CODA = '%s'"
                   % ARTICOLO["CODA"]).split()
    check(listini[-1:] == prezzi[-1:], f"a price per price list: {prezzi} rows for {listini} lists")
    venduto = vendite.record(p, "select l.LISTINO from LISTINI_AAA l join AAA a on a.ID_AAA = l.ID_AAA "
                                f"where a.CODA = '{ARTICOLO['CODA']}' and l.ID_LISTINO = 1")
    check([float(r["LISTINO"]) for r in venduto] == [25], f"the sale price typed in the grid is stored: {venduto}")


def esercizio_impostato(p, day):
    out = p.sql("select trim(VARIE) from APP where ID = 8")
    check(zelsys.mid_year_start() in out, f"the fiscal-year start is stored: {out}")


def fattura_nel_database(p, day):
    fatture = vendite.record(p, "select D.ID_DOC, D.NUMDOC, C.RAG from DOCMAST D join CCC C on C.ID_CLI = D.ID_CLI")
    check(len(fatture) == 1 and fatture[0]["NUMDOC"] == "1" and fatture[0]["RAG"] == CLIENTE["RAG"],
          f"one invoice, number 1, to the new customer: {fatture}")
    day["id_doc"] = fatture[0]["ID_DOC"]
    dettaglio = vendite.record(p, "select coalesce(A.CODA, '-') CODA, coalesce(nullif(trim(R.MEMO), ''), A.DES) DES, "
                                  "R.QUANTITA, R.PREZZO from DOCDET R left join AAA A on A.ID_AAA = R.ID_AAA "
                                  f"where R.ID_DOC = {day['id_doc']} order by R.ORD")
    check([(r["CODA"], r["DES"], r["QUANTITA"]) for r in dettaglio] ==
          [(ARTICOLO["CODA"], ARTICOLO["DES"], "3.0000"), ("-", RIGA_LIBERA[0], "1.0000")], f"its rows: {dettaglio}")
    check([float(r["PREZZO"]) for r in dettaglio] == [25, 5], f"the rows' prices: {dettaglio}")


def stampa_come_il_database(p, day):
    vendite.verifica_stampa(p, day["stampa"], day["id_doc"], day["titolo"], 1)
    vendite.verifica_stampa(p, day["pdf"], day["id_doc"], day["titolo"], 1)


def scrittura_in_prima_nota(p, day):
    """The entry of the invoice: balanced, the customer's account in DARE for the invoice
    total, the VAT in AVERE on the sales causal's VAT account, on a sales register."""
    testa = vendite.record(p, "select P.ID_PN, P.ID_CAUS, R.TIPO, D.TOTALEFATTURA, D.TOTIVA, C.CCON from PN P "
                              "join DOCMAST D on D.ID_DOC = P.ID_DOC join CCC C on C.ID_CLI = D.ID_CLI "
                              "left join REGISTRI_IVA R on R.ID_REG = P.RIVA "
                              f"where P.ID_DOC = {day['id_doc']}")
    check(len(testa) == 1, f"one journal entry for the invoice: {testa}")
    t = testa[0]
    check(t["TIPO"] == "2", f"the entry is on a sales VAT register: {t}")
    righe = vendite.record(p, f"select CCO, DARAV, CIFRA from PNCONT where ID_PN = {t['ID_PN']} order by ID_PNCONT")
    dare = sum(float(r["CIFRA"]) for r in righe if r["DARAV"] == "D")
    avere = sum(float(r["CIFRA"]) for r in righe if r["DARAV"] == "A")
    check(abs(dare - avere) < 0.005 and dare > 0, f"the entry balances: {righe}")

    def riga(cco, lato, importo):
        return any(r["CCO"] == cco and r["DARAV"] == lato and abs(float(r["CIFRA"]) - float(importo)) < 0.005
                   for r in righe)
    check(riga(t["CCON"], "D", t["TOTALEFATTURA"]),
          f"the customer {t['CCON']} in DARE for {t['TOTALEFATTURA']}: {righe}")
    modello = vendite.record(p, f"select CCO from CAUSCOL where ID_CAUS = {t['ID_CAUS']} order by ID_CAUSCOL")
    conto_iva = modello[2]["CCO"]
    check(riga(conto_iva, "A", t["TOTIVA"]), f"the sales VAT {conto_iva} in AVERE for {t['TOTIVA']}: {righe}")


def fattura_elettronica_valida(p, day):
    """The e-invoice "Invia" wrote into the company's outgoing folder: valid against the
    official schema, of this invoice (number, firm, customer, total), the same as the copy
    kept, named in the invoice's journal entry, the invoice marked as sent."""
    uscita = os.path.join(p.demo, "Az1", "Img", "Out")
    file = sorted(f for f in os.listdir(uscita) if f.endswith(".xml")) if os.path.isdir(uscita) else []
    check(len(file) == 1, f"one e-invoice in {uscita}: {file}")
    percorso = os.path.join(uscita, file[0])
    fe = os.path.join(zelsys.standards(), "fatturapa")
    r = subprocess.run(["xmllint", "--nonet", "--noout", "--schema", os.path.join(fe, "xsd", SCHEMA_FE[0]), percorso],
                       env=dict(os.environ, XML_CATALOG_FILES=os.path.join(fe, "catalog.xml")), capture_output=True,
                       text=True, timeout=zelsys.LIMIT)
    check(r.returncode == 0, f"the e-invoice is valid against the official schema: {r.stderr}")
    radice = ET.parse(percorso).getroot()

    def testo(percorso_xml):
        e = radice.find(percorso_xml)
        return None if e is None else e.text
    totale = vendite.valore(p, f"select TOTALEFATTURA from DOCMAST where ID_DOC = {day['id_doc']}")
    for cosa, trovato, atteso in [
            ("number", testo(".//DatiGeneraliDocumento/Numero"), "1"),
            ("firm", testo(".//CedentePrestatore/DatiAnagrafici/IdFiscaleIVA/IdCodice"), AZIENDA[1]),
            ("customer", testo(".//CessionarioCommittente/DatiAnagrafici/IdFiscaleIVA/IdCodice"), CLIENTE["PIVA"]),
            ("total", testo(".//DatiGeneraliDocumento/ImportoTotaleDocumento"), f"{float(totale):.2f}")]:
        check(trovato == atteso, f"the e-invoice's {cosa} is {atteso}: {trovato}")
    with open(percorso, "rb") as a, open(day["copia_fe"], "rb") as b:
        check(a.read() == b.read(), f"the copy kept is the file written: {day['copia_fe']}")
    pn = vendite.record(p, f"select P.NOMEFILESDI, D.FE_SPEDITA from PN P join DOCMAST D on D.ID_DOC = P.ID_DOC "
                           f"where P.ID_DOC = {day['id_doc']}")
    check(len(pn) == 1 and pn[0]["NOMEFILESDI"] == file[0] and pn[0]["FE_SPEDITA"] == "1",
          f"the entry names the file and the invoice is marked sent: {pn}")


def magazzino(p, day):
    out = vendite.record(p, "select A.GIACENZA, (select sum(C.QUAN) from CARICO_DET C where C.ID_AAA = A.ID_AAA) MOSSA "
                            f"from AAA A where A.CODA = '{ARTICOLO['CODA']}'")
    check(len(out) == 1 and float(out[0]["GIACENZA"]) == -3 and float(out[0]["MOSSA"]) == -3,
          f"the new item's stock lowered by 3: {out}")


CHECKS = [esercizio_impostato, cliente_nel_database, articolo_nel_database, fattura_nel_database,
          stampa_come_il_database, fattura_elettronica_valida, scrittura_in_prima_nota, magazzino]


def run(p):
    day = {}
    try:
        for step in STEPS:
            step(p, day)
    finally:
        p.coda.ferma()
    for c in CHECKS:
        c(p, day)


PROGRAM_OPTIONS = {"user_folder": True}
