"""A supplier order from the Magazzino menu on the demo company: "Ordini fornitori"
opens its window on a new order (no order yet) with the default document name; the
seeded supplier typed by number, a line of 5 of the seeded item added by its code;
the grid's hidden "Lotto" column shown from its title row's menu, the line's batch
cell dropped down: "Nuovo lotto" at once (the item has no batch), a batch typed;
"Salva". The "Report" page: the firm's own supplier-order template chosen from its
list, over the template's "Ordine.zrp" the name prints with; "Email": the
mail window comes up with the order's PDF attached. Once the program has ended: the
order holds the number its document name's numbering gave, the item's quantity on
order is 5, the numbering moved on by one, the line holds the new batch of the item
and the document name prints with the firm's template chosen.

The set-up gives the demo company a supplier, an item and a supplier-order template of
its own (a copy of the shipped one), and moves the series of the template's supplier
order name (the company's default) to 7, the firm's orders so far."""
import os
import shutil

from vendite import record, scegli_dal_campo
import zelsys
from zelsys import check

CHIAVE = 990001
# The template's default supplier order name ("Ordine fornitore") and its series.
ORDINE_FORNITORE, SERIE_ORDINI = 40, 7
ORDINI = "Ordini Fornitori"
zelsys.FORMS.update({ORDINI: ("app/stock/windows/U_FOrdiniFornitori.zfm", (0, 0))})
MENU_MAGAZZINO, ORDINI_FORNITORI = 3, 4
NUOVO_LOTTO = "Nuovo lotto"
NUOVO_LOTTO_LARGO = 420
MAIL = "Zelvora E-mail"
zelsys.FORMS.update({MAIL: ("app/reports/windows/U_IndyMail.zfm", (0, 0))})
zelsys.FORMS.update({NUOVO_LOTTO: ("app/records/windows/U_NewLotto.zfm", (0, 0))})
LOTTO = "LSYS1"
# The firm's own template beside the shipped "Ordine.zrp"; by name it is the list's first.
REPORT_DITTA = "Ordine ditta.zrp"
# The lines grid: its title row, then 18-pixel rows; its shown columns are 1190 wide with
# "Lotto" (the last 80 but the hidden "N° serie"), its rows 34 narrower than the grid, so
# scrolled to its right end (a click on the scroll bar's trough) the batch column starts
# 1110 - (1190 - (width - 34)) from the grid's left.
GX, GY, GW, GH = zelsys.form_controls(ORDINI)["Griglia"]
TITOLI = (GX + 45, GY + 10)
TROGOLO = (GX + GW - 170, GY + GH - 8)
CELLA_LOTTO = (GX + 1110 - (1190 - (GW - 34)) + 40, GY + 20 + 9)


def prepare(p):
    p.sql(f"""
INSERT INTO FORN (ID_FOR, RAG) VALUES ({CHIAVE}, 'Fornitore degli ordini');
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, ACQ, D) VALUES ({CHIAVE}, {CHIAVE}, 'Vite ordinata', 'VO1', 1, -1, 2, 0);
UPDATE NUMERAZIONE SET NUM = 7 WHERE ID_NUM = {SERIE_ORDINI};
COMMIT""")
    cartella = os.path.join(p.demo, "Az1", "Report", "08-Ordine Fornitore")
    shutil.copyfile(os.path.join(cartella, "Ordine.zrp"), os.path.join(cartella, REPORT_DITTA))


def cerca(p, win, campo, testo, nome):
    """A shared search dropped down from a field of the supplier order."""
    scegli_dal_campo(p, lambda: p.click_control(win, ORDINI, campo), testo, "ricerca-" + nome)


def colonne(p, win, *tasti):
    """The grid's column chooser (the title row's right button), an entry reached by keys."""
    prima = p.known_ids()
    p.x("xdotool", "mousemove", "--sync", str(win.x + TITOLI[0]), str(win.y + TITOLI[1]), "click", "3")
    menu = p.wait_window("zelvora", new_after=prima)
    p.key(*tasti, "Return")
    p.wait_gone(menu)


