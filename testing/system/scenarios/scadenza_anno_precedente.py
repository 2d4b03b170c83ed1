"""A due date carried from the year before, changed in that year's own database: the
demo company gets an Anno1 database holding an open due date of 100,00, and its copy
in the current year. Contabilità -> Scadenzario (its toolbar button), the copy chosen,
"Analizza": "Dettaglio scadenza" lists the copy and, below it, the row of the year
before; that row's "Elabora" opens "Scadenza" on it, "Modifica", 80,00, "Salva", "OK".
Once the program has ended: the due date is 80.00 in Anno1 and its copy 80.00 in Dati."""
import datetime
import os
import shutil
import subprocess

import zelsys
from zelsys import check

SCADENZARIO, DETTAGLIO, SCADENZA = "Scadenzario", "Dettaglio scadenza", "Scadenza"
zelsys.FORMS.update({
    SCADENZARIO: ("app/journal/windows/U_Scadenzario.zfm", (0, 0)),
    DETTAGLIO: ("app/journal/windows/U_ScadenzaDettaglio.zfm", (0, 0)),
    SCADENZA: ("app/journal/windows/U_Scadenza.zfm", (0, 0)),
})
CLIENTE = "Rossi Anno Prima Srl"
# The detail's upper grid: its origin in the form, the title row, 18 px rows, the row
# indicator, and its first column "Elabora" (60 px).
DETTAGLIO_GRIGLIA = (8, 8)
TITOLI, RIGA, INDICATORE = 17, 18, 12


def isql(db, statement):
    r = subprocess.run(["isql-fb", "-user", "SYSDBA", "-q", db], input=statement + ";\n", capture_output=True,
                       text=True, timeout=zelsys.LIMIT)
    check(r.returncode == 0 and "Statement failed" not in r.stderr, f"isql-fb on {db}: {r.stderr.strip()}")
    return r.stdout


def anno1(p):
    return os.path.join(p.demo, "Az1", "Anno1", "Zelvora.fdb")


def prepare(p):
    scad = datetime.date.today() + datetime.timedelta(days=30)
    # The year before: the company's own database as it was, with its open due date.
    os.makedirs(os.path.dirname(anno1(p)), exist_ok=True)
    shutil.copyfile(os.path.join(p.demo, "Az1", "Dati", "Zelvora.fdb"), anno1(p))
    isql(anno1(p), f"""
INSERT INTO CCC (ID_CLI, RAG, CCON) VALUES (9601, '{CLIENTE}', '3000009601');
INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, RIF)
  VALUES (9611, -1, 0, '{scad:%Y-%m-%d}', 0, 0, 100, 9601, 'AP1', 'anno prima');
COMMIT""")
    p.sql(f"""
INSERT INTO CCC (ID_CLI, RAG, CCON) VALUES (9601, '{CLIENTE}', '3000009601');
INSERT INTO CCC_OLD (ANNO, ID_CLI, RAG) VALUES (1, 9601, '{CLIENTE}');
INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, RIF, ID_SCADFA_OLD)
  VALUES (9621, -1, 1, '{scad:%Y-%m-%d}', 0, 0, 100, 9601, 'AP1', 'anno prima(new)', 9611);
COMMIT""")


def cella_elabora(riga):
    x = DETTAGLIO_GRIGLIA[0] + 1 + INDICATORE + 30
    y = DETTAGLIO_GRIGLIA[1] + 1 + TITOLI + RIGA * riga + RIGA // 2
    return x, y


def run(p):
    main = p.start_to_main_window()
    ledger = p.open_toolbar(main, "Scadenzario", "Scadenzario")
    p.shot("scadenzario-copia")
    # The copy is the only open due date: its row, then "Analizza".
    p.click(ledger, 8 + 60, 74 + 1 + TITOLI + RIGA // 2)
    prima = p.known_ids()
    p.click_control(ledger, SCADENZARIO, "btnAnalizza")
    dettaglio = p.wait_window(DETTAGLIO, new_after=prima)
    p.shot("dettaglio-due-anni")
    # The second row was read in the year before: its "Elabora".
    prima = p.known_ids()
    p.click(dettaglio, *cella_elabora(1))
    scadenza = p.wait_window(SCADENZA, new_after=prima)
    p.shot("scadenza-anno-prima")
    p.click_control(scadenza, SCADENZA, "btnModifica")
    p.fill_control(scadenza, SCADENZA, "IMPOR", "80,00")
    prima = p.known_ids()
    p.click_control(scadenza, SCADENZA, "cxSalva")
    domanda = p.wait_window("Attenzione !", new_after=prima)
    p.shot("salvare-anno-prima")
    p.answer_box(domanda, "OK")
    p.wait_gone(scadenza)
    p.shot("dettaglio-dopo")
    p.end_program(main)

    vecchia = [t for t in isql(anno1(p), "select IMPOR from SCADFA where ID_SCADFA = 9611").split()
               if t not in ("IMPOR",) and not set(t) <= {"="}]
    check(vecchia == ["80.00"], f"the year before's due date: {vecchia}")
    copia = [t for t in p.sql("select IMPOR from SCADFA where ID_SCADFA_OLD = 9611 and ANNO = 1").split()
             if t not in ("IMPOR",) and not set(t) <= {"="}]
    check(copia == ["80.00"], f"its copy in the current year: {copia}")
