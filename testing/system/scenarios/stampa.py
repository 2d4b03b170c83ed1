"""Printing an invoice: the demo company's invoice (saved through the program's own
document model before the program starts, on a fiscal year holding today) is found with
the editor's "Cerca", shown with "Anteprima", then "Stampa" opens the preview ready to
print: sent to the PDF queue of a private CUPS scheduler, the message says where it
went, and the printed PDF read back shows the rows' descriptions, the VAT summary and
the totals that the database holds."""
import atexit
import os
import re
import shutil
import subprocess
import tempfile
import time

import zelsys
from zelsys import check

CODA = os.path.join(zelsys.SOURCE, "testing", "coda-pdf")
# The editor's buttons and the search's result grid, in their forms' coordinates, and
# the forms' widths.
EDITOR_LARGO, RICERCA_LARGA, ANTEPRIMA_LARGA = 1000, 980, 900
EDITOR_CERCA = (428 + 40, 8 + 12)
EDITOR_STAMPA = (512 + 40, 8 + 12)
EDITOR_ANTEPRIMA = (596 + 40, 8 + 12)
RICERCA_PRIMA_RIGA_VAI = (8 + 12, 194 + 28)
# The preview's toolbar: copies and the print button.
ANTEPRIMA_COPIE = (532 + 20, 7 + 10)
ANTEPRIMA_STAMPA = (696 + 45, 6 + 12)


def euro(testo):
    """An amount as the database prints it ("459.5000") to the form the invoice shows ("459,50")."""
    v = f"{float(testo):,.2f}"
    return v.replace(",", "X").replace(".", ",").replace("X", ".")


def clic(p, win, larghezza, punto):
    """A click at a point of a form `larghezza` wide: the window is the form's client area
    (16 less than the form) when shown without the program's frame, else that area
    starts inside the frame."""
    cornice = (0, 0) if win.w == larghezza - 16 else (zelsys.CLIENT_X, zelsys.CLIENT_Y)
    p.click(win, cornice[0] + punto[0], cornice[1] + punto[1])


def righe(p, statement):
    """The data lines isql prints for a query (after its header's "===" line)."""
    out = p.sql(statement).splitlines()
    inizio = next((i for i, l in enumerate(out) if l.startswith("=")), len(out))
    return [l.strip() for l in out[inizio + 1:] if l.strip()]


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


def prepare(p):
    # The invoice, saved through the program's document model before the program starts.
    db = os.path.join(p.demo, "Az1", "Dati", "Zelvora.fdb")
    r = subprocess.run([os.path.join(zelsys.BUILD, "testing/system/zel_system_fattura"), db],
                       capture_output=True, text=True, timeout=zelsys.LIMIT)
    check(r.returncode == 0, f"the invoice is saved: {r.stderr}")
    p.id_doc, p.numero = r.stdout.split()
    # A private CUPS scheduler with a PDF queue, the default one the program will see.
    p.cups = tempfile.mkdtemp(prefix="zelsys_cups_")
    p.cupsd = subprocess.Popen([CODA, "run", p.cups], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    atexit.register(ferma_cups, p)
    q = subprocess.run([CODA, "queue", p.cups], capture_output=True, text=True, timeout=zelsys.LIMIT)
    check(q.returncode == 0, f"the PDF queue is ready: {q.stderr}")
    os.environ["CUPS_SERVER"] = q.stdout.strip()


def ferma_cups(p):
    if p.cupsd.poll() is None:
        p.cupsd.terminate()
        p.cupsd.wait(30)
    shutil.rmtree(p.cups, ignore_errors=True)


def run(p):
    try:
        stampa(p, p.id_doc, p.numero)
    finally:
        ferma_cups(p)


def stampa(p, id_doc, numero):
    main = p.start_to_main_window(warnings_after_main=0)

    def documenti():
        p.choose(main, zelsys.MENU_TITLES.index("Vendite"), 0)
    editor = finestra(p, documenti, "Documenti accompagnatori", "documenti")

    def cerca():
        clic(p, editor, EDITOR_LARGO, EDITOR_CERCA)
    ricerca = finestra(p, cerca, "Ricerca documenti di vendita", "ricerca")
    clic(p, ricerca, RICERCA_LARGA, RICERCA_PRIMA_RIGA_VAI)
    p.shot("fattura-aperta")
    # It may stay open after the search ("Rimani aperto dopo la ricerca", the user's choice).
    if p.shown(ricerca):
        zelsys.close_window(p, ricerca)

    oggi = subprocess.run(["date", "+%d/%m/%Y"], capture_output=True, text=True).stdout.strip()
    titolo = f"Fattura n. {numero} del {oggi}"

    def anteprima():
        clic(p, editor, EDITOR_LARGO, EDITOR_ANTEPRIMA)
    w = finestra(p, anteprima, "Anteprima - " + titolo, "anteprima")
    zelsys.close_window(p, w)

    def stampa_click():
        clic(p, editor, EDITOR_LARGO, EDITOR_STAMPA)
    w = finestra(p, stampa_click, "Anteprima - " + titolo, "stampa")
    # Two copies, then "Stampa": the message says which queue took how many copies.
    clic(p, w, ANTEPRIMA_LARGA, ANTEPRIMA_COPIE)
    p.key("ctrl+a")
    p.type("2")
    before = zelsys.box_ids(p)
    inizio = time.time() - 1
    clic(p, w, ANTEPRIMA_LARGA, ANTEPRIMA_STAMPA)

    def messaggio():
        for b in p.windows():
            if b.id not in before and b.title not in ("Anteprima - " + titolo, "Documenti accompagnatori"):
                return b
        return None
    box = p.wait_for("the print message", messaggio)
    p.shot("stampato")
    stampato = p.wait_for("the printed PDF", pdf_stampato(p, titolo, inizio))
    testo = subprocess.run(["pdftotext", "-layout", stampato, "-"], capture_output=True, text=True).stdout
    os.remove(stampato)
    p.key("Return")  # the message's only button
    p.wait_gone(box)
    zelsys.close_window(p, w)
    zelsys.close_window(p, editor)
    p.end_program(main)

    check(testo.count("\f") == 2, f"two copies printed: {testo.count(chr(12))} pages")
    check(titolo.split(" del ")[0] in testo, f"the title in the print:\n{testo}")
    for descrizione in righe(p, f"select MEMO from DOCDET where ID_DOC = {id_doc}"):
        check(descrizione in testo, f"the row {descrizione!r} in the print:\n{testo}")
    # The VAT summary: each rate with its taxable amount and tax as stored, adding up
    # to the taxable total; the totals as stored.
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
    for etichetta, valore in zip(["Imponibile", "IVA", "Totale documento"], totali):
        linea = next((l for l in testo.splitlines() if l.strip().startswith(etichetta) and "," in l), "")
        check(euro(valore) in linea, f"{etichetta} {euro(valore)} in the print: {linea!r}")
