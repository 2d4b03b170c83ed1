"""An online shop synchronised while the user works: the demo company sells an item in a
shop category; e-Commerce -> "Invio/Ricezione dati": "Nuovo", the shop's name, address and
web-service key typed, "Listino base" chosen, "Salva", then "Riavvia sincronizzazione". The
user is told the sync started; the user service starts the shop sync program, which reads
the item from the company database the program holds open and publishes it, at its list
price of 12.50, to the shop
(a local stand-in of the shop's web service over HTTPS, with a CA made for the run), all
while the program is up. The order a customer placed in the shop comes down in the same sync,
is pushed by the user service to the program and lands as a customer order of the company."""
import atexit
import os
import re
import subprocess
import time

import zelsys
from zelsys import check, expect

FORM = "Invio/Ricezione dati"
zelsys.FORMS[FORM] = ("app/documents/windows/U_ECAgg.zfm", (0, 0))
zelsys.TAB_SHEET = (4, 24)
NASCOSTI = ("Immagini", "Griglia", "Filtro", "Stampa", "Preferenze", "Ricerca")
NOME = "Negozio sincronizzato"
ARTICOLO = "Sedia impagliata"


def navigatore(p, w, pulsante):
    """A button of the window's record navigator (the window has no skinned frame)."""
    mostrati = [b for b in zelsys.NAVIGATOR if b not in NASCOSTI]
    p.click(w, 32 * mostrati.index(pulsante) + 16, zelsys.NAVIGATOR_Y)


def prepare(p):
    p.negozio = subprocess.Popen([os.path.join(zelsys.BUILD, "testing/system/zel_system_negozio"), p.tmp],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    atexit.register(lambda: p.negozio.poll() is None and (p.negozio.stdin.close(), p.negozio.wait(30)))
    valori = {}
    for riga in p.negozio.stdout:
        if riga.strip() == "pronto":
            break
        chiave, _, valore = riga.strip().partition(" ")
        valori[chiave] = valore
    check({"url", "ca", "chiave"} <= valori.keys(), f"the shop is ready: {valori}")
    p.url, p.chiave = valori["url"], valori["chiave"]
    # The user service passes its environment on to the sync program.
    os.environ["CURL_CA_BUNDLE"] = valori["ca"]
    p.registro = os.path.join(p.tmp, "richieste.txt")
    p.sql("UPDATE CAT SET CAT1 = 0;"
          "INSERT INTO CAT (ID_CAT, PADRE, CAT1, ORDINE) VALUES (801, -1, 1, 1);"
          "INSERT INTO CAT_DES (ID_CAT_DES, ID_CAT, ID_LING, D_BREVE, D_LUNGA) VALUES (8011, 801, 0, 'Sedie', 'x');"
          "INSERT INTO AAA (ID_AAA, CODA, CODN, DES, ID_CAT, GIACENZA, ORD_CLI, D, ESCLUDI_EC) "
          f"VALUES (90107, '1007', '1007', '{ARTICOLO}', 801, 10, 1, 0, 0);"
          "INSERT INTO LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO) VALUES (90107, 1, 90107, 12.5);"
          "COMMIT;")


def pubblicato(p):
    """A poll for the item's publication in the shop's log of requests."""
    def trovato():
        if not os.path.exists(p.registro):
            return None
        with open(p.registro, encoding="utf-8", errors="replace") as f:
            testo = f.read()
        for parte in testo.split("\nPOST /api/products")[1:]:
            if ARTICOLO in parte.split("\nPOST ")[0].split("\nPUT ")[0]:
                return testo
        return None
    return trovato


def run(p):
    try:
        sincronizza(p)
    finally:
        p.negozio.stdin.close()
        p.negozio.wait(30)


def sincronizza(p):
    main = p.start_to_main_window()

    def apri():
        p.choose(main, zelsys.MENU_TITLES.index("e-Commerce"), 1)
    w = expect(p, apri, "negozi", boxes=0, window=FORM)
    navigatore(p, w, "Nuovo")
    p.fill_control(w, FORM, "SHOPNAME", NOME)
    p.fill_control(w, FORM, "SHOPURL", p.url)
    p.fill_control(w, FORM, "SHOPPANELURL", p.chiave)
    # "Listino": the list opened, its one price list taken.
    p.click_control(w, FORM, "LISTINO")
    p.key("Down", "Return")
    p.shot("negozio-compilato")
    navigatore(p, w, "Salva")
    p.shot("negozio-salvato")
    prima = zelsys.box_ids(p)
    inizio = time.time()
    p.click_control(w, FORM, "BtnSincronizza")

    def messaggio():
        for b in p.windows():
            if b.id not in prima and b.title not in (FORM, "Zelvora"):
                return b
        return None
    box = p.wait_for("the message that the sync started", messaggio)
    p.shot("sincronizzazione-avviata")
    p.answer_box(box)
    # Published while the program is up with the company database open, its list price in
    # the shop's notation whatever the desktop's locale (the program's is Italian).
    registro = p.wait_for("the item published to the shop", pubblicato(p))
    prodotto = next(parte.split("\nPOST ")[0].split("\nPUT ")[0] for parte in registro.split("\nPOST /api/products")[1:]
                    if ARTICOLO in parte.split("\nPOST ")[0].split("\nPUT ")[0])
    check(re.search(r"<price>(<!\[CDATA\[)?12\.50(\]\]>)?</price>", prodotto),
          f"the item's price reaches the shop as 12.50: {prodotto[:600]}")
    check(p.running(), "the program is still up")
    p.shot("articolo-pubblicato")
    zelsys.close_window(p, w)
    p.end_program(main)
    # The sync hands the shop's orders over before it publishes, each waiting for the
    # program's answer: the order was taken while the program was up. The sync
    # program still holds the database: the user service stops it as it ends.
    p.service.terminate()
    p.service.wait(30)
    righe = p.sql("SELECT '<' || M.NUMDOC || '|' || M.CS || '|' || TRIM(M.NOTE) || '|' || D.QUANTITA || '|' "
                  "|| D.PREZZO || '|' || D.PREZZOIVATO || '|' || D.CS || '>' FROM DOCMAST M JOIN DOCDET D "
                  "ON D.ID_DOC = M.ID_DOC WHERE M.ID_TIPODOC = 6 AND M.NOTE LIKE 'Ordine e-shop %'")
    ordini = re.findall(r"<([^>]*)>", righe)
    check(len(ordini) == 1, f"one customer order from the shop: {righe}")
    campi = ordini[0].split("|")
    check(campi[1:3] == ["OC", "Ordine e-shop ORDSISTEMA"] and campi[6] == "OC",
          f"the shop's order is a customer order: {ordini[0]}")
    check(float(campi[3]) == 3 and float(campi[4]) == 12.5 and float(campi[5]) == 15.25,
          f"its line: 3 at 12.50, 15.25 with VAT: {ordini[0]}")
    print(f"negozio_sincronizzato: published {time.time() - inizio:.1f} s after the sync was asked")
