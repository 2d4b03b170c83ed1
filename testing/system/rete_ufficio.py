#!/usr/bin/env python3
"""A firm's office network on three workstations of its own, each a network namespace made here
with a mount and host-name namespace: the server "ufficio" and the clients "pc1" and "pc2", joined to
it by veth pairs. Each sees private copies of /etc, /home, /tmp, /run (and, on the server, /srv,
Samba's and Firebird's state folders and the polkit actions), so the accounts, the office group, the
server's configuration and the companies it makes never touch this machine; everything made here
goes with the namespaces.

On the server, Debian's Firebird server runs as `firebird` (listening on the loopback only, as the
package installs it) and the user anna starts the program for the first time and switches the
workstation to "Server": the program hands the setup tool to pkexec, which here is a stand-in
(pkexec asks polkitd over the system bus, which these namespaces do not have, nor an agent to type
the administrator's password): it starts only the program the installed polkit action names, as
root. The tool makes the office folder, moves the company, writes the aliases and the Samba shares
and opens the server to the network; then the IT person does what the program and the README say:
restart the database server, put the office's accounts in the group with a network password,
start Samba on the shares, set the administrator password and add each client's database user.

On each client its own user (mario, lucia) starts the program for the first time with its own
settings and switches to "Client": "Connetti" with the network account mounts the server's shares
under the default mount point, OK logs in as the workstation's database user (not SYSDBA). Both read
the shared invoice template and the firm's logo, then, released together, save sales invoices on
the one series of "Fattura" through the program's document model: none may fail, and the numbers
of both together are 1..2N with no duplicate and no gap.

    python3 rete_ufficio.py ZEL_SYSTEM_UFFICIO ZEL_SYSTEM_PKEXEC     (as root; CTest: system.rete_ufficio)
"""
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

FATTURE = 15  # each client's
LIMITE = float(os.environ.get("ZEL_SYSTEM_LIMIT", "60"))  # every wait's bound, seconds
SYSDBA = "Ufficio.Sysdba1"
RETE = {"mario": "Rete.Mario1", "lucia": "Rete.Lucia1"}
CLIENT = [("pc1", "mario", "Db.Pc1"), ("pc2", "lucia", "Db.Pc2")]
STRUMENTI = ["/usr/sbin/firebird", "/usr/bin/isql-fb", "/usr/sbin/smbd", "/usr/bin/smbpasswd", "/usr/bin/smbnetfs",
             "/usr/bin/smbclient", "/usr/bin/fusermount", "/usr/bin/nsenter", "/usr/bin/setpriv", "/usr/bin/unshare",
             "/usr/sbin/useradd", "/usr/sbin/adduser", "/dev/fuse"]


class Fallito(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Fallito(what)
    print(f"ok: {what}", flush=True)


def esegui(argv, **kw):
    kw.setdefault("timeout", LIMITE)
    r = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)
    if r.returncode != 0:
        raise Fallito(f"{' '.join(argv)}: codice {r.returncode}\n{r.stdout}{r.stderr}")
    return r.stdout


