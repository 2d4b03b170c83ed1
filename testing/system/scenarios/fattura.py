"""An invoice typed in the sales document editor (Vendite -> Documenti accompagnatori)
on the demo company: "Nuovo", the document name and the customer picked by name, three
pieces of an item chosen in its search (its description and price come with it), a
free row with its VAT code picked by name, the payment term picked on the additional
data page, saved as number 1. Once the program has ended, the invoice's rows, totals
and due date are read from the company database.

The demo company has no document names, sales causal, customer or item of its own
yet: the set-up writes those it lacks (by name, keys from the company's own
generators) before the program starts."""
import datetime
import os

import zelsys
from zelsys import check, expect

CLIENTE = "Bianchi Arredamenti Srl"
ARTICOLO = "Vite inox"
PAGAMENTO = "Bonifico 30 gg"

# Where the editor's controls are, in its form's coordinates.
NUOVO = (8 + 40, 8 + 12)
SALVA = (92 + 40, 8 + 12)
NOME_DOCUMENTO = (78 + 80, 44 + 10)
CLIENTE_CAMPO = (78 + 25, 72 + 10)
PAGINA_AGGIUNTIVI = (222 + 55, 130 + 12)
STATO = (550, 46, 200, 16)  # "Nuovo documento" while the invoice is not saved
PAGINA = (8 + 4, 158 + 24)  # the pages' origin, inside the page control


def in_pagina(x, y):
    return PAGINA[0] + x, PAGINA[1] + y


ARTICOLO_CAMPO = in_pagina(56 + 25, 4 + 10)
DESCRIZIONE = in_pagina(180 + 100, 4 + 10)
QUANTITA = in_pagina(436 + 30, 4 + 10)
PREZZO = in_pagina(544 + 40, 4 + 10)
IVA_RIGA = in_pagina(750 + 50, 4 + 10)
AGGIUNGI = in_pagina(876 + 40, 2 + 12)
PAGAMENTO_CAMPO = in_pagina(100 + 100, 60 + 10)


