"""An online shop kept from e-Commerce -> "Invio/Ricezione dati": "Nuovo", the shop's
name, address and web-service key typed, "Sincronizza automaticamente" ticked,
"Salva". Once the program has ended, the shop's row is read from the company
database, its key enciphered, never in clear, and its section of
eCommerce/Prestashop.ini enabled with the shop's name and address."""
import configparser
import os

import zelsys
from zelsys import check, expect

FORM = "Invio/Ricezione dati"
zelsys.FORMS[FORM] = ("app/documents/windows/U_ECAgg.zfm", (0, 0))
# Its page control's tabs are one row of buttons: a page starts this far inside it.
zelsys.TAB_SHEET = (4, 24)
NASCOSTI = ("Immagini", "Griglia", "Filtro", "Stampa", "Preferenze", "Ricerca")
NOME = "Negozio demo"
URL = "https://negozio.example"
CHIAVE = "CHIAVEDEMO0123456789ABCDEFGHIJKL"


def navigatore(p, w, pulsante):
    """A button of the window's record navigator (the window has no skinned frame)."""
    mostrati = [b for b in zelsys.NAVIGATOR if b not in NASCOSTI]
    p.click(w, 32 * mostrati.index(pulsante) + 16, zelsys.NAVIGATOR_Y)


def run(p):
    main = p.start_to_main_window()

    def apri():
        p.choose(main, zelsys.MENU_TITLES.index("e-Commerce"), 1)
    w = expect(p, apri, "negozi", boxes=0, window=FORM)
    navigatore(p, w, "Nuovo")
    p.fill_control(w, FORM, "SHOPNAME", NOME)
    p.fill_control(w, FORM, "SHOPURL", URL)
    p.fill_control(w, FORM, "SHOPPANELURL", CHIAVE)
    p.click_control(w, FORM, "AUTOSYNC")
    p.shot("negozio-compilato")
    navigatore(p, w, "Salva")
    p.shot("negozio-salvato")
    zelsys.close_window(p, w)
    p.end_program(main)

    out = p.sql("select ID_ECOMMERCE, TIPO from ECOMMERCE where SHOPNAME = '%s'" % NOME)
    righe = [r.split() for r in out.splitlines() if r.split() and r.split()[0].isdigit()]
    check(len(righe) == 1 and len(righe[0]) == 2, f"one shop stored: {out}")
    ident, tipo = righe[0]
    check(tipo == "0", f"a PrestaShop shop: {tipo}")
    chiave = p.sql("select SHOPPANELURL from ECOMMERCE where ID_ECOMMERCE = %s" % ident)
    check(CHIAVE not in chiave and "2$" in chiave, f"the key is stored enciphered: {chiave}")
    ini = configparser.ConfigParser(interpolation=None)
    ini.read(os.path.join(p.demo, "Az1", "eCommerce", "Prestashop.ini"))
    sezione = "shop" + ident
    check(ini.has_section(sezione), f"Prestashop.ini holds {sezione}: {ini.sections()}")
    check(ini[sezione].get("DisplayName") == NOME and ini[sezione].get("Url") == URL,
          f"name and address of the shop: {dict(ini[sezione]) if ini.has_section(sezione) else None}")
    check(ini[sezione].get("Enabled", "").lower() in ("1", "true"), f"sync enabled: {dict(ini[sezione])}")
