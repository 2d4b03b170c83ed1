"""A loyalty card at the touch till: the company uses the loyalty-card service (switch
"ShoppingPlus" on, its account in the settings row), which here is our stand-in of the
service over HTTPS on loopback (testing/servizio_fedelta.py, a certificate of an
authority made for this run, which the workstation's [SHOPPING_PLUS] FileCA trusts).
The till is the touch screen on a Custom XON/XOFF register, our simulator on a
pseudo-terminal pair. The user opens "Registratore Cassa", the reader types the
customer's card code, the user touches the item's button ("Vino") and pays with
"Contanti". The
register receives the line, the balance message "SALDO PUNTI 1200+12=1212" and the cash
closing "1T"; the service has received the card lookup and the points posting, and the
card's balance is 1212. Once the program has ended: the receipt is the card customer's."""
import atexit
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import registratore
from vendite import record
import zelsys
from zelsys import check

VINO = 990213
CLIENTE = 990214
TESSERA = "0123456789012"
CASSA = "Registratore di cassa"


def servizio(p):
    """The stand-in service: its certificate, what it knows, the server started."""
    d = tempfile.mkdtemp(prefix="fedelta-")
    p.fedelta_dir = d

    def ssl(*args):
        subprocess.run(["openssl", *args], check=True, capture_output=True)

    f = lambda n: os.path.join(d, n)
    ssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", f("ca.key"), "-out", f("ca.pem"), "-days", "2",
        "-subj", "/O=Test/CN=Test CA")
    ssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", f("srv.key"), "-out", f("srv.csr"), "-subj",
        "/O=Test/CN=127.0.0.1")
    with open(f("srv.ext"), "w") as e:
        e.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    ssl("x509", "-req", "-in", f("srv.csr"), "-CA", f("ca.pem"), "-CAkey", f("ca.key"), "-CAcreateserial", "-out",
        f("srv.pem"), "-days", "2", "-extfile", f("srv.ext"))
    with open(f("servizio.json"), "w") as s:
        json.dump({"credenziali": {"IdUtente": "U1", "Login": "negozio", "Password": "segreta", "IdServ": "S9"},
                   "namespace": "https://127.0.0.1/webservices/spservice",
                   "carte": {TESSERA[4:13]: {"saldor": "1200", "saldop": "0", "idcliente": "77"}},
                   "clienti": {"77": {"cognome": "Rossi", "nome": "Anna", "datanascita": "19800512"}}}, s)
    script = os.path.join(os.environ["ZEL_SOURCE_DIR"], "testing", "servizio_fedelta.py")
    p.fedelta = subprocess.Popen([sys.executable, script, d, f("srv.pem"), f("srv.key")], stdout=subprocess.PIPE)
    atexit.register(p.fedelta.terminate)
    porta = int(p.fedelta.stdout.readline())
    return f"https://127.0.0.1:{porta}", f("ca.pem")


def prepare(p):
    registratore.collega(p)
    indirizzo, ca = servizio(p)
    p.sql(f"""
INSERT INTO AAA (ID_AAA, N, DES, CODA, CODN, ID_IVA, ID_M, ID_PADRE, D) VALUES ({VINO}, {VINO}, 'Vino', 'VINO0013', '8000000000031', 7, 1, -1, 0);
INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) SELECT FIRST 1 ID_LISTINO, {VINO}, 10 FROM NOME_LISTINI WHERE CASSA = 1;
INSERT INTO AAA_CASSA (ID_AAA_CASSA, ID_AAA, ORD) VALUES (1, {VINO}, 1);
INSERT INTO CCC (ID_CLI, N, RAG, CCON, CODC, ID_PAG, ID_PAG30, ID_LISTINO, ID_LISTINO2, D) VALUES ({CLIENTE}, {CLIENTE}, 'Bianchi', '3000990214', '{TESSERA}', 1, 0, 1, 0, 0);
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (103, '1') MATCHING (ID);
UPDATE OR INSERT INTO SHOPPING_PLUS (ID, ID_UTENTE, LOGIN, PSSWRD, ID_SERV, ID_CAMPAGNA, ID_TERM, PESO, SOGLIA, ID_AAA) VALUES (1, 'U1', 'negozio', 'segreta', 'S9', 'C5', 'T7', 1, 0, 0) MATCHING (ID);
COMMIT""")
    p.ini_set("GENERAL", "RegCassaTouch=1")
    registratore.imposta(p, "[SHOPPING_PLUS]", f"IndirizzoRest={indirizzo}", f"FileCA={ca}")


