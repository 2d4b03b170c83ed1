"""A firm's first day on the installed program, as a new user lives it: the very
first start lays out the user's data folder by itself (no demo preparation), the
fiscal-year set-up the new company asks for, the privacy check walked page by page,
the company data, a new customer (name, VAT number, tax code, address), a new item
with its description, VAT code and purchase price (its price lists' prices follow from
it), and the program closed by its close box.
Each step is a function of STEPS: the day's later steps (an invoice, printing, the
e-invoice) are appended there, each with its checks in CHECKS."""
import zelsys
from zelsys import check

AZIENDA = ("Tartarughe del Giorno S.r.l.", "01234567897")
CLIENTE = {"RAG": "Bottega Verde di Rossi Mario", "PIVA": "12345678903", "CFIS": "RSSMRA80A01H501U",
           "INDI": "Via Roma 12", "LOCALITA": "Lucca", "CAP": "55100", "PROV": "LU"}
ARTICOLO = {"CODA": "TART01", "DES": "Tartaruga di legno dipinta a mano", "ACQ": "20,00"}
IVA = "22"


def avvio(p, day):
    day["main"] = p.start_to_main_window(privacy="pages")
    check(p.titles() == ["Zelvora"], f"only the main window is up: {p.titles()}")


def dati_azienda(p, day):
    p.company_data(day["main"], *AZIENDA)


def nuovo_cliente(p, day):
    w = p.open_toolbar(day["main"], "Clienti", "Clienti")
    p.navigator(w, "Nuovo")
    for campo, valore in CLIENTE.items():
        p.fill_control(w, "Clienti", campo, valore)
    p.shot("cliente-compilato")
    p.navigator(w, "Salva")
    p.shot("cliente-salvato")
    zelsys.close_window(p, w)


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
    p.fill_control(iva, "Aliquote iva", "IV_A", "IVA 22%")
    p.fill_control(iva, "Aliquote iva", "ALIVA", IVA)
    p.click_control(iva, "Aliquote iva", "ARTICOLI")
    p.shot("iva-compilata")
    p.navigator(iva, "Salva", hidden=("Immagini", "Griglia", "Filtro"))
    p.shot("iva-salvata")
    zelsys.close_window(p, iva)  # the item's field takes the code just added
    p.shot("articolo-compilato")
    p.click_control(w, "Articoli", "BtnSalva")
    p.shot("articolo-salvato")
    zelsys.close_window(p, w)


def chiusura(p, day):
    p.end_program(day["main"])


STEPS = [avvio, dati_azienda, nuovo_cliente, nuovo_articolo, chiusura]


def cliente_nel_database(p):
    out = p.sql("select RAG, PIVA, CFIS, INDI, LOCALITA, CAP, PROV from CCC where RAG = '%s'" % CLIENTE["RAG"])
    for valore in CLIENTE.values():
        check(valore in out, f"the customer's {valore!r} is in the database: {out}")


def articolo_nel_database(p):
    out = p.sql("select a.DES, i.ALIVA, a.ACQ from AAA a join IVA i on i.ID_IVA = a.ID_IVA where a.CODA = '%s'"
                % ARTICOLO["CODA"])
    check(ARTICOLO["DES"] in out and IVA in out, f"the item is in the database with its VAT code: {out}")
    check("20.0" in out, f"the item's purchase price is stored: {out}")
    # Its price lists' prices follow from it: as many rows as the company has price lists.
    listini = p.sql("select count(*) from NOME_LISTINI").split()
    prezzi = p.sql("select count(*) from LISTINI_AAA l join AAA a on a.ID_AAA = l.ID_AAA where a.CODA = '%s'"
                   % ARTICOLO["CODA"]).split()
    check(listini[-1:] == prezzi[-1:], f"a price per price list: {prezzi} rows for {listini} lists")


def esercizio_impostato(p):
    out = p.sql("select trim(VARIE) from APP where ID = 8")
    check(zelsys.mid_year_start() in out, f"the fiscal-year start is stored: {out}")


CHECKS = [esercizio_impostato, cliente_nel_database, articolo_nel_database]


def run(p):
    day = {}
    for step in STEPS:
        step(p, day)
    for c in CHECKS:
        c(p)


PROGRAM_OPTIONS = {"user_folder": True}