def prepare(p):
    # A fiscal year that began this month: today is inside it and far from its end (near
    # the end the program reminds the user to create the next one).
    oggi = datetime.date.today()
    inizio = oggi.replace(day=1)
    fine = inizio.replace(year=inizio.year + 1) - datetime.timedelta(days=1)
    script = f"""
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (8, '{inizio:%d/%m/%Y}') MATCHING (ID);
UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (82, '{fine:%d/%m/%Y}') MATCHING (ID);
INSERT INTO IVA (IV_A, ALIVA, IVAINDETR, TIVA, ID_PRORATA, D, ARTICOLI)
  SELECT 'Iva 22%', 22, 0, 0, 0, 0, 1 FROM RDB$DATABASE
  WHERE NOT EXISTS (SELECT 1 FROM IVA WHERE ALIVA = 22 AND COALESCE(ARTICOLI, 0) = 1 AND COALESCE(D, 0) = 0);
INSERT INTO REGISTRI_IVA (REGISTRO, TIPO, NPROT)
  SELECT 'Vendite', 2, 1 FROM RDB$DATABASE WHERE NOT EXISTS (SELECT 1 FROM REGISTRI_IVA WHERE TIPO = 2);
INSERT INTO CAUS (DESCON, SOGG, REIVA)
  SELECT 'Fattura di vendita', 0, (SELECT FIRST 1 ID_REG FROM REGISTRI_IVA WHERE TIPO = 2 ORDER BY ID_REG)
  FROM RDB$DATABASE WHERE NOT EXISTS (SELECT 1 FROM NOMEDOC WHERE ID_TIPODOC = 3);
INSERT INTO CAUSCOL (ID_CAUS, CCO, DA) SELECT C.ID_CAUS, '', 'D' FROM CAUS C WHERE C.DESCON = 'Fattura di vendita'
  AND NOT EXISTS (SELECT 1 FROM CAUSCOL K WHERE K.ID_CAUS = C.ID_CAUS AND K.CCO = '');
INSERT INTO CAUSCOL (ID_CAUS, CCO, DA) SELECT C.ID_CAUS, '580100', 'A' FROM CAUS C WHERE C.DESCON = 'Fattura di vendita'
  AND NOT EXISTS (SELECT 1 FROM CAUSCOL K WHERE K.ID_CAUS = C.ID_CAUS AND K.CCO = '580100');
INSERT INTO CAUSCOL (ID_CAUS, CCO, DA) SELECT C.ID_CAUS, '260100', 'A' FROM CAUS C WHERE C.DESCON = 'Fattura di vendita'
  AND NOT EXISTS (SELECT 1 FROM CAUSCOL K WHERE K.ID_CAUS = C.ID_CAUS AND K.CCO = '260100');
INSERT INTO NUMERAZIONE (NUM, NOME, CAR)
  SELECT 1, 'Fatture', '' FROM RDB$DATABASE WHERE NOT EXISTS (SELECT 1 FROM NOMEDOC WHERE ID_TIPODOC = 3);
INSERT INTO NOMEDOC (NOMEDOC, ID_TIPODOC, ID_NUM, IVA, COD_TD, ID_CAUS)
  SELECT 'Fattura', 3, (SELECT FIRST 1 ID_NUM FROM NUMERAZIONE WHERE NOME = 'Fatture'), 0, 'TD01',
         (SELECT FIRST 1 ID_CAUS FROM CAUS WHERE DESCON = 'Fattura di vendita')
  FROM RDB$DATABASE WHERE NOT EXISTS (SELECT 1 FROM NOMEDOC WHERE ID_TIPODOC = 3);
INSERT INTO PAGAMEN (PAGAME, RATE, PAGIVA, INIZ_GG, COD_MP, D)
  SELECT '{PAGAMENTO}', 1, 0, 30, 'MP05', 0 FROM RDB$DATABASE
  WHERE NOT EXISTS (SELECT 1 FROM PAGAMEN WHERE PAGAME = '{PAGAMENTO}');
INSERT INTO NOME_LISTINI (LISTINO) SELECT 'Listino base' FROM RDB$DATABASE WHERE NOT EXISTS (SELECT 1 FROM NOME_LISTINI);
INSERT INTO CCC (RAG, CCON, PIVA, CFIS, INDI, CAP, LOCALITA, PROV, ID_LISTINO)
  SELECT '{CLIENTE}', '3000000901', '01234567897', '01234567897', 'Via Roma 1', '20100', 'Milano', 'MI',
         (SELECT MIN(ID_LISTINO) FROM NOME_LISTINI) FROM RDB$DATABASE;
INSERT INTO AAA (CODA, DES, ID_IVA, D)
  SELECT 'VT01', '{ARTICOLO}', (SELECT FIRST 1 ID_IVA FROM IVA WHERE ALIVA = 22 AND COALESCE(ARTICOLI, 0) = 1
                                AND COALESCE(D, 0) = 0 ORDER BY ID_IVA), 0 FROM RDB$DATABASE;
INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO)
  SELECT (SELECT MIN(ID_LISTINO) FROM NOME_LISTINI), ID_AAA, 2.5 FROM AAA WHERE DES = '{ARTICOLO}';
COMMIT"""
    p.sql(script)
    # The names the lists show, as the company has them.
    p.nome_documento = valore(p, "select first 1 NOMEDOC from NOMEDOC where ID_TIPODOC = 3 order by ID_NOMEDOC")
    p.nome_iva = valore(p, "select first 1 IV_A from IVA where ALIVA = 22 and coalesce(ARTICOLI, 0) = 1 "
                           "and coalesce(D, 0) = 0 order by ID_IVA")


def valore(p, sql):
    """The first value of the first row (isql's table output: the line after the dashes)."""
    righe = [r.strip() for r in p.sql(sql).splitlines() if r.strip()]
    i = next(k for k, r in enumerate(righe) if set(r) <= {"=", " "})
    return righe[i + 1]


# The first result row of a search's drop-down, from its top (below the field choice,
# the text and the column titles).
RIGA_RICERCA = 76
# The editor's client area, as its form gives it.
CLIENT_W = 1000 - 16


def origine(win):
    """Where the editor's form starts in its window: inside the program's frame when the
    window has one, else at the window's own origin (a window shown without it)."""
    return (0, 0) if win.w == CLIENT_W else (zelsys.CLIENT_X, zelsys.CLIENT_Y)


def clic(p, win, punto):
    o = origine(win)
    p.click(win, o[0] + punto[0], o[1] + punto[1])


def scegli_nella_lista(p, win, campo, testo):
    """A name typed in one of the editor's lists, then Tab: the list picks it."""
    clic(p, win, campo)
    p.key("ctrl+a")
    p.type(testo)
    p.key("Tab")


def scritto(p, win, x, y, w, h):
    """Whether a region of a window (its own coordinates) holds anything but its background."""
    png = os.path.join(p.tmp, "regione-ricerca.png")
    p.x("import", "-window", win.id, "-crop", f"{w}x{h}+{x}+{y}", "+repage", png)
    return float(p.x("convert", png, "-format", "%[fx:standard_deviation]", "info:").strip() or 0) > 0


def salva(p, win):
    """"Salva", each warning the save brings answered, until the head no longer says
    "Nuovo documento"."""
    prima = zelsys.box_ids(p)
    clic(p, win, SALVA)
    risposte = []
    o = origine(win)

    def salvata():
        for b in p.windows():
            if b.title == "Attenzione !" and b.id not in prima and b.id not in risposte:
                p.shot(f"salvataggio-avviso-{len(risposte) + 1}")
                risposte.append(b.id)
                p.answer_box(b)
                return False
        return not scritto(p, win, o[0] + STATO[0], o[1] + STATO[1], STATO[2], STATO[3])
    p.wait_for("the invoice saved", salvata)
    p.shot("salvata")


