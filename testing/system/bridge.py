"""The journal's "Bridge" page: "Prima nota" from the toolbar, its drawer "Preferenze Prima
Nota", the page "Bridge", and one of the page's buttons, each opening a bridge window."""
import zelsys
from zelsys import expect

CASSETTO = (6 * 32 + 16, 16)
LARGO_PN, LARGO_PREFERENZE = 900, 640
# From the form files: the drawer's "Bridge" button and the page, inside the page control
# whose tabs are hidden; the page's buttons are in a column, one every 36 points.
BRIDGE = (124 + 55, 8 + 12)
PAGINA = (8 + 4, 40 + 23)
TEAMSYSTEM_ESPORTA, OSTRANI, MELVANI = 44, 80, 116


def apri(p, main, pulsante, etichetta, titolo):
    """Opens the window of the page's button at row `pulsante` and returns the three
    windows left open, to be closed in turn: "Prima nota", its drawer, the bridge's."""
    w = expect(p, lambda: p.click(main, *zelsys.toolbar_button(zelsys.TOOLBAR_BUTTONS.index("PrimaNota"))),
               "prima-nota", boxes=0, window="Prima nota")
    pref = expect(p, lambda: zelsys.click_form(p, w, CASSETTO, LARGO_PN), "preferenze", boxes=0,
                  window="Preferenze Prima Nota")
    zelsys.click_form(p, pref, BRIDGE, LARGO_PREFERENZE)
    p.shot("pagina-bridge")
    punto = (PAGINA[0] + 288 + 130, PAGINA[1] + pulsante + 14)
    finestra = expect(p, lambda: zelsys.click_form(p, pref, punto, LARGO_PREFERENZE), etichetta, boxes=0,
                      window=titolo)
    return w, pref, finestra
