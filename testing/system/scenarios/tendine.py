"""Drop-down lists picked as a new user picks them, with one mouse click on an entry: the
customer card's "Forma di pagamento" (a list with an edit part), the sales editor's document
name and the item card's VAT code (lists dropped down from an edit). Each list is opened from
its arrow, the entry clicked, and what it chose is what the card saves or the editor shows."""
import zelsys
import vendite
from zelsys import check

CLIENTE = "Tendine di Prova S.r.l."
ANNULLA = (176 + 40, 8 + 12)  # the sales editor's "Annulla"
ARTICOLO = "Articolo scelto dalle tendine"


def freccia(form, nome):
    """The drop-down arrow at the right end of a control, in its window's coordinates."""
    x, y, w, h = zelsys.form_controls(form)[nome]
    dx, dy = zelsys.FORMS[form][1]
    return dx + x + w - 8, dy + y + h // 2


def apri_tendina(p, win, clic):
    """The list a click drops down: a window of its own, titled "zelvora"."""
    prima = p.known_ids()
    clic()
    tendina = p.wait_window("zelvora", new_after=prima)
    p.shot("tendina")
    return tendina


def scegli(p, tendina, y):
    """One click on the entry at height `y` of the open list, which then closes."""
    p.click(tendina, 40, y)
    p.wait_gone(tendina)


def pagamento_del_cliente(p, main):
    w = p.open_toolbar(main, "Clienti", "Clienti")
    p.navigator(w, "Nuovo")
    p.fill_control(w, "Clienti", "RAG", CLIENTE)
    # The new customer proposes the first way of payment; the list's last entry is another.
    tendina = apri_tendina(p, w, lambda: p.click(w, *freccia("Clienti", "LkPagamento")))
    scegli(p, tendina, tendina.h - 8)
    p.shot("pagamento-scelto")
    p.navigator(w, "Salva")
    zelsys.close_window(p, w)


def nome_del_documento(p, main):
    w = vendite.apri_editor(p, main)
    vendite.clic(p, w, vendite.NUOVO)
    x, y, cw, ch = zelsys.form_controls("Documenti accompagnatori")["ID_NOMEDOC"]
    tendina = apri_tendina(p, w, lambda: vendite.clic(p, w, (x + cw - 8, y + ch // 2)))
    scegli(p, tendina, 10)  # the first name of the list
    o = (0, 0) if w.w == vendite.EDITOR_LARGO - 16 else (zelsys.CLIENT_X, zelsys.CLIENT_Y)
    nx, ny, nw, nh = vendite.NUMERO
    p.wait_for("the number the chosen name's series proposes",
               lambda: vendite.scritto(p, w, o[0] + nx + 4, o[1] + ny + 4, nw - 8, nh - 8))
    p.shot("nome-scelto")
    vendite.clic(p, w, ANNULLA)
    zelsys.close_window(p, w)


def iva_dell_articolo(p, main):
    w = p.open_toolbar(main, "Articoli", "Articoli")
    p.click_control(w, "Articoli", "BtnNuovo")
    p.fill_control(w, "Articoli", "DES", ARTICOLO)
    tendina = apri_tendina(p, w, lambda: p.click(w, *freccia("Articoli", "ID_IVA")))
    scegli(p, tendina, 10)  # the first VAT code of the list
    p.shot("iva-scelta")
    p.click_control(w, "Articoli", "BtnSalva")
    zelsys.close_window(p, w)


def run(p):
    main = p.start_to_main_window()
    pagamento_del_cliente(p, main)
    nome_del_documento(p, main)
    iva_dell_articolo(p, main)
    p.end_program(main)

    scelto = vendite.record(p, "SELECT P.PAGAME FROM CCC C JOIN PAGAMEN P ON P.ID_PAG = C.ID_PAG "
                               f"WHERE C.RAG = '{CLIENTE}'")
    ultimo = vendite.record(p, "SELECT FIRST 1 PAGAME FROM PAGAMEN WHERE COALESCE(D, 0) = 0 ORDER BY N DESC")
    check(scelto == ultimo, f"the customer keeps the way of payment clicked, the list's last: {scelto} ({ultimo})")
    iva = vendite.record(p, f"SELECT ID_IVA FROM AAA WHERE DES = '{ARTICOLO}'")
    check(len(iva) == 1 and iva[0]["ID_IVA"] not in ("", "<null>"), f"the item keeps the VAT code clicked: {iva}")
