"""The sales document editor (Vendite -> Documenti accompagnatori) as the scenarios use
it: where its controls are, the gestures that pick names and search results, the save
with its warnings, printing through a private CUPS PDF queue and the printed PDF read
back against the company database."""
import atexit
import os
import re
import shutil
import subprocess
import tempfile
import time

import zelsys
from zelsys import check

# The editor's form width and where its controls are, in the form's coordinates.
EDITOR_LARGO = 1240
NUOVO = (8 + 40, 8 + 12)
SALVA = (92 + 40, 8 + 12)
CERCA = (428 + 40, 8 + 12)
STAMPA = (512 + 40, 8 + 12)
ANTEPRIMA = (596 + 40, 8 + 12)
INVIA = (680 + 40, 8 + 12)
# The document's name and number, on the head's page of their own, where the form puts them.
NOME_DOCUMENTO = zelsys.control_center("Documenti accompagnatori", "ID_NOMEDOC")
NUMERO = zelsys.form_controls("Documenti accompagnatori")["NUMDOC"]  # the number the name's series proposes
CLIENTE_CAMPO = (78 + 25, 72 + 10)
PAGINA_AGGIUNTIVI = (222 + 55, 130 + 12)
STATO = (550, 46, 200, 16)  # "Nuovo documento" while the document is not saved
PAGINA = (8 + 4, 158 + 24)  # the pages' origin, inside the page control


def in_pagina(x, y):
    return PAGINA[0] + x, PAGINA[1] + y


ARTICOLO_CAMPO = in_pagina(56 + 25, 4 + 10)
DESCRIZIONE = in_pagina(180 + 100, 4 + 10)
QUANTITA = in_pagina(436 + 30, 4 + 10)
PREZZO = in_pagina(544 + 40, 4 + 10)
IVA_RIGA = in_pagina(750 + 50, 4 + 10)
AGGIUNGI = in_pagina(876 + 40, 2 + 12)
PAGAMENTO_CAMPO = in_pagina(100 + 100, 60 + 10)

# The document search ("Cerca") and the preview: their widths, the search's first
# result's "Vai", the preview's copies and print button.
RICERCA_LARGA, ANTEPRIMA_LARGA = 980, 900
RICERCA_PRIMA_RIGA_VAI = (8 + 12, 194 + 28)
ANTEPRIMA_COPIE = (532 + 20, 7 + 10)
ANTEPRIMA_STAMPA = (696 + 45, 6 + 12)
ANTEPRIMA_PDF = (792 + 45, 6 + 12)

# The first result row of a search's drop-down, from its top (below the field choice,
# the text and the column titles).
RIGA_RICERCA = 76

CODA = os.path.join(zelsys.SOURCE, "testing", "coda-pdf")

# The send's question (files may be dropped on it): its width and its OK.
TRASCINA_LARGA = 440
TRASCINA_OK = (220 + 50, 226 + 15)
# The copy of the e-invoice the program offers to keep, sending through an intermediary.
SALVA_FE = "Salva la fattura Elettronica"


def clic(p, win, punto, larghezza=EDITOR_LARGO):
    """A click at a point of a form `larghezza` wide: the window is the form's client area
    (16 less than the form) when shown without the program's frame, else that area
    starts inside the frame."""
    cornice = (0, 0) if win.w == larghezza - 16 else (zelsys.CLIENT_X, zelsys.CLIENT_Y)
    p.click(win, cornice[0] + punto[0], cornice[1] + punto[1])


def scegli_nella_lista(p, win, campo, testo):
    """A name typed in one of the editor's lists, then Tab: the list picks it."""
    clic(p, win, campo)
    p.key("ctrl+a")
    p.type(testo)
    p.key("Tab")


def scegli_nome_documento(p, win, nome):
    """The document name picked from its list; its series proposes the number. Under a
    loaded machine the list may not take a name typed at once after the click (the
    field shows it, or nothing, and no number comes): the pick is made again, up to
    three times, each judged by the number it must bring."""
    o = (0, 0) if win.w == EDITOR_LARGO - 16 else (zelsys.CLIENT_X, zelsys.CLIENT_Y)
    x, y, w, h = NUMERO

    def numero():
        return scritto(p, win, o[0] + x + 4, o[1] + y + 4, w - 8, h - 8)
    for volta in range(3):
        scegli_nella_lista(p, win, NOME_DOCUMENTO, nome)
        try:
            p.wait_for(f'the number of a document named "{nome}" (a name the company has)', numero,
                       limit=zelsys.LIMIT if volta == 2 else 15)
            return
        except zelsys.Failure:
            if volta == 2:
                raise
            print(f'vendite: the name "{nome}" was not taken, picked again', flush=True)
            p.shot(f"nome-ripetuto-{volta + 1}")


