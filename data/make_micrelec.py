#!/usr/bin/env python3
"""Writes the register panel's command catalogue ExtDb/Micrelec.db (SQLite) beside
this script, or into the folder given: the requests the panel knows, each with
its parameters and result fields in the order they travel, and the reply-code
texts. Reading requests are offered with the expert pass phrase; the writing
ones only with the full one. The daily closure is not listed: it has its own
button and asks first."""
import sqlite3
import sys
from pathlib import Path

N, T = "N", "T"  # a number ("." as decimal mark) or a text

PLU = [("PLU", N, "numero del PLU"), ("Codice", T, "codice di ricerca, al più 13 caratteri"),
       ("Descrizione", T, "al più 20 caratteri, senza \"/\""), ("Reparto", N, "numero del reparto"),
       ("Bonus", N, "punti"), ("Prezzo", N, "prezzo ivato"), ("Prezzo massimo", N, "prezzo massimo"),
       ("Impostazioni", T, "otto indicatori"), ("Indice", N, "indice del PLU")]
PLU_LETTO = [("Codice", T, "codice di ricerca"), ("Descrizione", T, ""), ("Reparto", N, ""),
             ("Bonus", N, ""), ("Impostazioni", T, "otto indicatori"), ("Indice", N, ""),
             ("Prezzo", N, ""), ("Prezzo massimo", N, ""), ("Giacenza", N, "giacenza attuale"),
             ("Quantità venduta", N, ""), ("Totale venduto", N, "")]
REPARTO_LETTO = [("Descrizione", T, ""), ("Gruppo iva", N, "1 - 5"), ("Impostazioni", T, "sette indicatori"),
                 ("Prezzo", N, ""), ("Prezzo massimo", N, ""), ("Quantità venduta", N, ""),
                 ("Valore venduto", N, ""), ("Quantità venduta progressiva", N, ""),
                 ("Valore venduto progressivo", N, ""), ("Categoria", N, "codice categoria"),
                 ("Prezzo secondario", N, "")]
ALIQUOTE = [(f"Iva{i}", N, f"aliquota {i}") for i in range(1, 6)]

# (command, description, offered with the expert pass phrase, parameters, results)
COMANDI = [
    ("v", "Informazioni registratore", 1, [],
     [("Firmware revision", T, ""), ("Protocol revision", T, ""), ("Key's total number", N, ""),
      ("Total PLU's number", N, ""), ("Total DPT's number", N, ""), ("Total payment's number", N, ""),
      ("Total clerk's number", N, ""), ("Total Discount/Markups number", N, ""), ("Total Header Lines", N, ""),
      ("Fixed Number", T, ""), ("Total category number", N, "")]),
    ("p", "Leggi PLU", 1, [("PLU", N, "numero del PLU")], PLU_LETTO),
    ("e", "Leggi aliquote iva", 1, [], ALIQUOTE),
    ("d", "Leggi reparto", 1, [("Reparto", N, "numero del reparto")], REPARTO_LETTO),
    ("P", "Scrivi PLU", 0, PLU, []),
    ("b", "Scrivi aliquote iva", 0, ALIQUOTE, []),
    ("D", "Scrivi reparto", 0,
     [("Reparto", N, "numero del reparto"), ("Descrizione", T, "al più 20 caratteri, senza \"/\""),
      ("Gruppo iva", N, "1 - 5")] + [(f"Riservato {i}", T, "lasciare vuoto") for i in range(1, 6)], []),
]

ERRORI = [(0, "Comando eseguito")]


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent / "ExtDb"
    out.mkdir(parents=True, exist_ok=True)
    db_path = out / "Micrelec.db"
    db_path.unlink(missing_ok=True)
    db = sqlite3.connect(db_path)
    db.executescript("""
        CREATE TABLE COMANDI (ID INTEGER PRIMARY KEY, COMANDO TEXT NOT NULL, DESCRIZIONE TEXT, NOTE TEXT,
                              C_DOMANDA INTEGER, C_RISPOSTA INTEGER, ATTIVO INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE C_DOMANDA (ID_C INTEGER NOT NULL REFERENCES COMANDI(ID), N INTEGER NOT NULL, CAMPO TEXT,
                                TIPO TEXT, DESCRIZIONE TEXT, RICHIESTO INTEGER, PRIMARY KEY (ID_C, N));
        CREATE TABLE C_RISPOSTA (ID_C INTEGER NOT NULL REFERENCES COMANDI(ID), N INTEGER NOT NULL, CAMPO TEXT,
                                 TIPO TEXT, DESCRIZIONE TEXT, RICHIESTO INTEGER, PRIMARY KEY (ID_C, N));
        CREATE TABLE ERRORI (N INTEGER PRIMARY KEY, ERRORE TEXT);
    """)
    for id_c, (cmd, des, attivo, dom, ris) in enumerate(COMANDI, start=1):
        db.execute("INSERT INTO COMANDI VALUES (?, ?, ?, '', ?, ?, ?)", (id_c, cmd, des, len(dom), len(ris), attivo))
        for tabella, campi in (("C_DOMANDA", dom), ("C_RISPOSTA", ris)):
            for n, (campo, tipo, nota) in enumerate(campi, start=1):
                db.execute(f"INSERT INTO {tabella} VALUES (?, ?, ?, ?, ?, 1)", (id_c, n, campo, tipo, nota))
    db.executemany("INSERT INTO ERRORI VALUES (?, ?)", ERRORI)
    db.commit()
    db.execute("VACUUM")
    db.close()


if __name__ == "__main__":
    main()
