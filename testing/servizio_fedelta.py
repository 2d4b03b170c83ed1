#!/usr/bin/python3
# The loyalty-card service for the tests: its REST calls (JSON over POST) and its
# SOAP 1.1 interface, over HTTPS on loopback with a certificate of an authority
# made at test time.
#
# argv: folder, certificate, key. The folder's "servizio.json" (read at every
# request, so a test may change it) holds the credentials, the cards and the
# customers:
#   {"credenziali": {"IdUtente": .., "Login": .., "Password": .., "IdServ": ..},
#    "namespace": "https://…/webservices/spservice",
#    "carte": {"456789012": {"saldor": "1200", "saldop": "5", "idcliente": "77"}},
#    "clienti": {"77": {"cognome": .., "nome": .., …}},
#    "lente": ["999999999"],      cards whose requests are never answered
#    "guaste": ["666666666"],     cards answered with a SOAP fault / HTTP 500
#    "rifiuti_movimento": ["AC"]} causals whose movements are refused
# Every request is appended to "richieste.jsonl": path, SOAPAction, content
# type and body. Prints the port on the first line of its output.
import http.server
import json
import os
import ssl
import sys
import threading
import xml.etree.ElementTree as ET

cartella, certificato, chiave = sys.argv[1], sys.argv[2], sys.argv[3]
blocco = threading.Lock()
SOAP = "http://schemas.xmlsoap.org/soap/envelope/"


def servizio():
    with open(os.path.join(cartella, "servizio.json"), encoding="utf-8") as f:
        return json.load(f)


def salva(s):
    with open(os.path.join(cartella, "servizio.json"), "w", encoding="utf-8") as f:
        json.dump(s, f)


def registra(voce):
    with blocco, open(os.path.join(cartella, "richieste.jsonl"), "a", encoding="utf-8") as f:
        f.write(json.dumps(voce) + "\n")


def credenziali_ok(s, m):
    return all(m.get(k, "") == v for k, v in s["credenziali"].items())