def scritto(p, win, x, y, w, h):
    """Whether a region of a window (its own coordinates) holds anything but its background."""
    png = os.path.join(p.tmp, "regione.png")
    p.x("import", "-window", win.id, "-crop", f"{w}x{h}+{x}+{y}", "+repage", png)
    return float(p.x("convert", png, "-format", "%[fx:standard_deviation]", "info:").strip() or 0) > 0


def prima_riga(p, tendina):
    """The pixels of a shared search's first result row, as a signature (None: an empty row)."""
    png = os.path.join(p.tmp, "regione.png")
    p.x("import", "-window", tendina.id, "-crop", f"280x14+4+{RIGA_RICERCA}", "+repage", png)
    if float(p.x("convert", png, "-format", "%[fx:standard_deviation]", "info:").strip() or 0) == 0:
        return None
    return p.x("convert", png, "-format", "%#", "info:").strip()


def risultati(p, tendina, testo, diversa_da=None):
    """Waits for the search's results for the text typed: the search runs again a moment
    after each key released, and a shared search opens on its last results, so the row
    taken is the first one that shows (other than `diversa_da`) and then stays, as a
    user reads it before pressing a key."""
    letta = [None]

    def ferma():
        riga = prima_riga(p, tendina)
        if riga is None or riga == diversa_da or riga != letta[0]:
            letta[0] = riga
            time.sleep(0.3)
            return None
        return riga
    return p.wait_for(f"the results for {testo}", ferma)


def scegli_dal_campo(p, clic_campo, testo, passo=None, cambia=False):
    """A shared search dropped down from its field (F4): the field clicked by `clic_campo`,
    the text typed, the first result taken once it shows and stays (with `cambia`, once it
    differs from the row the search opened on: it opens on its last results), then Down
    and Enter; `passo` names the step's screenshot."""
    prima = p.known_ids()
    clic_campo()
    p.key("F4")
    tendina = p.wait_window("zelvora", new_after=prima)
    vecchia = prima_riga(p, tendina) if cambia else None
    p.type(testo)
    risultati(p, tendina, testo, diversa_da=vecchia)
    if passo:
        p.shot(passo)
    p.key("Down", "Return")
    p.wait_gone(tendina)


def scegli_nella_ricerca(p, win, campo, testo, nome):
    """A shared search dropped down from a field of the sales editor."""
    scegli_dal_campo(p, lambda: clic(p, win, campo), testo, "ricerca-" + nome)


def riga_articolo(p, win, ricerca, quantita, prezzo=None):
    """An item found by its description, its quantity typed (and its price, where the
    item has none for the customer), the row added."""
    # Lower case searches the description (upper case the code).
    scegli_nella_ricerca(p, win, ARTICOLO_CAMPO, ricerca, "articolo")
    p.shot("articolo-proposto")
    clic(p, win, QUANTITA)
    p.key("ctrl+a")
    p.type(quantita)
    if prezzo is not None:
        clic(p, win, PREZZO)
        p.key("ctrl+a")
        p.type(prezzo)
    clic(p, win, AGGIUNGI)
    p.shot("riga-articolo")


def riga_libera(p, win, descrizione, quantita, prezzo, iva):
    """A row with no item: its description, quantity, price and VAT code picked by name."""
    clic(p, win, DESCRIZIONE)
    p.type(descrizione)
    clic(p, win, QUANTITA)
    p.key("ctrl+a")
    p.type(quantita)
    clic(p, win, PREZZO)
    p.key("ctrl+a")
    p.type(prezzo)
    scegli_nella_lista(p, win, IVA_RIGA, iva)
    clic(p, win, AGGIUNGI)
    p.shot("riga-libera")


def salva(p, win):
    """"Salva", each warning the save brings answered, until the head no longer says
    "Nuovo documento"."""
    prima = zelsys.box_ids(p)
    clic(p, win, SALVA)
    risposte = []
    o = (0, 0) if win.w == EDITOR_LARGO - 16 else (zelsys.CLIENT_X, zelsys.CLIENT_Y)

    def salvata():
        for b in p.windows():
            if b.title == "Attenzione !" and b.id not in prima and b.id not in risposte:
                p.shot(f"salvataggio-avviso-{len(risposte) + 1}")
                risposte.append(b.id)
                p.answer_box(b)
                return False
        return not scritto(p, win, o[0] + STATO[0], o[1] + STATO[1], STATO[2], STATO[3])
    p.wait_for("the document saved", salvata)
    p.shot("salvata")


