"""A transport sheet typed in the sales document editor of a company that keeps them
(the setting "Attiva scheda trasporto" on): "Nuovo", the document name and the customer
picked by name, a free row, then on the "Scheda trasporto" page the carrier's data that
came with the customer's carrier, the loading place typed and the compiler picked among
the users; saved. Once the program has ended, the document's one sheet is read from the
company database.

The set-up is the 'fattura' scenario's, with the setting on, a carrier on the customer's
card and a user to compile the sheet."""
import importlib.util
import os

import vendite
from vendite import clic, in_pagina, record as righe, salva, scegli_nella_ricerca
import zelsys
from zelsys import check, expect

_spec = importlib.util.spec_from_file_location("fattura", os.path.join(os.path.dirname(__file__), "fattura.py"))
fattura = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(fattura)

VETTORE = "Rapido Trasporti"
COMPILATORE = "Anna Neri"
# With the sheet in use its button comes after "Dati spedizione".
PAGINA_SCHEDA = (222 + 55, 130 + 12)
# The goods' page control and its first page's origin.
MERCE = in_pagina(476 + 4, 8 + 24)
LUOGO_CARICO = (MERCE[0] + 150 + 60, MERCE[1] + 66 + 10)
COMPILATORE_CAMPO = (MERCE[0] + 150 + 60, MERCE[1] + 178 + 10)


def prepare(p):
    fattura.prepare(p)
    p.sql(f"""
UPDATE APP SET VARIE = '1' WHERE ID = 78;
INSERT INTO SPED (RAG, INDI, CAP, LOCALITA, PROV, PIVA, ALBO)
  SELECT '{VETTORE}', 'Via Po 3', '10100', 'Torino', 'TO', '09876543210', 'TO/123' FROM RDB$DATABASE
  WHERE NOT EXISTS (SELECT 1 FROM SPED WHERE RAG = '{VETTORE}');
UPDATE CCC SET ID_SPE = (SELECT FIRST 1 ID_SPE FROM SPED WHERE RAG = '{VETTORE}') WHERE RAG = '{fattura.CLIENTE}';
INSERT INTO UTENTI (ID_UT, UTENTE) SELECT COALESCE(MAX(ID_UT), 0) + 1, '{COMPILATORE}' FROM UTENTI
  HAVING NOT EXISTS (SELECT 1 FROM UTENTI WHERE UTENTE = '{COMPILATORE}');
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
    clic(p, w, PAGINA_SCHEDA)
    clic(p, w, LUOGO_CARICO)
    p.key("ctrl+a")
    p.type("Milano")
    p.key("Tab")
    clic(p, w, COMPILATORE_CAMPO)
    p.key("ctrl+a")
    p.type(COMPILATORE)
    p.key("Tab")
    p.shot("scheda-trasporto")
    salva(p, w)
    p.end_program(main)

    schede = righe(p, "select S.VET_RAG, S.VET_INDI, S.VET_ALBO, S.LUOGO_CARICO, S.COMPILATORE, S.DATA, D.DATDOC "
                      "from SCHEDA_TRASPORTO S join DOCMAST D on D.ID_DOC = S.ID_DOC")
    check(len(schede) == 1, f"one sheet saved with its document: {schede}")
    s = schede[0]
    check((s["VET_RAG"], s["VET_INDI"], s["VET_ALBO"]) == (VETTORE, "Via Po 3 10100 Torino TO", "TO/123"),
          f"the customer's carrier on it: {s}")
    check((s["LUOGO_CARICO"], s["COMPILATORE"]) == ("Milano", COMPILATORE), f"what was typed: {s}")
    check(s["DATA"] == s["DATDOC"], f"the document's date: {s}")
