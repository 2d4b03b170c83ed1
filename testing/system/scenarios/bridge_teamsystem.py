"""The TeamSystem export of a period (Contabilità -> Prima nota, its drawer "Preferenze
Prima Nota", the page "Bridge", "Team System esporta"): with the mappings of the
journal's causals and accounts in place, "Dal" and "Al" typed and "Esporta" clicked,
the program says where it saved the file. Then "TRAF2000" is in the period's folder
under the bridge's folder, one record of 6999 characters and CR LF for the entry of
the period, and, once the program has ended, the entry is marked as exported."""
import os

import bridge
import zelsys
from zelsys import check, expect

DESCRIZIONE = "Giroconto da esportare"
# The entry: cash paid into the bank, on the template's giro causal and accounts.
GIROCONTO, BANCA, CASSA = 21, "420001", "421000"
LARGO_EXPORT = 760
# From the form file: the export window's fields.
DAL = (334 + 45, 24 + 10)
AL = (432 + 45, 24 + 10)
ESPORTA = (540 + 45, 22 + 12)


def riempi(p, win, punto, larghezza, testo):
    zelsys.click_form(p, win, punto, larghezza)
    p.key("ctrl+a", "BackSpace")
    p.type(testo)


def prepare(p):
    p.cartella = os.path.join(p.demo, "export")
    os.makedirs(p.cartella, exist_ok=True)
    p.sql(f"""
INSERT INTO PN (NREG, DATREG, ID_CAUS, TSOGG, NSOGG, CAUSALE, RIVA)
  SELECT COALESCE(MAX(NREG), 0) + 1, '2024-02-15', {GIROCONTO}, 2, 0, '{DESCRIZIONE}', 0 FROM PN;
INSERT INTO PNCONT (ID_PN, CCO, DARAV, CIFRA) SELECT ID_PN, '{BANCA}', 'D', 250 FROM PN WHERE CAUSALE = '{DESCRIZIONE}';
INSERT INTO PNCONT (ID_PN, CCO, DARAV, CIFRA) SELECT ID_PN, '{CASSA}', 'A', 250 FROM PN WHERE CAUSALE = '{DESCRIZIONE}';
UPDATE BRIDGE SET DIR_SALVATAGGIO = '{p.cartella}', DITTA = 7, MODALITA = 0 WHERE ID_BRIDGE = 2;
INSERT INTO BRIDGE_CAUSALI (ID_BRIDGE, ID_CAUS, CAUSALE_EXPORT_DARE)
  SELECT DISTINCT 2, ID_CAUS, '030' FROM PN WHERE ID_CAUS > 0;
INSERT INTO BRIDGE_IVA (ID_BRIDGE, ID_IVA, IVA_EXPORT) SELECT DISTINCT 2, ID_IVA, '22' FROM REIV WHERE ID_IVA IS NOT NULL;
INSERT INTO BRIDGE_SOTTOCONTI (ID_BRIDGE, CCO, CCO_EXPORT_DARE)
  SELECT DISTINCT 2, CCO, '1' || LEFT(CCO, 4) FROM PNCONT WHERE CHAR_LENGTH(CCO) = 6;
INSERT INTO BRIDGE_SOTTOCONTI (ID_BRIDGE, CCO, CCO_EXPORT_DARE)
  SELECT DISTINCT 2, P.CCO, '1' FROM PDC_IT P WHERE CHAR_LENGTH(P.CCO) = 6
    AND EXISTS (SELECT 1 FROM PNCONT L WHERE CHAR_LENGTH(L.CCO) = 10 AND LEFT(L.CCO, 4) = LEFT(P.CCO, 4))
    AND NOT EXISTS (SELECT 1 FROM BRIDGE_SOTTOCONTI S WHERE S.ID_BRIDGE = 2 AND S.CCO = P.CCO);
COMMIT""")


def run(p):
    main = p.start_to_main_window(warnings_after_main=0)
    w, pref, esporta = bridge.apri(p, main, bridge.TEAMSYSTEM_ESPORTA, "esporta-teamsystem", "Esporta per TeamSystem")
    riempi(p, esporta, DAL, LARGO_EXPORT, "01/01/2024")
    riempi(p, esporta, AL, LARGO_EXPORT, "31/03/2024")
    p.key("Tab")
    p.shot("periodo")
    prima = p.known_ids()
    zelsys.click_form(p, esporta, ESPORTA, LARGO_EXPORT)
    # "Files salvati in:" and the folder, in the program's plain message box.
    avviso = p.wait_window("Zelvora", new_after=prima, where=lambda x: x.w < 640)
    p.shot("files-salvati")
    p.key("Return")
    p.wait_gone(avviso)
    file = os.path.join(p.cartella, "2024-01-01 - 2024-03-31", "TRAF2000")
    check(os.path.exists(file), f"TRAF2000 in the period's folder: {file}")
    with open(file, "rb") as f:
        testo = f.read()
    check(len(testo) == 7001 and testo.endswith(b"\r\n"), f"one record of 6999 characters and CR LF: {len(testo)}")
    check(testo[:5] == b"00007" and testo[267:270] == b"030", f"the company code and the causal: {testo[:5]} {testo[267:270]}")
    # The bank's line: its exported account "1" and the first four of its own, DARE, 250,00.
    conto = f"1{BANCA[:4]}".encode()
    check(testo[972:992] == b"00" + conto + b"D000000025000", f"the first account line: {testo[972:992]}")
    zelsys.close_window(p, esporta)
    zelsys.close_window(p, pref)
    p.end_program(main)
    marcate = [r.strip() for r in p.sql(f"select EXP from PN where CAUSALE = '{DESCRIZIONE}'").splitlines()
               if r.strip().isdigit()]
    check(marcate == ["1"], f"the exported entry is marked: {marcate}")
