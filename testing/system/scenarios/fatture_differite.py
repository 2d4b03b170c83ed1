"""Deferred invoicing (Vendite -> Fatture differite) on the demo company: two delivery
notes of one customer are ticked through the customer and invoiced first on trial
("Di prova"), then for good ("Definitiva"). Each run hands its invoice to the
deferred-invoice editor, which reads "Fattura 1 di 1" and, closed, ends the run (the
trial's invoice gone with it). Then: one invoice, number 1 of the invoices' series,
both notes marked with it and its journal entry written, all read from the company
database once the program has ended.

The set-up writes the firm's own records only, on the template's names, terms and VAT
codes: the customer and its two notes on "DDT"."""
import datetime
import os

from vendite import record as righe
import zelsys
from zelsys import check, expect

CLIENTE = "Rossi Forniture Srl"
# The template's "DDT" (invoiced as "Fattura differita" on the invoices' series 2), its
# transport causal "Vendita", the term "Rimessa diretta" and "Iva 22%".
NOME_DDT, SERIE_FATTURE, CAUSALE_TRASPORTO, RIMESSA_DIRETTA, IVA_22 = 1, 2, 1, 1, 7
# Places in the window's client area (U_FatDiffQuery.zfm): the first line's check box,
# "Definitiva" in the radio group, "OK".
PRIMA_RIGA = (8 + 10, 56 + 8)
DEFINITIVA = (8 + 2 + 128 + 6 + 6, 4 + 15 + 9)
OK = (436 + 45, 440 + 15)
# The editor's counter label (U_FattureDifferiteD.zfm: labContatore inside pnSfondo),
# in a window shown without the program's frame.
CONTATORE = (10 + 600, 44 + 8 - 2, 200, 18)


def prepare(p):
    oggi = datetime.date.today()
    inizio = oggi.replace(day=1)
    fine = inizio.replace(year=inizio.year + 1) - datetime.timedelta(days=1)
    script = f"""
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (8, '{inizio:%d/%m/%Y}') MATCHING (ID);
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (82, '{fine:%d/%m/%Y}') MATCHING (ID);
INSERT INTO CCC (ID_CLI, RAG, URAG, CCON, PIVA, CFIS, INDI, CAP, LOCALITA, PROV, NAZIONE, ID_PAG, ID_IVA, RAGGB)
  VALUES (901, '{CLIENTE}', '{CLIENTE.upper()}', '3000000991', '01234567897', '01234567897', 'Via Po 1', '10121',
  'Torino', 'TO', 'IT', {RIMESSA_DIRETTA}, {IVA_22}, 1);
INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, NUMDOC, DATDOC, ID_CT, ID_PAG, ID_IVA, FLAG, TOTIMPONIBILE, TOTALEFATTURA)
  VALUES (990001, 0, {NOME_DDT}, 901, 1, '{inizio:%Y-%m-%d}', {CAUSALE_TRASPORTO}, {RIMESSA_DIRETTA}, 0, 0, 100, 122);
INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, NUMDOC, DATDOC, ID_CT, ID_PAG, ID_IVA, FLAG, TOTIMPONIBILE, TOTALEFATTURA)
  VALUES (990002, 0, {NOME_DDT}, 901, 2, '{oggi:%Y-%m-%d}', {CAUSALE_TRASPORTO}, {RIMESSA_DIRETTA}, 0, 0, 50, 61);
INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO, QUANTITA, PREZZO, ID_IVA, IMPONIBILE, IMPORTO)
  VALUES (9900010, 990001, -1, 'Consegna 1', 1, 100, {IVA_22}, 100, 100);
INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO, QUANTITA, PREZZO, ID_IVA, IMPONIBILE, IMPORTO)
  VALUES (9900020, 990002, -1, 'Consegna 2', 1, 50, {IVA_22}, 50, 50);
COMMIT"""
    p.sql(script)


def clic(p, win, punto):
    """A click in the form's client area: the window is that area when shown without the
    program's frame (narrower than the form), else the area starts inside the frame."""
    cornice = (0, 0) if win.w < 640 else (zelsys.CLIENT_X, zelsys.CLIENT_Y)
    p.click(win, cornice[0] + punto[0], cornice[1] + punto[1])


def leggi(p, win, x, y, w, h):
    """The text in a region of a frameless window, read by OCR: the letters and digits of
    a counter, its blanks dropped (too narrow for the OCR to keep between "di" and a digit)."""
    regione, png = os.path.join(p.tmp, "regione.png"), os.path.join(p.tmp, "testo.png")
    p.x("import", "-window", win.id, "-crop", f"{w}x{h}+{x}+{y}", "+repage", regione)
    p.x("convert", regione, "-colorspace", "Gray", "-resize", "400%", "-bordercolor", "white", "-border", "20", png)
    return "".join(p.x("tesseract", png, "-", "--psm", "7", "-c", "tessedit_char_whitelist=Fatur di0123456789").split())


def fatture(p, main, definitiva, passo):
    """The window from the menu, the customer ticked, the run; its editor read and closed."""
    w = expect(p, lambda: p.choose(main, zelsys.MENU_TITLES.index("Vendite"), 1), "finestra", boxes=0,
               window="Fatture differite")
    clic(p, w, PRIMA_RIGA)
    p.shot("cliente-spuntato")
    if definitiva:
        clic(p, w, DEFINITIVA)
        p.shot("definitiva")
    before = p.known_ids() | {w.id}
    clic(p, w, OK)
    editor = p.wait_window("Fatture differite", new_after=before)
    testo = []

    def contatore():
        testo[:] = [leggi(p, editor, *CONTATORE)]
        return testo[0] == "Fattura1di1"
    try:
        p.wait_for("the editor's counter", contatore)
    finally:
        p.shot(passo)
    check(testo[0] == "Fattura1di1", f"the editor shows \"Fattura 1 di 1\": {testo}")
    zelsys.close_window(p, editor)
    p.wait_gone(w)


def run(p):
    main = p.start_to_main_window(warnings_after_main=0)
    fatture(p, main, False, "fattura-di-prova")
    fatture(p, main, True, "fattura-definitiva")
    p.end_program(main)

    f = righe(p, "select ID_DOC, NUMDOC, PROVA, TOTIMPONIBILE, TOTIVA from DOCMAST where ID_TIPODOC = 10")
    check(len(f) == 1, f"one deferred invoice, the trial one gone: {f}")
    f = f[0]
    check(f["NUMDOC"] == "1" and f["PROVA"] == "0", f"number 1 of its series, for good: {f}")
    check(f["TOTIMPONIBILE"] == "150.00" and f["TOTIVA"] == "33.00", f"the two notes' rows at 22 %: {f}")
    note = righe(p, "select ID_DOC, FLAG from DOCMAST where ID_TIPODOC = 0 order by ID_DOC")
    check([n["FLAG"] for n in note] == [f["ID_DOC"]] * 2, f"both notes invoiced by it: {note}")
    serie = righe(p, f"select NUM from NUMERAZIONE where ID_NUM = {SERIE_FATTURE}")
    check(serie[0]["NUM"] == "2", f"the series moved by one: {serie}")
    voce = righe(p, f"select ID_PN from PN where ID_DOC = {f['ID_DOC']}")
    check(len(voce) == 1, f"its journal entry: {voce}")
