"""The program ended abnormally and the user service it worked with stayed up answering
nothing (stopped here, as a hung service is): the next start ends that service and starts
its own, says so in the program's log, and its windows take the user's clicks."""
import os
import signal

import zelsys
from zelsys import check


def servizi_della_cartella(p):
    """The user services the program started for this run's settings folder."""
    exe = os.path.join(zelsys.PROGRAM_DIR, "ZelSvcU")
    trovati = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                argv = f.read().split(b"\0")
            with open(f"/proc/{pid}/environ", "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        cartelle = [os.path.normpath(v[len(b"ZELVORA_DIR="):].decode()) for v in env if v.startswith(b"ZELVORA_DIR=")]
        if argv and os.path.realpath(argv[0].decode()) == os.path.realpath(exe) and \
                os.path.normpath(p.demo) in cartelle:
            trovati.append(int(pid))
    return trovati


def run(p):
    main = p.start_to_main_window()
    p.proc.send_signal(signal.SIGKILL)
    p.proc.wait(10)
    bloccato = p.service.pid
    p.service.send_signal(signal.SIGSTOP)
    try:
        p.start()
        main = p.start_to_main_window(first_start=False)
        w = p.open_toolbar(main, "Clienti", "Clienti")
        p.shot("clienti-dopo-il-riavvio")
        zelsys.close_window(p, w)
        check(p.service.poll() is not None, "the service that answered nothing was ended")
        with open(os.path.join(p.tmp, "program.log"), encoding="utf-8", errors="replace") as f:
            log = f.read()
        riga = f"Il servizio utente di Zelvora (processo {bloccato}) non risponde: viene arrestato e avviato di nuovo."
        check(riga in log, f"the program's log says the service was replaced: {riga!r}")
        check(servizi_della_cartella(p), "the program started a service of its own")
        p.end_program(main)
    finally:
        if p.service.poll() is None:
            p.service.send_signal(signal.SIGCONT)
        # The service the program started outlives it, as the user's does: this run's ends here.
        for pid in servizi_della_cartella(p):
            os.kill(pid, signal.SIGTERM)