class Postazione:
    """A workstation: a network namespace and a process holding its mount and host-name namespaces,
    which every command of the workstation joins (nsenter)."""

    def __init__(self, base, nome, rete):
        self.nome, self.rete = nome, rete
        self.dir = os.path.join(base, nome)
        self.tenuto = None
        os.makedirs(self.dir)
        os.chmod(self.dir, 0o755)

    def prepara(self, hosts, extra=(), fuse=False):
        """The private folders (extra: (folder of this machine, copy or empty) pairs), the host name,
        the names of the others in /etc/hosts; with `fuse` a FUSE device every user may open, as
        Debian's udev rule makes it (a machine without udev may have it for root only)."""
        d = self.dir
        esegui(["cp", "-a", "/etc", os.path.join(d, "etc")])
        with open(os.path.join(d, "etc", "hosts"), "w") as f:
            f.write(f"127.0.0.1 localhost\n127.0.1.1 {self.nome}\n" + "".join(f"{ip} {n}\n" for n, ip in hosts))
        with open(os.path.join(d, "etc", "hostname"), "w") as f:
            f.write(self.nome + "\n")
        for sub in ("home", "tmp"):
            os.makedirs(os.path.join(d, sub))
        os.chmod(os.path.join(d, "tmp"), 0o1777)
        mounts = [f"mount --bind {d}/etc /etc", f"mount --bind {d}/home /home", f"mount --bind {d}/tmp /tmp",
                  "mount -t tmpfs -o mode=0755 tmpfs /run"]
        for i, (cartella, copia) in enumerate(extra):
            privata = os.path.join(d, f"m{i}")
            if copia:
                esegui(["cp", "-a", cartella, privata])
            else:
                os.makedirs(privata)
            mounts.append(f"mount --bind {privata} {cartella}")
        if fuse:
            dev = os.stat("/dev/fuse").st_rdev
            mounts += [f"mknod {d}/fuse c {os.major(dev)} {os.minor(dev)}", f"chmod 0666 {d}/fuse",
                       f"mount --bind {d}/fuse /dev/fuse"]
        # Held until its standard input closes; the namespaces go with the last process in them.
        script = "set -e\n" + "\n".join(mounts) + f"\nhostname {self.nome}\necho pronto\nexec cat >/dev/null\n"
        self.tenuto = subprocess.Popen(["ip", "netns", "exec", self.rete, "unshare", "--mount", "--uts",
                                        "--propagation", "private", "sh", "-c", script],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        riga = leggi_riga(self.tenuto, time.monotonic() + LIMITE)
        check(riga == "pronto", f"{self.nome}: namespaces with private folders")

    def argv(self, argv, utente=None, ambiente=None):
        # The shell that `cat` replaced holds the namespaces: nsenter joins them through its process.
        pre = ["nsenter", "-t", str(self.tenuto.pid), "-m", "-u", "-n", "--wd=/"]
        if utente:
            env = {"HOME": f"/home/{utente}", "USER": utente, "LOGNAME": utente, "LANG": "it_IT.UTF-8",
                   "PATH": "/usr/sbin:/usr/bin:/sbin:/bin"}
            env.update(ambiente or {})
            pre += ["setpriv", f"--reuid={utente}", f"--regid={utente}", "--init-groups", "env", "-i"]
            pre += [f"{k}={v}" for k, v in env.items()]
        return pre + list(argv)

    def esegui(self, argv, utente=None, ambiente=None, **kw):
        return esegui(self.argv(argv, utente, ambiente), **kw)

    def avvia(self, argv, utente=None, ambiente=None, **kw):
        return subprocess.Popen(self.argv(argv, utente, ambiente), **kw)

    def attendi_porta(self, host, porta):
        codice = (f"import socket,time\nfine=time.monotonic()+{LIMITE}\n"
                  "while True:\n"
                  "  try:\n"
                  f"    socket.create_connection(('{host}',{porta}),timeout=0.5).close();break\n"
                  "  except OSError:\n"
                  "    if time.monotonic()>fine: raise SystemExit(1)\n"
                  "    time.sleep(0.05)\n")
        self.esegui(["python3", "-c", codice], timeout=LIMITE + 10)

    def processi(self):
        return processi(self.rete)

    def chiudi(self):
        if self.tenuto and self.tenuto.poll() is None:
            self.tenuto.stdin.close()
        chiudi_rete(self.rete)
        if self.tenuto:
            try:
                self.tenuto.wait(10)
            except subprocess.TimeoutExpired:
                pass


def processi(rete):
    r = subprocess.run(["ip", "netns", "pids", rete], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return [int(p) for p in r.stdout.split()]


def chiudi_rete(rete):
    """Every process of a workstation ended (ours all: the namespace is this test's), then the
    namespace; its mounts go with its last process."""
    for segnale in (signal.SIGTERM, signal.SIGKILL):
        for pid in processi(rete):
            try:
                os.kill(pid, segnale)
            except ProcessLookupError:
                pass
        fine = time.monotonic() + 10
        while processi(rete) and time.monotonic() < fine:
            time.sleep(0.05)
    # Its name is released once the namespaces that copied it are gone.
    fine = time.monotonic() + 10
    while subprocess.run(["ip", "netns", "del", rete], stderr=subprocess.DEVNULL).returncode != 0:
        if time.monotonic() > fine:
            print(f"rete_ufficio: namespace {rete} not removed", flush=True)
            break
        time.sleep(0.1)


def leggi_riga(proc, fine):
    """A line of a child's output (unbuffered: select sees what is left), waiting until `fine` at
    most; None when it ended first."""
    resto = proc.__dict__.setdefault("resto_letto", b"")
    while b"\n" not in resto:
        attesa = fine - time.monotonic()
        if attesa <= 0:
            raise Fallito("nessuna risposta in tempo")
        pronto, _, _ = select.select([proc.stdout], [], [], attesa)
        if pronto:
            pezzo = os.read(proc.stdout.fileno(), 65536)
            if not pezzo:
                return None
            resto += pezzo
    riga, _, proc.resto_letto = resto.partition(b"\n")
    return riga.decode()


def esiti(testo):
    r = {}
    for riga in testo.splitlines():
        chiave, _, valore = riga.partition(" ")
        r.setdefault(chiave, []).append(valore)
    return r


def firebird_pids(srv):
    pids = []
    for pid in srv.processi():
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().strip() == "firebird":
                    pids.append(pid)
        except OSError:
            pass
    return pids


def avvia_firebird(srv):
    # As Debian's service runs it: the account firebird with its groups, the package's configuration.
    srv.avvia(["/usr/sbin/firebird"], utente="firebird", stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
              stderr=subprocess.DEVNULL, start_new_session=True)
    srv.attendi_porta("127.0.0.1", 3050)


def ferma_firebird(srv):
    for pid in firebird_pids(srv):
        os.kill(pid, signal.SIGTERM)
    fine = time.monotonic() + LIMITE
    while firebird_pids(srv):
        if time.monotonic() > fine:
            raise Fallito("the database server did not stop")
        time.sleep(0.05)


def sql(srv, testo):
    return srv.esegui(["isql-fb", "-q", "-user", "SYSDBA", "-password", SYSDBA, "localhost:Az1Dati"],
                      input=testo + "\n")


def scenario(base, helper, pkexec, ns):
    build = os.environ["ZEL_BUILD_DIR"]
    prefisso = os.path.join(base, "zelvora")
    programma = os.path.join(prefisso, "lib", "zelvora")
    # What a user gets, in a prefix of the test's (its polkit action naming it), with the helper beside it.
    esegui(["cmake", "--install", build, "--prefix", prefisso], timeout=300)
    shutil.copy2(helper, programma)
    uff = os.path.join(programma, os.path.basename(helper))
    os.chmod(base, 0o755)

    srv = ns["ufficio"]
    # One veth pair from the server to each client, on addresses of the benchmarking range: these
    # hosts exist only in this test's namespaces.
    n = os.getpid() % 10000
    for i, (pc, server_ip, client_ip) in enumerate([("pc1", "198.18.1.1", "198.18.1.2"),
                                                     ("pc2", "198.18.2.1", "198.18.2.2")]):
        lato_srv, lato_pc = f"zt64s{i}n{n}", f"zt64c{i}n{n}"
        esegui(["ip", "link", "add", lato_srv, "netns", srv.rete, "type", "veth", "peer", "name", lato_pc,
                "netns", ns[pc].rete])
        for rete, dev, ip in [(srv.rete, lato_srv, server_ip), (ns[pc].rete, lato_pc, client_ip)]:
            esegui(["ip", "-n", rete, "addr", "add", ip + "/24", "dev", dev])
            esegui(["ip", "-n", rete, "link", "set", dev, "up"])
            esegui(["ip", "-n", rete, "link", "set", "lo", "up"])

    azioni = "/usr/share/polkit-1/actions"
    srv.prepara([("pc1", "198.18.1.2"), ("pc2", "198.18.2.2")],
                extra=[("/srv", False), ("/var/lib/samba", False), ("/var/cache/samba", False),
                       ("/var/log/samba", False), ("/var/lib/firebird", True), (azioni, False)])
    shutil.copy2(os.path.join(prefisso, "share", "polkit-1", "actions", "it.zelvora.policy"),
                 os.path.join(srv.dir, "m5"))
    os.makedirs(os.path.join(srv.dir, "m1", "private"), mode=0o700)
    ns["pc1"].prepara([("ufficio", "198.18.1.1")], fuse=True)
    ns["pc2"].prepara([("ufficio", "198.18.2.1")], fuse=True)

    # ---- the server workstation, as a plain Debian install has it
    for u in ("anna", "mario", "lucia"):
        srv.esegui(["useradd", "-m", "-s", "/bin/sh", u])
    stand_in = os.path.join(srv.dir, "pkexec")
    os.makedirs(stand_in)
    shutil.copy2(pkexec, os.path.join(stand_in, "pkexec"))
    gid_anna = int(srv.esegui(["id", "-g", "anna"]).strip())
    os.chown(os.path.join(stand_in, "pkexec"), 0, gid_anna)
    os.chmod(os.path.join(stand_in, "pkexec"), 0o4750)
    srv.esegui(["isql-fb", "-q", "-user", "SYSDBA", "/var/lib/firebird/3.0/system/security3.fdb"], utente="firebird",
               input=f"ALTER USER SYSDBA PASSWORD '{SYSDBA}';\n")
    avvia_firebird(srv)

    # anna's first start, then "Tipo di installazione": "Server".
    out = srv.esegui([uff, "server-ruolo"], utente="anna", ambiente={"PATH": f"{stand_in}:/usr/sbin:/usr/bin:/sbin:/bin"},
                     timeout=LIMITE * 2)
    e = esiti(out)
    check(e.get("CartellaUfficio") == ["/srv/zelvora/"], f"the office folder made: {e.get('CartellaUfficio')}")
    check(e.get("DataRoot") == ["/srv/zelvora/"], "the company's data root is the office folder")
    check(e.get("RiavviaServer") == ["1"], "the operator told to restart the database server")
    st = os.stat(os.path.join(srv.dir, "m0", "zelvora"))
    gid = int(srv.esegui(["getent", "group", "zelvora"]).split(":")[2])
    check(st.st_mode & 0o7777 == 0o2770 and st.st_gid == gid, "the office folder group-writable and setgid")
    db = os.path.join(srv.dir, "m0", "zelvora", "Az1", "Dati", "Zelvora.fdb")
    check(os.stat(db).st_gid == gid and os.stat(db).st_mode & 0o060 == 0o060, "the company's database the group's")
    check(not os.path.exists(os.path.join(srv.dir, "home", "anna", ".local", "share", "zelvora", "Az1")),
          "the company moved out of anna's home")
    check("firebird" in srv.esegui(["id", "-nG", "firebird"]).split(), "firebird in the office group")

    # The README's steps: the restart, the office's accounts, Samba.
    ferma_firebird(srv)
    avvia_firebird(srv)
    for u, pw in RETE.items():
        srv.esegui(["adduser", u, "zelvora"])
        srv.esegui(["smbpasswd", "-s", "-a", u], input=f"{pw}\n{pw}\n")
    # In a session of its own, whose process group its end signals.
    srv.avvia(["/usr/sbin/smbd", "--foreground", "--no-process-group"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
              stderr=subprocess.DEVNULL, start_new_session=True)
    srv.attendi_porta("127.0.0.1", 445)
    out = srv.esegui([uff, "server-dati", SYSDBA] + [f"{pc.upper()}_{u.upper()}={pw}" for pc, u, pw in CLIENT],
                     utente="anna")
    check(esiti(out).get("Utente") == ["PC1_MARIO", "PC2_LUCIA"], "the clients' database users added")

    # ---- the clients: each its own user and settings
    clienti, errori = [], {}
    for pc, u, pw in CLIENT:
        errori[pc] = os.path.join(base, f"{pc}.stderr")
        ns[pc].esegui(["useradd", "-m", "-s", "/bin/sh", u])
        ns[pc].attendi_porta("ufficio", 3050)
        clienti.append(ns[pc].avvia([uff, "client", "ufficio", f"UFFICIO\\{u}", RETE[u], pw, str(FATTURE)],
                                    utente=u, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=open(errori[pc], "w"), start_new_session=True))

    def uscita(pc):
        with open(errori[pc]) as f:
            return f"--- {pc}:\n" + f.read()

    fine = time.monotonic() + LIMITE * 2
    prima = []
    for (pc, u, _), c in zip(CLIENT, clienti):
        righe = []
        while True:
            try:
                r = leggi_riga(c, fine)
            except Fallito:
                raise Fallito(f"{pc}: not ready in time\n" + "\n".join(righe) + "\n" + uscita(pc))
            if r is None:
                c.wait(LIMITE)
                raise Fallito(f"{pc}: ended before the invoices ({c.returncode})\n" + "\n".join(righe) + "\n" +
                              uscita(pc))
            if r == "PRONTO":
                break
            righe.append(r)
        prima.append(esiti("\n".join(righe)))
    modello = os.path.join(srv.dir, "m0", "zelvora", "Az1", "Report", "02-Fatture", "Fattura.zrp")
    logo = os.path.join(srv.dir, "m0", "zelvora", "Az1", "Img", "logo.png")
    for (pc, u, _), e in zip(CLIENT, prima):
        home = f"/home/{u}/.local/share/zelvora/"
        check(e.get("Condivisioni") == [home + "Condivisioni"], f"{pc}: the shares under the default mount point")
        check(e.get("DataIni") == [home + "Condivisioni/ufficio/Az1Res/Data.ini"], f"{pc}: the server's Data.ini")
        check(e.get("Utente") == [f"{pc.upper()}_{u.upper()}"], f"{pc}: its own database user")
        check(e.get("Report") == [str(os.path.getsize(modello))], f"{pc}: the shared invoice template read")
        check(e.get("Immagine") == [str(os.path.getsize(logo))], f"{pc}: the firm's logo read from the shared pictures")
        check((e.get("Database") or [""])[0].startswith("ufficio"), f"{pc}: the company opened through the server")

    # Released together: both save on the one series at once.
    for c in clienti:
        c.stdin.write(b"VIA\n")
        c.stdin.flush()
    numeri = []
    for (pc, _, _), c in zip(CLIENT, clienti):
        try:
            out, _ = c.communicate(timeout=LIMITE * 3)
        except subprocess.TimeoutExpired:
            raise Fallito(f"{pc}: invoices not saved in time\n" + uscita(pc))
        out = (c.resto_letto + out).decode()
        e = esiti(out)
        check(c.returncode == 0 and "Fallita" not in e, f"{pc}: every invoice saved" +
              ("" if c.returncode == 0 and "Fallita" not in e else "\n" + out + uscita(pc)))
        check(len(e.get("Fattura", [])) == FATTURE, f"{pc}: {FATTURE} invoices")
        suoi = [int(v.split()[0]) for v in e["Fattura"]]
        print(f"{pc}: numbers {suoi}", flush=True)
        numeri += suoi
    check(sorted(numeri) == list(range(1, 2 * FATTURE + 1)), f"numbers 1..{2 * FATTURE}, no duplicate, no gap: "
                                                             f"{sorted(numeri)}")
    nel_db = sql(srv, "SET LIST ON; SELECT COUNT(*) AS N, COUNT(DISTINCT NUMDOC) AS D, MIN(NUMDOC) AS A, "
                      "MAX(NUMDOC) AS B FROM DOCMAST WHERE ID_NOMEDOC = 10;")
    valori = nel_db.split()[1::2]
    check(valori == [str(2 * FATTURE), str(2 * FATTURE), "1", str(2 * FATTURE)], f"the same in the database: {nel_db}")


def vivo(pid):
    # A zombie is dead too: nobody may have reaped it yet.
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rpartition(")")[2].split()[0] != "Z"
    except OSError:
        return False


def togli_avanzi():
    """What an earlier run that was killed (and so could not clean up) left: its namespaces and its
    folder, known by the run's process id in their names."""
    elenco = subprocess.run(["ip", "netns", "list"], stdout=subprocess.PIPE, text=True).stdout.split()
    for rete in elenco:
        parti = rete.split("-")
        if len(parti) == 3 and parti[0] == "zt64" and parti[2].isdigit() and not vivo(int(parti[2])):
            chiudi_rete(rete)
    for nome in os.listdir("/var/tmp"):
        parti = nome.split("-")
        if nome.startswith("zel-rete-") and len(parti) >= 4 and parti[2].isdigit() and not vivo(int(parti[2])):
            shutil.rmtree(os.path.join("/var/tmp", nome), ignore_errors=True)


def main():
    helper, pkexec = sys.argv[1], sys.argv[2]
    if os.geteuid() != 0:
        print("rete_ufficio: skipped: network namespaces, accounts and mounts need root")
        return 77
    mancanti = [s for s in STRUMENTI if not os.path.exists(s)]
    if mancanti:
        print(f"rete_ufficio: FAILED: missing (scripts/install-deps installs them): {' '.join(mancanti)}")
        return 1
    prova = f"zt64p{os.getpid()}"
    r = subprocess.run(["ip", "netns", "add", prova], stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        print(f"rete_ufficio: skipped: no network namespace can be made here: {r.stderr.strip()}")
        return 77
    subprocess.run(["ip", "netns", "del", prova])
    togli_avanzi()
    # A stop asked for (CTest's, a user's) cleans up too.
    for segnale in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(segnale, lambda n, _: sys.exit(128 + n))

    # Not under /tmp, which each workstation has of its own; traversable by its users.
    base = tempfile.mkdtemp(prefix=f"zel-rete-{os.getpid()}-", dir="/var/tmp")
    ns = {}
    tenere = False
    try:
        for nome in ("ufficio", "pc1", "pc2"):
            rete = f"zt64-{nome}-{os.getpid()}"
            esegui(["ip", "netns", "add", rete])
            ns[nome] = Postazione(base, nome, rete)
        scenario(base, helper, pkexec, ns)
        print("rete_ufficio: passed")
        return 0
    except (Fallito, subprocess.TimeoutExpired) as e:
        print(f"rete_ufficio: FAILED: {e}")
        tenere = os.environ.get("ZEL_SYSTEM_KEEP") == "1"
        return 1
    finally:
        for p in ns.values():
            p.chiudi()
        if tenere:
            print(f"rete_ufficio: kept {base}")
        else:
            shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