def finestra(p, azione, titolo, etichetta):
    """Does `azione` and waits for the window titled `titolo`; the warnings the company's
    first commands may bring on the way (the year's end comes in December) are closed."""
    prima = zelsys.box_ids(p)
    azione()
    risposti = set()

    def trovata():
        for w in p.windows():
            if w.title == titolo:
                return w
            if w.title == "Attenzione !" and w.id not in prima and w.id not in risposti:
                p.shot(f"{etichetta}-avviso")
                risposti.add(w.id)
                p.answer_box(w)
                return None
        return None
    w = p.wait_for(etichetta, trovata)
    p.shot(etichetta)
    return w


def apri_editor(p, main):
    """Vendite -> Documenti accompagnatori."""
    return finestra(p, lambda: p.choose(main, zelsys.MENU_TITLES.index("Vendite"), 0), "Documenti accompagnatori",
                    "documenti")


# ---- the company database, read once the program has ended

def valore(p, sql):
    """The first value of the first row (isql's table output: the line after the dashes)."""
    righe_ = [r.strip() for r in p.sql(sql).splitlines() if r.strip()]
    i = next(k for k, r in enumerate(righe_) if set(r) <= {"=", " "})
    return righe_[i + 1]


def righe(p, statement):
    """The data lines isql prints for a query (after its header's "===" line)."""
    out = p.sql(statement).splitlines()
    inizio = next((i for i, l in enumerate(out) if l.startswith("=")), len(out))
    return [l.strip() for l in out[inizio + 1:] if l.strip()]


def record(p, sql):
    """The rows of a query, each a dict of its columns (isql's list output)."""
    out, riga = [], {}
    for linea in p.sql("set list on;\n" + sql).splitlines():
        if not linea.strip():
            if riga:
                out.append(riga)
            riga = {}
            continue
        nome, _, val = linea.partition(" ")
        riga[nome] = val.strip()
    if riga:
        out.append(riga)
    return out


# ---- printing