def lotto_nuovo(p, win):
    """The hidden "Lotto" column shown (the chooser's last entry but one), the grid
    scrolled to it; the line's batch cell opened and dropped down (F4): the item has no
    batch yet, so "Nuovo lotto" comes at once; a batch typed, OK."""
    colonne(p, win, "Up", "Up")
    p.click(win, *TROGOLO)
    p.shot("colonna-lotto")
    prima = p.known_ids()
    p.x("xdotool", "mousemove", "--sync", str(win.x + CELLA_LOTTO[0]), str(win.y + CELLA_LOTTO[1]),
        "click", "--repeat", "2", "--delay", "100", "1")
    p.key("F4")
    n = p.wait_window(NUOVO_LOTTO, new_after=prima)
    p.shot("nuovo-lotto")
    cornice = (0, 0) if n.w == NUOVO_LOTTO_LARGO - 16 else (zelsys.CLIENT_X, zelsys.CLIENT_Y)
    x, y = zelsys.control_center(NUOVO_LOTTO, "LOTTO")
    p.click(n, cornice[0] + x, cornice[1] + y)
    p.type(LOTTO)
    x, y = zelsys.control_center(NUOVO_LOTTO, "BtnOk")
    p.click(n, cornice[0] + x, cornice[1] + y)
    p.wait_gone(n)
    p.shot("lotto-scelto")


def report_e_mail(p, win):
    """The "Report" page, its list dropped down on the name's "Ordine.zrp" and the firm's
    template, its first entry, reached with Up and taken with Return; "Email" brings up the
    mail window, closed unsent."""
    p.click_control(win, ORDINI, "BtnPagReport")
    p.shot("pagina-report")
    prima = p.known_ids()
    p.click_control(win, ORDINI, "cxReport")
    tendina = p.wait_window("zelvora", new_after=prima)
    p.shot("report-tendina")
    p.key("Up", "Return")
    p.wait_gone(tendina)
    p.shot("report-scelto")
    prima = p.known_ids()
    p.click_control(win, ORDINI, "BtnEmail")
    m = p.wait_window(MAIL, new_after=prima)
    p.shot("email-ordine")
    zelsys.close_window(p, m)


def run(p):
    main = p.start_to_main_window()
    prima = p.known_ids()
    p.choose(main, MENU_MAGAZZINO, ORDINI_FORNITORI)
    w = p.wait_window(ORDINI, new_after=prima)
    p.shot("ordini-fornitori")
    # Lower case searches the names.
    cerca(p, w, "ID_FOR", "fornitore degli", "fornitore")
    cerca(p, w, "Articolo", "vite ordinata", "articolo")
    p.fill_control(w, ORDINI, "Quantita", "5")
    p.click_control(w, ORDINI, "BtnAggiungi")
    p.shot("riga-aggiunta")
    lotto_nuovo(p, w)
    p.click_control(w, ORDINI, "BtnSalva")
    p.shot("ordine-salvato")
    report_e_mail(p, w)
    zelsys.close_window(p, w)
    p.end_program(main)

    ordine = record(p, f"select O.NUMORD, O.ID_FOR, O.ID_NOMEDOC, cast(R.QUAN as integer) Q from ORDF O "
                       f"join ORDFDET R on R.ID_ORD = O.ID_ORD where R.ID_AAA = {CHIAVE}")
    check(ordine == [{"NUMORD": "7", "ID_FOR": str(CHIAVE), "ID_NOMEDOC": str(ORDINE_FORNITORE), "Q": "5"}],
          f"the order with its number and its line of 5: {ordine}")
    resto = record(p, f"select cast(A.ORD_FOR as integer) ORD_FOR, (select NUM from NUMERAZIONE where ID_NUM = {SERIE_ORDINI}) NUM "
                      f"from AAA A where A.ID_AAA = {CHIAVE}")
    check(resto == [{"ORD_FOR": "5", "NUM": "8"}], f"quantity on order 5, numbering moved on by one: {resto}")
    lotto = record(p, f"select L.LOTTO, L.ID_AAA from ORDFDET R join LOTTO L on L.ID_LOTTO = R.ID_LOTTO "
                      f"where R.ID_AAA = {CHIAVE}")
    check(lotto == [{"LOTTO": LOTTO, "ID_AAA": str(CHIAVE)}], f"the line's new batch of the item: {lotto}")
    report = record(p, f"select REPORT from NOMEDOC where ID_NOMEDOC = {ORDINE_FORNITORE}")
    check(report == [{"REPORT": REPORT_DITTA}], f"the document name prints with the template chosen: {report}")
