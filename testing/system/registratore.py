"""The register the till scenarios sell through: a pseudo-terminal pair whose far end
the program has as its second serial line, the workstation's settings for a Custom
XON/XOFF register there, and what the register receives."""
import os
import select
import time
import tty

import zelsys


def collega(p):
    """The register's line, there before the program starts (its environment names it):
    `p.registratore` is the (master, slave) pair."""
    p.registratore = os.openpty()
    tty.setraw(p.registratore[1])
    os.environ["ZELVORA_SERIALE_2"] = os.ttyname(p.registratore[1])


def imposta(p, nome, *altre):
    """Appends the register's settings to the installation's Zelvora.ini, with the
    till's document name `nome` and any further lines. "New": the register settings
    are this workstation's own (not carried over from the company's)."""
    righe = ["[REGISTRATORE CASSA]", "New=1", "NEcr=4", "Nporta=2", "[CASSA]", f"ID_DocCassa={nome}", *altre]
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
