"""The client connection window reaches a server whose share Az1Res does not answer
yet: on "Lingua - Rete" the installation type "Client" opens it on the configured
server, the share's user comes preset as SERVER\\, the user and the
password are completed and "Connetti" connects the share of a real Samba server
(smbd on a loopback address of its own) under the shares' mount point, where the
server's Data.ini can then be read. The share's credentials are in the settings,
the password enciphered; cancelling the window leaves the single workstation."""
import atexit
import os
import pwd
import socket
import subprocess
import time

import zelsys
from zelsys import check

FORM = "Manutenzione ed impostazioni"
CLIENT = "Connessione Client"
PASSWORD = "Segreta 1"


def _indirizzo():
    pid = os.getpid()
    return f"127.{(pid >> 16) & 255}.{(pid >> 8) & 255}.{min(max(pid & 255, 1), 254)}"


def prepare(p):
    # As the unit tests of the share connection: smbd serves as root, smbnetfs mounts through FUSE.
    if os.geteuid() != 0:
        raise zelsys.Unavailable("smbd needs root")
    if not os.path.exists("/dev/fuse"):
        raise zelsys.Unavailable("no /dev/fuse")
    d = os.path.join(p.tmp, "samba")
    p.indirizzo = _indirizzo()
    p.utente = pwd.getpwuid(os.geteuid()).pw_name
    share = os.path.join(d, "Az1Res")
    for sub in ("Az1Res", "privata", "lock", "stato", "cache", "pid", "log", "ncalrpc"):
        os.makedirs(os.path.join(d, sub))
    with open(os.path.join(share, "Data.ini"), "w") as f:
        f.write("[Aziende]\n1=Azienda del server\n")
    conf = os.path.join(d, "smb.conf")
    with open(conf, "w") as f:
        f.write("[global]\n"
                f"  interfaces = {p.indirizzo}/8\n  bind interfaces only = yes\n  smb ports = 445\n"
                f"  private dir = {d}/privata\n  lock directory = {d}/lock\n  state directory = {d}/stato\n"
                f"  cache directory = {d}/cache\n  pid directory = {d}/pid\n  ncalrpc dir = {d}/ncalrpc\n"
                f"  log file = {d}/log/smbd.log\n  passdb backend = tdbsam:{d}/privata/passdb.tdb\n"
                "  server role = standalone server\n  disable netbios = yes\n  load printers = no\n"
                "  printcap name = /dev/null\n  disable spoolss = yes\n"
                f"[Az1Res]\n  path = {share}\n  read only = yes\n")
    subprocess.run(["smbpasswd", "-c", conf, "-s", "-a", p.utente], input=f"{PASSWORD}\n{PASSWORD}\n", text=True,
                   check=True, stdout=subprocess.DEVNULL)
    # A server of the system's on every address would answer in ours' place.
    try:
        socket.create_connection((p.indirizzo, 445), timeout=0.2).close()
        check(False, f"port 445 of {p.indirizzo} already in use (a system smbd?)")
    except OSError:
        pass
    # In a process group of its own: its stop signals that group.
    p.smbd = subprocess.Popen(["/usr/sbin/smbd", "-s", conf, "--foreground"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    p.condivisioni = os.path.join(p.tmp, "condivisioni")
    atexit.register(_chiudi, p)  # also when the program never gets to the scenario
    fine = time.monotonic() + 30
    while True:
        try:
            socket.create_connection((p.indirizzo, 445), timeout=0.2).close()
            break
        except OSError:
            check(p.smbd.poll() is None and time.monotonic() < fine, f"smbd started (see {d}/log/smbd.log)")
            time.sleep(0.05)
    os.makedirs(p.condivisioni)
    p.ini_set("General", f"CartellaCondivisioni={p.condivisioni}", f"Server_name={p.indirizzo}")


def _chiudi(p):
    subprocess.run(["fusermount", "-u", "-z", p.condivisioni], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if getattr(p, "smbd", None) and p.smbd.poll() is None:
        p.smbd.terminate()
        p.smbd.wait(30)


def run(p):
    try:
        _scenario(p)
    finally:
        _chiudi(p)


def _scenario(p):
    main = p.start_to_main_window()
    w = p.open_toolbar(main, "Manutenzione", FORM)
    p.click_control(w, FORM, "botLinguaRete")
    before = p.known_ids()
    p.click_control(w, FORM, "cxTipoLan")
    lista = p.wait_window("zelvora", new_after=before)
    p.type("C")
    p.key("Return")
    p.wait_gone(lista)
    client = p.wait_window(CLIENT, new_after=before)

    # The check of the configured server finds no share and presets its user, written at once.
    p.wait_for("the share's user preset", lambda: p.ini_value("GENERAL", "win_user") == p.indirizzo + "\\")
    p.shot("cartella-non-raggiungibile")
    p.fill_control(client, CLIENT, "cxWinUser", p.indirizzo + "\\" + p.utente)
    p.fill_control(client, CLIENT, "cxWinPw", PASSWORD)
    p.click_control(client, CLIENT, "SpeedButton3")
    data_ini = os.path.join(p.condivisioni, p.indirizzo, "Az1Res", "Data.ini")
    p.wait_for("the share connected", lambda: os.path.exists(data_ini))
    p.shot("cartella-collegata")
    with open(data_ini) as f:
        check("Azienda del server" in f.read(), "the server's Data.ini read through the share")
    check(p.ini_value("GENERAL", "win_user") == p.indirizzo + "\\" + p.utente,
          f"the share's user kept: {p.ini_value('GENERAL', 'win_user')}")
    pw = p.ini_value("GENERAL", "win_password")
    check(pw and pw != PASSWORD, "the share's password kept enciphered")

    p.click_control(client, CLIENT, "BtnAnnulla")
    p.wait_gone(client)
    p.click_control(w, FORM, "BtnAnnulla")
    p.wait_gone(w)
    p.end_program(main)
    check(p.ini_value("General", "TipoLan") in (None, "0"), f"still a single workstation: {p.ini_value('General', 'TipoLan')}")