class CodaPdf:
    """A private CUPS scheduler with a PDF queue, made the default destination of the
    program through CUPS_SERVER (set before the program starts)."""

    def __init__(self):
        self.cartella = tempfile.mkdtemp(prefix="zelsys_cups_")
        self.cupsd = subprocess.Popen([CODA, "run", self.cartella], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
        atexit.register(self.ferma)
        q = subprocess.run([CODA, "queue", self.cartella], capture_output=True, text=True, timeout=zelsys.LIMIT)
        if q.returncode != 0:
            self.ferma()
        check(q.returncode == 0, f"the PDF queue is ready: {q.stderr}")
        os.environ["CUPS_SERVER"] = q.stdout.strip()

    def ferma(self):
        if self.cupsd.poll() is None:
            self.cupsd.terminate()
            self.cupsd.wait(30)
        shutil.rmtree(self.cartella, ignore_errors=True)


def pdf_stampato(p, titolo, dopo):
    """A poll for the PDF cups-pdf leaves for the job titled `titolo` (in ~/PDF of this
    user) after the time `dopo`, true once the queue has finished with it."""
    nome = re.sub(r"[^A-Za-z0-9.-]", "_", titolo)
    cartella = os.path.expanduser("~/PDF")

    def trovato():
        attesa = subprocess.run(["lpstat", "-o"], env=p.env, capture_output=True, text=True)
        if attesa.returncode != 0 or attesa.stdout.strip() or not os.path.isdir(cartella):
            return None
        for f in os.listdir(cartella):
            percorso = os.path.join(cartella, f)
            if (f == nome + ".pdf" or (f.startswith(nome + "__") and f.endswith(".pdf"))) and \
                    os.path.getmtime(percorso) >= dopo:
                return percorso
        return None
    return trovato


def messaggio_anteprima(p, prima, titolo):
    """A poll for the message a button of the preview titled `titolo` brings: a window
    not among `prima`, neither the preview nor the editor."""
    def trovato():
        for b in p.windows():
            if b.id not in prima and b.title not in ("Anteprima - " + titolo, "Documenti accompagnatori"):
                return b
        return None
    return trovato


def anteprima_e_stampa(p, editor, titolo, copie):
    """"Anteprima" shows the document and is closed; "Stampa" opens the preview ready to
    print, `copie` copies go to the PDF queue, the message says where they went. The
    printed PDF's text."""
    w = finestra(p, lambda: clic(p, editor, ANTEPRIMA), "Anteprima - " + titolo, "anteprima")
    zelsys.close_window(p, w)
    w = finestra(p, lambda: clic(p, editor, STAMPA), "Anteprima - " + titolo, "stampa")
    clic(p, w, ANTEPRIMA_COPIE, ANTEPRIMA_LARGA)
    p.key("ctrl+a")
    p.type(str(copie))
    before = zelsys.box_ids(p)
    inizio = time.time() - 1
    clic(p, w, ANTEPRIMA_STAMPA, ANTEPRIMA_LARGA)
    box = p.wait_for("the print message", messaggio_anteprima(p, before, titolo))
    p.shot("stampato")
    stampato = p.wait_for("the printed PDF", pdf_stampato(p, titolo, inizio))
    testo = subprocess.run(["pdftotext", "-layout", stampato, "-"], capture_output=True, text=True).stdout
    os.remove(stampato)
    p.key("Return")  # the message's only button
    p.wait_gone(box)
    zelsys.close_window(p, w)
    return testo


def anteprima_in_pdf(p, editor, titolo):
    """"Anteprima", then its "PDF": the message names the file stored in the company's
    exchange folder, whose text is returned; the message and the preview are closed."""
    w = finestra(p, lambda: clic(p, editor, ANTEPRIMA), "Anteprima - " + titolo, "anteprima-pdf")
    before = zelsys.box_ids(p)
    inizio = time.time() - 1
    clic(p, w, ANTEPRIMA_PDF, ANTEPRIMA_LARGA)
    box = p.wait_for("the message that the PDF is stored", messaggio_anteprima(p, before, titolo))
    p.shot("pdf-salvato")
    nome = titolo.replace("/", "-") + ".pdf"
    salvati = [os.path.join(d, nome) for d, _, files in os.walk(p.demo) if nome in files
               and os.path.getmtime(os.path.join(d, nome)) >= inizio]
    check(len(salvati) == 1, f"one PDF stored as {nome}: {salvati}")
    testo = subprocess.run(["pdftotext", "-layout", salvati[0], "-"], capture_output=True, text=True).stdout
    p.key("Return")  # the message's only button
    p.wait_gone(box)
    zelsys.close_window(p, w)
    return testo


def invia(p, editor, copia):
    """"Invia": the question whether to send to the SdI answered OK with no file dropped;
    the copy the program offers to keep saved as `copia`; the message that says where the
    e-invoice went, closed."""
    prima = zelsys.box_ids(p)
    clic(p, editor, INVIA)
    w = p.wait_window("Attenzione!", new_after=prima)
    p.shot("invia-domanda")
    clic(p, w, TRASCINA_OK, TRASCINA_LARGA)
    p.wait_gone(w)
    salva = p.wait_window(SALVA_FE, new_after=prima)
    p.shot("invia-salva-copia")
    p.key("ctrl+a")  # the file name field has the focus, with the file's own name
    p.type(copia)
    p.key("Return")
    p.wait_gone(salva)
    box = p.wait_window("Attenzione !", new_after=prima)
    p.shot("invia-esito")
    p.answer_box(box)


def euro(testo):
    """An amount as the database prints it ("459.5000") to the form the invoice shows ("459,50")."""
    v = f"{float(testo):,.2f}"
    return v.replace(",", "X").replace(".", ",").replace("X", ".")


def verifica_stampa(p, testo, id_doc, titolo, copie):
    """The printed text against the database: the copies, the title, every row's
    description, the VAT summary per rate adding up to the taxable total, the totals."""
    check(testo.count("\f") == copie, f"{copie} copies printed: {testo.count(chr(12))} pages")
    check(titolo.split(" del ")[0] in testo, f"the title in the print:\n{testo}")
    for descrizione in righe(p, f"select coalesce(nullif(trim(R.MEMO), ''), A.DES) from DOCDET R "
                                f"left join AAA A on A.ID_AAA = R.ID_AAA where R.ID_DOC = {id_doc}"):
        check(descrizione in testo, f"the row {descrizione!r} in the print:\n{testo}")
    riepilogo = testo[testo.find("Riepilogo IVA"):testo.find("Totale riepilogo")]
    somma = 0.0
    for riga in righe(p, f"select I.ALIVA, C.IMPONIBILE, C.IMPOSTA from CAST_IVA C join IVA I on I.ID_IVA = C.ID_IVA "
                         f"where C.ID_DOC = {id_doc}"):
        aliquota, imponibile, imposta = riga.split()
        voce = str(int(float(aliquota))) + "%"
        linea = next((l for l in riepilogo.splitlines() if l.strip().startswith(voce)), "")
        check(euro(imponibile) in linea and euro(imposta) in linea,
              f"the summary line of {voce} shows {imponibile} and {imposta}: {linea!r}")
        somma += float(imponibile)
    totali = righe(p, f"select TOTIMPONIBILE, TOTIVA, TOTALEFATTURA from DOCMAST where ID_DOC = {id_doc}")[0].split()
    check(abs(somma - float(totali[0])) < 0.005, f"the summary adds up to the taxable total: {somma} {totali[0]}")
    for etichetta, val in zip(["Imponibile", "IVA", "Totale documento"], totali):
        linea = next((l for l in testo.splitlines() if l.strip().startswith(etichetta) and "," in l), "")
        check(euro(val) in linea, f"{etichetta} {euro(val)} in the print: {linea!r}")