def richieste(p):
    try:
        with open(os.path.join(p.fedelta_dir, "richieste.jsonl")) as f:
            return [json.loads(r) for r in f]
    except FileNotFoundError:
        return []


def run(p):
    try:
        scenario(p)
    finally:
        p.fedelta.terminate()
        p.fedelta.wait(5)
        shutil.rmtree(p.fedelta_dir, ignore_errors=True)


def scenario(p):
    master, slave = p.registratore
    main = p.start_to_main_window()
    prima = p.known_ids()
    p.choose(main, zelsys.MENU_TITLES.index("Vendite"), 3)
    w = p.wait_window(CASSA, new_after=prima)
    w = next((x for x in p.windows() if x.id == w.id), w)
    larghezza, altezza = w.w, w.h
    pannello = max(larghezza // 3, 720)
    sotto = max(500, altezza) - 94
    # The reader types into the till once it has the keyboard: a touch on its receipt rows.
    p.click(w, larghezza - pannello - 4 + 300, 40 + 102 + 100)
    p.type(TESSERA)
    # The card's three lookups answered: the customer and the balance are on the receipt.
    scadenza = time.monotonic() + zelsys.LIMIT
    while len(richieste(p)) < 3 and time.monotonic() < scadenza:
        time.sleep(0.1)
    p.shot("tessera")
    percorsi = [r["path"] for r in richieste(p)]
    check(percorsi == ["/core/v1/cardsaldorpget", "/core/v1/cardget", "/core/v1/clienteget"],
          f"the card looked up at the service: {percorsi}")
    # The item by its button: the till's first, at the top of its grid.
    griglia = max(100, larghezza - pannello - 12)
    p.click(w, 4 + griglia // 2, 40 + 37)
    p.shot("articolo")
    pagamenti = max(200, larghezza - 584)
    p.click(w, 580 + pagamenti - 77 + 36, sotto + 4 + 38)
    byte = registratore.ricevuto(master, b"1T")
    p.shot("contanti")
    check(byte.endswith(b"1T") and b'"Vino"' in byte and b'"SALDO PUNTI 1200+12=1212"@40F' in byte,
          f"the register received the line, the balances and the cash closing: {byte!r}")
    movimenti = [json.loads(r["body"]) for r in richieste(p) if r["path"] == "/core/v1/movimentoaddsaldo"]
    check(len(movimenti) == 1 and movimenti[0]["IdCard"] == TESSERA[4:13] and movimenti[0]["Importo"] == "12"
          and movimenti[0]["IdCausale"] == "AC", f"the receipt's points posted once: {movimenti}")
    with open(os.path.join(p.fedelta_dir, "servizio.json")) as f:
        saldo = json.load(f)["carte"][TESSERA[4:13]]["saldor"]
    check(saldo == "1212", f"the card's balance at the service: {saldo}")
    zelsys.close_window(p, w)
    p.end_program(main)
    os.close(master)
    os.close(slave)

    doc = record(p, "select ID_DOC, ID_CLI, NUMDOC from DOCMAST where ID_TIPODOC = 11")
    check(len(doc) == 1 and doc[0]["ID_CLI"] == str(CLIENTE) and int(doc[0]["NUMDOC"]) > 0,
          f"one numbered receipt of the card's customer: {doc}")
    numero = "003" + doc[0]["ID_DOC"][-4:].rjust(4, "0")
    check(movimenti[0]["Numero"] == numero, f"the movement numbered by the receipt: {movimenti[0]['Numero']} {numero}")
