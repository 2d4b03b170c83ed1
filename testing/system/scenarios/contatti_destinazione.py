"""The destination's contacts and the goods appearance in the sales document editor: a
customer with two telephones (the second marked preferred) and an e-mail is picked by
name, a free row typed; on "Dati spedizione" the preferred telephone and the e-mail are
already there, and the goods appearance takes a phrase double-clicked in the list its
button opens; saved. Once the program has ended, the document's head is read from the
company database.

The set-up is the 'fattura' scenario's, with the customer's contacts and one phrase."""
import importlib.util
import os

import vendite
from vendite import clic, in_pagina, record as righe, salva, scegli_nella_ricerca
import zelsys
from zelsys import check, expect

_spec = importlib.util.spec_from_file_location("fattura", os.path.join(os.path.dirname(__file__), "fattura.py"))
fattura = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(fattura)

TELEFONO, PREFERITO, EMAIL = "02 1111111", "02 2222222", "ordini@bianchi.it"
FRASE = "Scatole"
PAGINA_SPEDIZIONE = (110 + 55, 130 + 12)
# "Altri dati" on the shipping page: the goods appearance's button and its list's first phrase.
ALTRI_DATI = in_pagina(484, 4)
ASPETTO_LISTA = (ALTRI_DATI[0] + 354 + 12, ALTRI_DATI[1] + 243 + 11)
PRIMA_FRASE = (ALTRI_DATI[0] + 150 + 60, ALTRI_DATI[1] + 130 + 9)


def prepare(p):
    fattura.prepare(p)
    cliente = f"(SELECT FIRST 1 ID_CLI FROM CCC WHERE RAG = '{fattura.CLIENTE}')"
    p.sql(f"""
DELETE FROM TELEFONI WHERE CHI = 'C' AND ID_CHI = {cliente};
DELETE FROM EMAIL WHERE CHI = 'C' AND ID_CHI = {cliente};
INSERT INTO TELEFONI (ID_CHI, CHI, NUM, PRE) SELECT {cliente}, 'C', '{TELEFONO}', 0 FROM RDB$DATABASE;
INSERT INTO TELEFONI (ID_CHI, CHI, NUM, PRE) SELECT {cliente}, 'C', '{PREFERITO}', 1 FROM RDB$DATABASE;
INSERT INTO EMAIL (ID_CHI, CHI, EMAIL, PRE) SELECT {cliente}, 'C', '{EMAIL}', 0 FROM RDB$DATABASE;
DELETE FROM ASPETTOM;
INSERT INTO ASPETTOM (ASPETTO) VALUES ('{FRASE}');
COMMIT""")


def run(p):
    main = p.start_to_main_window(warnings_after_main=0)

    def apri():
        p.choose(main, zelsys.MENU_TITLES.index("Vendite"), 0)
    w = expect(p, apri, "documenti-accompagnatori", boxes=0, window="Documenti accompagnatori")
    clic(p, w, vendite.NUOVO)
    vendite.scegli_nome_documento(p, w, p.nome_documento)
    scegli_nella_ricerca(p, w, vendite.CLIENTE_CAMPO, "Bianchi", "cliente")
    vendite.riga_libera(p, w, "Trasporto", "1", "10,00", p.nome_iva)
    clic(p, w, PAGINA_SPEDIZIONE)
    clic(p, w, ASPETTO_LISTA)
    clic(p, w, PRIMA_FRASE)
    p.x("xdotool", "click", "--repeat", "2", "--delay", "60", "1")
    p.shot("contatti-destinazione")
    salva(p, w)
    p.end_program(main)

    teste = righe(p, "select TEL_DES, EMAIL_DES, ASPETTOEST from DOCMAST where ID_CLI = "
                     f"(select first 1 ID_CLI from CCC where RAG = '{fattura.CLIENTE}')")
    check(len(teste) == 1, f"one document saved: {teste}")
    t = teste[0]
    check((t["TEL_DES"], t["EMAIL_DES"]) == (PREFERITO, EMAIL), f"the customer's preferred contacts: {t}")
    check(t["ASPETTOEST"] == FRASE, f"the phrase double-clicked: {t}")
