"""The turn of a fiscal year on the demo company whose year ended last December, from
the Contabilità menu: "Chiusura" ("Sì", then "OK") writes the seven closing entries;
"Crea il nuovo anno" (its guide, then "OK", the few-entries question answered "Sì")
moves the closed year into Anno1 and empties Dati for the new year; "Apertura"
("Sì", "OK") writes the five opening entries from Anno1's closings. Then the
databases: Anno1 holds the closed year with its sale and the seven closings, Dati
the new year's start and the five openings, the customer's opening of 1000,00.

The set-up gives the demo company the calendar year before this one and a sale of
1000,00 to a customer."""
import datetime
import os
import subprocess

import zelsys
from zelsys import check, expect

CHIUSURA, APERTURA, CREA = "Chiusura", "Apertura", "Crea il nuovo anno"
zelsys.FORMS[CHIUSURA] = ("app/vat/windows/S_Chiusura.zfm", (0, 0))
zelsys.FORMS[APERTURA] = ("app/vat/windows/S_Apertura.zfm", (0, 0))
zelsys.FORMS[CREA] = ("app/vat/windows/U_CreaNuovoAnno.zfm", (0, 0))
ANNO = datetime.date.today().year - 1


def prepare(p):
    p.sql(f"""
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (8, '01/01/{ANNO}') MATCHING (ID);
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (82, '31/12/{ANNO}') MATCHING (ID);
INSERT INTO PN (ID_PN, NREG, ID_CAUS, DATREG, CAUSALE, TOTOP) VALUES (9801, 9801, 1, '{ANNO}-06-01', 'Vendita', 1000);
INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9801, 9801, '3000000001', 'D', 1000);
INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9802, 9801, '801000', 'A', 1000);
COMMIT""")


def anno1(p, statement):
    db = os.path.join(p.demo, "Az1", "Anno1", "Zelvora.fdb")
    r = subprocess.run(["isql-fb", "-user", "SYSDBA", "-q", db], input=statement + ";\n", capture_output=True,
                       text=True, timeout=zelsys.LIMIT)
    check(r.returncode == 0 and "Statement failed" not in r.stderr, f"isql-fb on Anno1: {r.stderr.strip()}")
    return r.stdout


def valori(out):
    """The values of isql's output, without its column titles and rules."""
    return [t for t in out.split() if not set(t) <= {"="} and t not in ("COUNT", "VARIE", "CIFRA")]


def due_passi(p, w, form, label, avviso=False):
    """"Sì" shows the entries about to be written, "OK" writes them and the window goes.
    With `avviso`, the company is first read as it writes, which warns that the year is over."""
    p.click_control(w, form, "BtnOk")
    p.shot(f"{label}-elenco")
    prima = zelsys.box_ids(p)
    p.click_control(w, form, "BtnOk")
    if avviso:
        box = p.wait_window("Attenzione !", new_after=prima)
        p.shot(f"{label}-esercizio-terminato")
        p.answer_box(box)
    p.wait_gone(w)


def giro_anno(p, main, avviso=False):
    """"Chiusura", "Crea il nuovo anno" and "Apertura" from the Contabilità menu, each
    answered as a bookkeeper does (`avviso`: the closing is the program's first reading of
    the company since its start, which warns that the year is over)."""
    conta = zelsys.MENU_TITLES.index("Contabilità")
    w = expect(p, lambda: p.choose(main, conta, 7), "chiusura", boxes=0, window=CHIUSURA)
    due_passi(p, w, CHIUSURA, "chiusura", avviso)

    w = expect(p, lambda: p.choose(main, conta, 10), "crea", boxes=0,
               address="https://www.zelvora.it/guida-nuovo-anno", window=CREA)
    seen = zelsys.box_ids(p)
    p.click_control(w, CREA, "Ok")
    box = p.wait_window("Attenzione !", new_after=seen)
    p.shot("poche-scritture")
    p.answer_box(box, "OK")  # "Sì"
    seen.add(box.id)
    # Then what the run says, last "Nuovo anno creato correttamente"; the window closes.
    # The shift backs up and restores every year's database (twenty on the template), one
    # by one: longer than any other step.
    while True:
        box = p.wait_for("the creation's boxes or its end", lambda: next(
            (x for x in p.windows() if x.title == "Attenzione !" and x.id not in seen), None) or (
            None if any(x.id == w.id for x in p.windows()) else "chiusa"), limit=zelsys.LIMIT * 5)
        if box == "chiusa":
            break
        seen.add(box.id)
        p.shot(f"crea-{len(seen)}")
        p.answer_box(box)
    # The shipped company's twenty year databases each moved the bar and named themselves.
    with open(os.path.join(p.demo, "LogCreazioneAnno.txt"), encoding="utf-8") as f:
        passi = [r.strip() for r in f if r.startswith(("Copia di sicurezza di ", "Sposto ")) and "/39)" in r]
    check([r.rsplit(" (", 1)[1] for r in passi] == [f"{i}/39)" for i in range(1, 40)]
          and passi[0] == "Copia di sicurezza di Dati (1/39)" and passi[-1] == "Sposto Anno18 in Anno19 (39/39)",
          f"the shift's steps: {passi}")

    w = expect(p, lambda: p.choose(main, conta, 8), "apertura", boxes=0, window=APERTURA)
    due_passi(p, w, APERTURA, "apertura")


def run(p):
    # The year is over: the program says so once the main window is up.
    main = p.start_to_main_window(warnings_after_main=1)
    giro_anno(p, main)
    p.end_program(main)

    vecchio = anno1(p, "select count(*) from PN where ID_CAUS = 5; select count(*) from PN where ID_PN = 9801;"
                       " select VARIE from APP where ID = 8")
    check(valori(vecchio) == ["7", "1", f"01/01/{ANNO}"], f"Anno1: {vecchio}")
    nuovo = p.sql("select count(*) from PN where ID_CAUS = 5; select count(*) from PN where ID_PN = 9801;"
                  " select VARIE from APP where ID = 8;"
                  " select CIFRA from PNCONT where CCO = '3000000001' and DARAV = 'D'")
    check(valori(nuovo) == ["5", "0", f"01/01/{ANNO + 1}", "1000.00"], f"Dati: {nuovo}")
