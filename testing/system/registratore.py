"""The register the till scenarios sell through: a pseudo-terminal pair whose far end
the program has as its second serial line, the workstation's settings for a Custom
XON/XOFF register there, and what the register receives."""
import os
import select
import time
import tty

import zelsys

OPZIONI = "Opzioni registratore di cassa"
CHIUSURE = "Chiusure registratore cassa"
SCRITTURA = "Registrazione corrispettivi del giorno"
zelsys.FORMS.update({OPZIONI: ("app/pos/windows/U_CassettoRegCassa.zfm", (0, 0)),
                     SCRITTURA: ("app/pos/windows/U_RegCassaScrittura.zfm", (0, 0))})
# The closures list's first row, in its state column (U_RegCassaChiusure.zfm: GrigliaElenco at 8, 8).
STATO_RIGA = (8 + 60, 8 + 30)


def collega(p):
    """The register's line, there before the program starts (its environment names it):
    `p.registratore` is the (master, slave) pair."""
    p.registratore = os.openpty()
    tty.setraw(p.registratore[1])
    os.environ["ZELVORA_SERIALE_2"] = os.ttyname(p.registratore[1])


def imposta(p, *altre):
    """Appends the register's settings to the installation's Zelvora.ini, with any
    further lines; the till keeps its default document name (the template's "Cassa").
    "New": the register settings are this workstation's own (not carried over from the
    company's)."""
    righe = ["[REGISTRATORE CASSA]", "New=1", "NEcr=4", "Nporta=2", *altre]
    with open(os.path.join(p.demo, "Zelvora.ini"), "a", encoding="latin-1") as f:
        f.write("\n".join(righe) + "\n")


def ricevuto(master, fine, limite=zelsys.LIMIT):
    """What the register has received, read until it ends with `fine` or the bound passes."""
    dati = b""
    scadenza = time.monotonic() + limite
    while not dati.endswith(fine) and time.monotonic() < scadenza:
        pronti, _, _ = select.select([master], [], [], 0.2)
        if pronti:
            dati += os.read(master, 4096)
    return dati


def corrispettivi(p, cassa, titolo):
    """The day's takings from the classic till `cassa` (its window title `titolo`):
    "Preferenze", "Chiusura giornaliera", the first day's "Genera scrittura", "Salva "."""
    prima = p.known_ids()
    p.click_control(cassa, titolo, "Cassetto")
    opzioni = p.wait_window(OPZIONI, new_after=prima)
    prima = p.known_ids()
    p.click_control(opzioni, OPZIONI, "btnChiusuraGiornaliera")
    chiusure = p.wait_window(CHIUSURE, new_after=prima)
    p.shot("chiusure")
    prima = p.known_ids()
    p.click(chiusure, *STATO_RIGA)
    scrittura = p.wait_window(SCRITTURA, new_after=prima)
    p.shot("scrittura")
    p.click_control(scrittura, SCRITTURA, "btnSalva")
    p.wait_gone(scrittura)
    p.shot("registrata")
    zelsys.close_window(p, chiusure)
    zelsys.close_window(p, opzioni)