class Gestore(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def rispondi(self, stato, tipo, corpo):
        dati = corpo.encode("utf-8")
        self.send_response(stato)
        self.send_header("Content-Type", tipo)
        self.send_header("Content-Length", str(len(dati)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(dati)
        self.close_connection = True

    def attendi_per_sempre(self):
        # Never answered: the client's time-out ends the call; the test's end stops the server.
        threading.Event().wait()

    def do_POST(self):
        corpo = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode("utf-8")
        azione = self.headers.get("SOAPAction", "")
        registra({"path": self.path, "soapaction": azione,
                  "content_type": self.headers.get("Content-Type", ""), "body": corpo})
        with blocco:
            s = servizio()
        if self.path.startswith("/core/v1/"):
            self.rest(s, self.path[len("/core/v1/"):], json.loads(corpo))
        elif self.path == "/webservices/spservice.asmx":
            self.soap(s, azione.strip('"'), corpo)
        else:
            self.rispondi(404, "text/plain", "not found")

    # ------------------------------------------------------------------ REST
    def rest(self, s, operazione, m):
        carta = m.get("IdCard", "")
        if carta in s.get("lente", []):
            self.attendi_per_sempre()
        if carta in s.get("guaste", []):
            self.rispondi(500, "application/json", json.dumps({"stato": "99", "descrizione": "errore interno"}))
            return
        if not credenziali_ok(s, m):
            self.rispondi(200, "application/json", json.dumps({"stato": "2", "descrizione": "credenziali errate"}))
            return
        carte = s.get("carte", {})
        if operazione == "cardsaldorpget":
            c = carte.get(carta)
            r = {"stato": "1", "descrizione": "carta sconosciuta"} if c is None else \
                dict({"stato": "0", "descrizione": "OK"}, **{k: v for k, v in c.items() if k in ("saldor", "saldop")})
        elif operazione == "cardget":
            c = carte.get(carta)
            r = {"stato": "1", "descrizione": "carta sconosciuta"} if c is None else \
                {"stato": "0", "daticard": {"idcard": carta, "idcliente": c.get("idcliente", "")}}
        elif operazione == "clienteget":
            c = s.get("clienti", {}).get(m.get("IdCliente", ""))
            r = {"stato": "1", "descrizione": "cliente sconosciuto"} if c is None else \
                {"stato": "0", "daticliente": c}
        elif operazione == "movimentoaddsaldo":
            r = self.movimento(s, m)
        else:
            self.rispondi(404, "application/json", json.dumps({"stato": "404"}))
            return
        self.rispondi(200, "application/json", json.dumps(r))

    def movimento(self, s, m):
        causale = m.get("IdCausale", "")
        if causale in s.get("rifiuti_movimento", []):
            return {"stato": "5", "descrizione": "movimento rifiutato", "saldor": "123456"}
        with blocco:
            s = servizio()
            c = s.get("carte", {}).get(m.get("IdCard", ""))
            if c is None:
                return {"stato": "1", "descrizione": "carta sconosciuta"}
            saldo = int(c.get("saldor", "0"))
            if causale == "AC":
                saldo += int(m["Importo"])
            elif causale == "SR":
                if saldo < int(m["Importo"]):
                    return {"stato": "3", "descrizione": "punti insufficienti"}
                saldo -= int(m["Importo"])
            c["saldor"] = str(saldo)
            salva(s)
        return {"stato": "0", "descrizione": "OK", "saldor": str(saldo)}

    # ------------------------------------------------------------------ SOAP
    def fault(self, codice, testo):
        self.rispondi(500, "text/xml; charset=utf-8",
                      '<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="%s"><soap:Body>'
                      '<soap:Fault><faultcode>%s</faultcode><faultstring>%s</faultstring></soap:Fault>'
                      '</soap:Body></soap:Envelope>' % (SOAP, codice, testo))

    def soap(self, s, azione, corpo):
        ns = s["namespace"]
        try:
            busta = ET.fromstring(corpo)
            richiesta = list(busta.find("{%s}Body" % SOAP))[0]
        except Exception:
            self.fault("soap:Client", "richiesta non leggibile")
            return
        nome = richiesta.tag.split("}")[-1]
        if richiesta.tag != "{%s}%s" % (ns, nome) or azione != ns + "/" + nome:
            self.fault("soap:Client", "SOAPAction o namespace errati")
            return
        p = {c.tag.split("}")[-1]: (c.text or "") for c in richiesta}
        if list(p)[:4] != ["IdUtente", "Login", "Password", "IdServ"] or list(p)[-1] != "Controllo":
            self.fault("soap:Client", "parametri fuori ordine")
            return
        carta = p.get("IdCard", "")
        if carta in s.get("lente", []):
            self.attendi_per_sempre()
        if carta in s.get("guaste", []):
            self.fault("soap:Server", "Servizio non disponibile")
            return
        membri = ""
        if not credenziali_ok(s, p):
            membri = "<stato>2</stato><descrizione>credenziali errate</descrizione>"
        elif nome == "CardGet":
            c = s.get("carte", {}).get(carta)
            membri = "<stato>1</stato><descrizione>carta sconosciuta</descrizione>" if c is None else \
                "<stato>0</stato><descrizione>OK</descrizione><daticard><idcard>%s</idcard>" \
                "<idcliente>%s</idcliente></daticard>" % (carta, c.get("idcliente", ""))
        elif nome == "ClienteGet":
            c = s.get("clienti", {}).get(p.get("IdCliente", ""))
            if c is None:
                membri = "<stato>1</stato><descrizione>cliente sconosciuto</descrizione>"
            else:
                dati = "".join("<%s>%s</%s>" % (k, v.replace("&", "&amp;").replace("<", "&lt;"), k)
                               for k, v in c.items())
                membri = "<stato>0</stato><descrizione>OK</descrizione><daticliente>%s</daticliente>" % dati
        else:
            membri = "<stato>0</stato><descrizione>OK</descrizione>"
        self.rispondi(200, "text/xml; charset=utf-8",
                      '<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="%s"><soap:Body>'
                      '<%sResponse xmlns="%s"><%sResult>%s</%sResult></%sResponse></soap:Body></soap:Envelope>'
                      % (SOAP, nome, ns, nome, membri, nome, nome))

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Gestore)
server.daemon_threads = True
contesto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
contesto.load_cert_chain(certificato, chiave)
server.socket = contesto.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