def scegli_nella_ricerca(p, win, campo, testo, nome):
    """A shared search dropped down from its field (F4): the text typed, the first result
    waited for on screen, then Down and Enter take it."""
    prima = p.known_ids()
    clic(p, win, campo)
    p.key("F4")
    tendina = p.wait_window("zelvora", new_after=prima)
    p.type(testo)
    # The search runs a moment after the last key: its first row shows under the titles.
    p.wait_for(f"the results for {testo}", lambda: scritto(p, tendina, 8, RIGA_RICERCA, 150, 10))
    p.shot("ricerca-" + nome)
    p.key("Down", "Return")
    p.wait_gone(tendina)


def run(p):
    main = p.start_to_main_window(warnings_after_main=0)

    def apri():
        p.choose(main, zelsys.MENU_TITLES.index("Vendite"), 0)
    w = expect(p, apri, "documenti-accompagnatori", boxes=0, window="Documenti accompagnatori")
    clic(p, w, NUOVO)
    scegli_nella_lista(p, w, NOME_DOCUMENTO, p.nome_documento)
    scegli_nella_ricerca(p, w, CLIENTE_CAMPO, "Bianchi", "cliente")
    # Lower case searches the description (upper case the code).
    scegli_nella_ricerca(p, w, ARTICOLO_CAMPO, "vite", "articolo")
    p.shot("articolo-proposto")
    clic(p, w, QUANTITA)
    p.key("ctrl+a")
    p.type("3")
    clic(p, w, AGGIUNGI)
    p.shot("riga-articolo")
    clic(p, w, DESCRIZIONE)
    p.type("Trasporto")
    clic(p, w, QUANTITA)
    p.key("ctrl+a")
    p.type("1")
    clic(p, w, PREZZO)
    p.key("ctrl+a")
    p.type("10,00")
    scegli_nella_lista(p, w, IVA_RIGA, p.nome_iva)
    clic(p, w, AGGIUNGI)
    p.shot("riga-libera")
    clic(p, w, PAGINA_AGGIUNTIVI)
    scegli_nella_lista(p, w, PAGAMENTO_CAMPO, PAGAMENTO)
    p.shot("pagamento")
    salva(p, w)
    p.end_program(main)

    fatture = righe(p, "select D.NUMDOC, D.TOTIMPONIBILE, D.TOTIVA, D.TOTALEFATTURA, P.PAGAME, C.RAG "
                       "from DOCMAST D join PAGAMEN P on P.ID_PAG = D.ID_PAG join CCC C on C.ID_CLI = D.ID_CLI")
    check(len(fatture) == 1, f"one invoice saved: {fatture}")
    f = fatture[0]
    check(f["NUMDOC"] == "1", f"saved as number 1: {f}")
    check(f["RAG"] == CLIENTE and f["PAGAME"] == PAGAMENTO, f"its customer and payment term: {f}")
    # 3 x 2.50 + 10.00 at 22 %.
    check((f["TOTIMPONIBILE"], f["TOTIVA"], f["TOTALEFATTURA"]) == ("17.50", "3.85", "21.35"), f"its totals: {f}")
    dettaglio = righe(p, "select coalesce(A.DES, R.MEMO) DESCRIZIONE, R.QUANTITA, R.IMPONIBILE, I.ALIVA from DOCDET R "
                         "left join AAA A on A.ID_AAA = R.ID_AAA left join IVA I on I.ID_IVA = R.ID_IVA order by R.ORD")
    check([(r["DESCRIZIONE"], r["QUANTITA"], r["IMPONIBILE"], r["ALIVA"]) for r in dettaglio] ==
          [(ARTICOLO, "3.0000", "7.50", "22.000"), ("Trasporto", "1.0000", "10.00", "22.000")],
          f"its rows: {dettaglio}")
    scadenze = righe(p, "select S.IMPOR from SCADFA S join PN on PN.ID_PN = S.ID_PN")
    check([r["IMPOR"] for r in scadenze] == ["21.35"], f"the payment term's one due date: {scadenze}")


def righe(p, sql):
    """The rows of a query, each a dict of its columns (isql's list output)."""
    out, riga = [], {}
    for linea in p.sql("set list on;\n" + sql).splitlines():
        if not linea.strip():
            if riga:
                out.append(riga)
            riga = {}
            continue
        nome, _, valore = linea.partition(" ")
        riga[nome] = valore.strip()
    if riga:
        out.append(riga)
    return out
