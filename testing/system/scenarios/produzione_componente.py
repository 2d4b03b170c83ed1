"""One production in the older production window (the workstation's default) on the demo
company, its component entered by hand: "Produzione" from the Magazzino menu opens the
window on a new production; a bench without a bill of materials is picked in the item
search of "Articolo prodotto", a screw in the search of "Componente", "Aggiungi", then
"Salva". Once the program has ended: the production holds the bench made and the screw
consumed with the preference's quantity (1) at its purchase price.

The set-up gives the demo company the bench and the screw."""

from vendite import record, scegli_dal_campo
import zelsys
from zelsys import check

VITE, BANCO = 990211, 990212
PRODUZIONE = "Produzione"
zelsys.FORMS.update({PRODUZIONE: ("app/stock/windows/U_FProduzioneVecchia.zfm", (0, 0))})
MENU_MAGAZZINO, COMANDO_PRODUZIONE = 3, 7


def prepare(p):
    p.sql(f"""
INSERT INTO AAA (ID_AAA, N, DES, UDES, CODA, ID_M, ID_PADRE, D, ACQ) VALUES ({VITE}, {VITE}, 'Vite a mano', 'VITE A MANO', 'VM1', 1, -1, 0, 2);
INSERT INTO AAA (ID_AAA, N, DES, UDES, CODA, ID_M, ID_PADRE, D, DISTBASE) VALUES ({BANCO}, {BANCO}, 'Banco di prova', 'BANCO DI PROVA', 'BP1', 1, -1, 0, 0);
COMMIT""")


def scegli(p, w, campo, testo):
    """The item typed in the search dropped down from the field: the same shared search
    twice, so the row taken must first change from what it showed on opening."""
    scegli_dal_campo(p, lambda: p.click_control(w, PRODUZIONE, campo), testo, cambia=True)


def run(p):
    main = p.start_to_main_window()
    prima = p.known_ids()
    p.choose(main, MENU_MAGAZZINO, COMANDO_PRODUZIONE)
    w = p.wait_window(PRODUZIONE, new_after=prima)
    p.shot("produzione")
    scegli(p, w, "Articolo", "banco")
    scegli(p, w, "ArticoloScarico", "vite")
    p.click_control(w, PRODUZIONE, "BtnAggiungiScarico")
    p.shot("componente-aggiunto")
    p.click_control(w, PRODUZIONE, "BtnSalva")
    p.shot("salvata")
    zelsys.close_window(p, w)
    p.end_program(main)

    righe = record(p, "SELECT R.ID_AAA, TRIM(R.CS) AS CS, CAST(R.QUAN AS INTEGER) AS Q, CAST(R.PREZZO AS INTEGER) AS P "
                      "FROM CARICO_DET R JOIN CARICO C ON C.ID_CARICO = R.ID_CARICO WHERE C.CS = 'PR' "
                      "ORDER BY R.ID_CARICO_DET")
    check([(r["ID_AAA"], r["CS"], r["Q"]) for r in righe] == [(str(BANCO), "PR", "1"), (str(VITE), "PS", "-1")],
          f"the bench made and the screw consumed, one unit as the preference says: {righe}")
    check(righe[1]["P"] == "2", f"the screw at its purchase price: {righe}")
