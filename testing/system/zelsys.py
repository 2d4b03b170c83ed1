"""Drives the installed main program on a private X server, as a user would.

A scenario gets a `Program`: the installed program (the build's installation in
build/install, as the package lays it out), a settings folder in a temporary
folder (the demo prepared by scripts/lib/demo-install, or with
`user_folder=True` nothing: the program lays out the user's data folder itself,
as at a user's very first start), a private Xvfb display, the program started
on it with the real xcb platform. Input goes
in as X events (xdotool); windows are read back from the X server (xdotool,
xwininfo); every step leaves a screenshot in the scenario's artefact folder.

Nothing here sleeps for a fixed time: every wait is a poll for a window or a
state, bounded by a generous limit that only a broken program reaches.
"""
import glob
import hashlib
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time


# What the demo installation itself warns about once the main window shows (its
# company's fiscal year is asked for by the set-up window instead).
DEMO_START_WARNINGS = 0

# The locale of the firms' desktops, the program's in every scenario (scripts/install-deps generates it).
DESKTOP_LOCALE = "it_IT.UTF-8"

# A limit no healthy step comes near; reaching it fails the step.
LIMIT = float(os.environ.get("ZEL_SYSTEM_LIMIT", "60"))
# The program on another day: libfaketime preloaded rather than through the faketime
# wrapper, whose semaphore, named by the wrapper's process id, outlives a wrapper ended with
# the program, so that a later wrapper given the same id refuses to start ("sem_open: File
# exists"). The wrapper only where the library is not found.
FAKETIME_LIB = next(iter(sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1"))), None)
POLL = 0.05

SOURCE = os.environ.get("ZEL_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "../..")))
BUILD = os.environ.get("ZEL_BUILD_DIR", os.path.join(SOURCE, "build"))
# The installation the tests run (cmake --install <build> --prefix <build>/install).
INSTALL = os.environ.get("ZEL_INSTALL_PREFIX", os.path.join(BUILD, "install"))
PROGRAM_DIR = os.path.join(INSTALL, "lib", "zelvora")


class Failure(AssertionError):
    pass


class Unavailable(Exception):
    """This machine cannot give the scenario what it stands on (CTest reports a skip)."""


class Window:
    def __init__(self, wid, title, x, y, w, h):
        self.id, self.title, self.x, self.y, self.w, self.h = wid, title, x, y, w, h

    def __repr__(self):
        return f"<{self.title!r} {self.w}x{self.h}+{self.x}+{self.y} id={self.id}>"


# ---- layout of the program's own windows, in pixels from the window's top left
# (no window manager: the X window is the form, skinned caption included).

# The main window: menu titles on one line, toolbar buttons on the next.
MENU_Y, MENU_X0, MENU_DX = 44, 48, 76
MENU_TITLES = ["Servizi", "Contabilità", "Vendite", "Magazzino", "Archivi", "e-Commerce", "?"]
TOOLBAR_Y, TOOLBAR_X0, TOOLBAR_DX = 77, 33, 42
MAIN_CLOSE_BOX = (-16, 18)  # from the top right corner

# The program's skinned forms: the client area starts below the caption, inside the border.
CLIENT_X, CLIENT_Y = 6, 32

# The privacy check a new installation shows once, after the start-up warnings: seven
# pages, "Successivo >" and "Fine" in its client area.
PRIVACY_TITLE = "Verifica conformità al GDPR"
PRIVACY_PAGES = ["Introduzione", "Sistema operativo", "Antivirus", "Firewall", "Piano di backup",
                 "Sicurezza archivi", "Informativa"]
PRIVACY_NEXT = (560 + 52, 396 + 13)
PRIVACY_FINE = (780 + 52, 396 + 13)
# Where a page shows the verdict of its check (the first characters of its first line),
# blank until the check has run: the pages whose check runs by itself.
PRIVACY_VERDICT = (24, 48, 16, 14)
PRIVACY_CHECKED = {"Sistema operativo", "Antivirus", "Firewall", "Sicurezza archivi", "Informativa"}

# The toolbar's buttons in the order they stand on a new installation's toolbar (all shown).
TOOLBAR_BUTTONS = ["Backup", "Ripristino", "Manutenzione", "TuttiReport", "PrimaNota", "SchedeContabili", "Scadenzario",
                   "DocumentiAccompagnatori", "GestioneEffetti", "Articoli", "Listini", "Etichette", "OrdiniFornitori",
                   "CaricoMerci", "Statistiche", "Clienti", "Fornitori", "Banche", "Agenti", "Spedizioni", "Rubrica",
                   "Manuale", "Lezioni"]

# Where the company data window's pages start in its client area (below the page buttons).
COMPANY_PAGE = (11, 96)

# The record navigator the registry cards put along their top: 32 px buttons from
# the left, in the order they show (a card may hide some).
NAVIGATOR = ["Primo", "Immagini", "Griglia", "Filtro", "Stampa", "Preferenze", "Ricerca", "Cancella", "Modifica",
             "Nuovo", "Salva", "Aggiorna", "Ultimo", "Seguente", "Precedente"]
NAVIGATOR_Y = 18

# Where a form file's controls are, from the repository's form files, and where the
# form's client area starts in its X window: below the skin's caption for the skinned
# forms, at the window's corner for the plain ones (no window manager draws a frame).
FORMS = {"Clienti": ("app/records/windows/U_Clienti.zfm", (CLIENT_X, CLIENT_Y)),
         "Articoli": ("app/stock/windows/U_FArticoli.zfm", (0, 0)),
         "Aliquote iva": ("app/records/windows/U_AliquoteIva.zfm", (CLIENT_X, CLIENT_Y)),
         "Dati azienda": ("app/core/windows/U_Informazioni.zfm", (CLIENT_X, CLIENT_Y)),
         "Manutenzione ed impostazioni": ("app/admin/manutenzione/windows/S_Manutenzione.zfm", (0, 0)),
         "Connessione Client": ("app/admin/manutenzione/windows/U_PassaClient.zfm", (0, 0)),
         "Parametri globali": ("app/admin/manutenzione/windows/U_ParametriGlobali.zfm", (0, 0)),
         "Test Connessione": ("app/admin/manutenzione/windows/U_TestConnessione.zfm", (0, 0)),
         "Documenti accompagnatori": ("app/documents/windows/U_DocumentiAccompagnatori.zfm", (CLIENT_X, CLIENT_Y))}
# A tab sheet's client area inside its page control (the page tabs above it).
TAB_SHEET = (4, 35)
# A sheet whose tab is hidden (its pages switched by buttons of the form): no tab row drawn.
TAB_SHEET_HIDDEN = (4, 25)

# The fiscal-year set-up a new company offers once its settings load: the start date
# field and OK in its client area.
FISCAL_TITLE = "Esercizio contabile"
FISCAL_START = (16 + 60, 48 + 10)
FISCAL_OK = (104 + 52, 100 + 12)

# The message box (TMsgDlg, 289 wide, buttons 103 wide): one button centred, or
# two with equal gaps; both 25 px above the bottom edge.
def message_buttons(win):
    frame = (win.w - 289) // 2
    y = win.h - 25
    gap = (289 - 2 * 103) // 3
    return {
        "single": (win.w // 2, y),
        "OK": (frame + gap + 51, y),
        "Annulla": (frame + 103 + 2 * gap + 52, y),
    }


class Program:
    """One run of the installed program on its own display and settings folder: the
    demo's, or (`user_folder`) the user's data folder the program lays out itself."""

    def __init__(self, name, artefacts=None, prepare=None, user_folder=False):
        self.name = name
        # Called with the program after the demo installation is made (at a user's first
        # start, before the program lays out the user's folder), before anything starts:
        # the scenario's own rows go into the demo's company while nothing holds it.
        self.prepare = prepare
        self.artefacts = artefacts or os.path.join(BUILD, "testing", "system", name)
        shutil.rmtree(self.artefacts, ignore_errors=True)
        os.makedirs(self.artefacts)
        self.tmp = tempfile.mkdtemp(prefix=f"zelsys_{name}_")
        self.user_folder = user_folder
        # The settings folder: the user's data folder under a private XDG_DATA_HOME at
        # a first start, else the demo's.
        self.data_home = os.path.join(self.tmp, "data")
        self.demo = os.path.join(self.data_home, "zelvora") if user_folder else os.path.join(self.tmp, "demo")
        self.step = 0
        self.xvfb = self.proc = None
        self.display = None
        self.opened_urls = os.path.join(self.tmp, "opened.txt")
        # Ids of the program's windows listed on screen and not seen to go since: one
        # listing can miss a window that is up (while another window closes), so what
        # counts as new is judged against all of them, not against one listing.
        self.known = set()
        # The program's clock ("2025-03-31 09:00:00"), when a scenario lives through days
        # other than today: the program runs under faketime from that moment on.
        self.clock = None

    # ---- life cycle

    def __enter__(self):
        if not os.path.exists(os.path.join(PROGRAM_DIR, "zelvora")):
            raise Failure(f"no installed program in {PROGRAM_DIR} (cmake --install {BUILD} --prefix {INSTALL})")
        if not self.user_folder:
            subprocess.run([os.path.join(SOURCE, "scripts/lib/demo-install"), INSTALL, self.demo], check=True,
                           stdout=subprocess.DEVNULL)
        if self.prepare:
            self.prepare(self)
        # Whether the company the program opens has its fiscal year already (the set-up is
        # asked only when it has none): the demo's company, or the installed template.
        self.fiscal_year_known = bool(self._fiscal_year_start())
        self._start_x()
        self._start_service()
        self.start()
        return self

    def __exit__(self, kind, value, tb):
        if kind is not None:
            try:
                self.shot("failure")
                # Where input was going: what a lost click or key needs to be told apart.
                where = self.x("xdotool", "getmouselocation", "--shell", check=False).split()
                print(f"zelsys: pointer {' '.join(where)}; focus {self.focused()}; windows {self.windows()}")
            except Exception:
                pass
            self._print_main_thread()
        self._stop_program()
        if getattr(self, "service", None) and self.service.poll() is None:
            self.service.terminate()
            try:
                self.service.wait(30)
            except subprocess.TimeoutExpired:
                self.service.kill()
                self.service.wait(10)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait(10)
        if kind is None:
            shutil.rmtree(self.tmp, ignore_errors=True)
        else:
            print(f"zelsys: kept {self.tmp} (program's output in {self.tmp}/program.log)")
            for log in ("program.log", "service.log"):  # what a run's log tail can show of why
                try:
                    with open(os.path.join(self.tmp, log), encoding="utf-8", errors="replace") as f:
                        lines = f.read().splitlines()[-15:]
                except OSError:
                    continue
                for line in lines:
                    print(f"{log}: {line[:300]}")
        return False

    def _print_main_thread(self):
        """Where the program's window thread stands: waiting in its event loop (the input
        went astray) or held in some work (the program hangs or is slow)."""
        if not self.proc or not self.running() or os.environ.get("ZEL_SYSTEM_GDB") or not shutil.which("gdb"):
            return
        pid = str(self.proc.pid)
        if self.clock and not FAKETIME_LIB:  # the faketime wrapper waits for the program, its child
            try:
                with open(f"/proc/{pid}/task/{pid}/children") as f:
                    pid = f.read().split()[0]
            except (OSError, IndexError):
                pass
        r = subprocess.run(["gdb", "-q", "-nx", "-batch", "-p", pid, "-ex", "thread 1", "-ex", "bt 40"],
                           capture_output=True, text=True, timeout=LIMIT)
        frames = []
        for line in r.stdout.splitlines():
            m = re.match(r"#\d+\s+(?:0x[0-9a-f]+ in )?(.+?) \(", line)
            if m:
                name = m.group(1)
                while "<" in name and re.search(r"<[^<>]*>", name):  # template arguments say little here
                    name = re.sub(r"<[^<>]*>", "", name)
                frames.append("::".join(name.split("::")[-2:]))
        text = " < ".join(frames) if frames else "(no stack: " + r.stderr.strip()[:200] + ")"
        for i in range(0, len(text), 280):  # a failed run's log shows 300 characters of a line
            print(("zelsys: window thread at " if i == 0 else "zelsys:   ") + text[i:i + 280])

    def _fiscal_year_start(self):
        db = os.path.join(self.demo, "Az1", "Dati", "Zelvora.fdb")
        if not os.path.exists(db):
            db = os.path.join(self.tmp, "modello.fdb")
            shutil.copyfile(os.path.join(PROGRAM_DIR, "Az0", "Dati", "Zelvora.fdb"), db)
        r = subprocess.run(["isql-fb", "-user", "SYSDBA", "-q", db], input="select '<' || trim(coalesce(VARIE, '')) "
                           "|| '>' from APP where ID = 8;\n", capture_output=True, text=True, timeout=LIMIT)
        found = [line.strip()[1:-1] for line in r.stdout.splitlines() if line.strip().startswith("<")]
        if db.endswith("modello.fdb"):
            os.remove(db)
        return found[0] if found else ""

    def _start_x(self):
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                                      "-noreset"], pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        with os.fdopen(r, "rb") as f:  # Xvfb writes its display number once it accepts clients
            number = f.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        self.display = ":" + number.decode()
        # A settings folder of the run's own: the toolkit keeps the file dialog's last folders
        # there, which scenarios running side by side would otherwise write into one file.
        self.env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb", ZELVORA_DIR=self.demo,
                        XDG_RUNTIME_DIR=self.tmp, XDG_DATA_HOME=self.data_home,
                        XDG_CONFIG_HOME=os.path.join(self.tmp, "config"),
                        PATH=self._fake_opener() + ":" + os.environ.get("PATH", ""))
        self.env.pop("WAYLAND_DISPLAY", None)
        # The program and its service run as on the firms' desktops, in Italian (the C
        # library writes 0,3 there); the tools that read the screen keep the caller's locale.
        self.desktop_env = {k: v for k, v in self.env.items() if not k.startswith("LC_") and k != "LANGUAGE"}
        self.desktop_env["LANG"] = DESKTOP_LOCALE
        # The program itself finds the user's data folder; the service is told it. Its log
        # traces the input it gets, which a failed run's tail shows.
        self.program_env = dict(self.desktop_env, ZEL_TRACE_INPUT="1")
        if self.user_folder:
            self.program_env.pop("ZELVORA_DIR")

    def _fake_opener(self):
        # The system's opener (a browser, a help viewer) is not ours: it records what it was asked to open.
        bindir = os.path.join(self.tmp, "bin")
        os.makedirs(bindir)
        opener = os.path.join(bindir, "xdg-open")
        with open(opener, "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.opened_urls}"\n')
        os.chmod(opener, 0o755)
        # The network's service discovery is outside this machine: the test network
        # announces no server.
        browser = os.path.join(bindir, "avahi-browse")
        with open(browser, "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(browser, 0o755)
        return bindir

    def _start_service(self):
        # The installation's user service, started beside the program as scripts/run does.
        self.service = None
        exe = os.path.join(PROGRAM_DIR, "ZelSvcU")
        self.service_log = open(os.path.join(self.tmp, "service.log"), "ab")
        self.service = subprocess.Popen([exe, "--local"], env=self.desktop_env, stdout=self.service_log,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        sock = os.path.join(self.demo, "Scambio", "ZelSvcU.sock")

        def ready():
            if self.service.poll() is not None:
                raise Failure(f"the user service ended at start (status {self.service.returncode})")
            return os.path.exists(sock)
        self.wait_for("the user service", ready)

    def start(self):
        self.known = set()  # a new run of the program may be given the same ids again
        self.log = open(os.path.join(self.tmp, "program.log"), "ab")
        cmd = [os.path.join(INSTALL, "bin", "zelvora")]
        env = self.program_env
        if self.clock and FAKETIME_LIB:
            # The timers keep the real monotonic clock: only the calendar moves.
            env = dict(env, LD_PRELOAD=FAKETIME_LIB, FAKETIME="@" + self.clock, FAKETIME_DONT_FAKE_MONOTONIC="1")
        elif self.clock:
            cmd = ["faketime", "-f", "@" + self.clock] + cmd
            env = dict(env, FAKETIME_DONT_FAKE_MONOTONIC="1")
        if os.environ.get("ZEL_SYSTEM_GDB"):  # a crash leaves its backtrace in program.log
            cmd = ["gdb", "-q", "-batch", "-return-child-result", "-ex", "run", "-ex", "bt", "--args"] + cmd
        self.proc = subprocess.Popen(cmd, env=env, stdout=self.log,
                                     stderr=subprocess.STDOUT, start_new_session=True)

    def start_on(self, clock):
        """The program started again on another day (`clock`, as faketime takes it), up to
        its main window."""
        self.clock = clock
        self.start()
        return self.start_to_main_window(first_start=False)

    def _stop_program(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait(10)

    def running(self):
        return self.proc.poll() is None

    def wait_exit(self, limit=LIMIT):
        try:
            return self.proc.wait(limit)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program did not end within {limit} s")

    # ---- reading the X server

    def x(self, *args, check=True):
        r = subprocess.run(list(args), env=self.env, capture_output=True, text=True)
        if check and r.returncode != 0:
            raise Failure(f"{' '.join(args)}: {r.stderr.strip()}")
        return r.stdout

    def windows(self):
        """The program's windows on screen (mapped top-level windows; an open menu is titled "zelvora")."""
        out = []
        ids = self.x("xdotool", "search", "--onlyvisible", "--class", "zelvora", check=False).split()
        for wid in ids:
            info = self.x("xwininfo", "-id", wid, check=False)
            if "Map State: IsViewable" not in info:
                continue
            title = info.split('"', 1)[1].rsplit('"', 1)[0] if '"' in info else ""
            vals = {}
            for line in info.splitlines():
                k, _, v = line.strip().partition(":")
                vals[k] = v.strip()
            try:
                out.append(Window(wid, title, int(vals["Absolute upper-left X"]), int(vals["Absolute upper-left Y"]),
                                  int(vals["Width"]), int(vals["Height"])))
            except (KeyError, ValueError):
                continue  # gone meanwhile
        self.known.update(w.id for w in out)
        return out

    def known_ids(self):
        """The windows known to be up now, however one listing of them turns out."""
        self.windows()
        return set(self.known)

    def titles(self):
        return sorted(w.title for w in self.windows())

    def wait_for(self, what, test, limit=LIMIT):
        """Polls until test() gives something true, which it returns."""
        end = time.monotonic() + limit
        while True:
            got = test()  # first: a window awaited to go is gone also when the program has ended
            if got:
                return got
            if self.proc and not self.running():
                raise Failure(f"the program ended (status {self.proc.returncode}) while waiting for {what}")
            if time.monotonic() > end:
                raise Failure(f"no {what} within {limit} s; windows: {self.windows()}")
            time.sleep(POLL)

    def wait_window(self, title, new_after=(), where=None, limit=LIMIT):
        """A window with this title that was not among `new_after` (ids), once it stands still."""
        def find():
            for w in self.windows():
                if w.title == title and w.id not in new_after and (where is None or where(w)):
                    return w
            return None
        return self.settled(self.wait_for(f'window "{title}"', find, limit))

    def settled(self, win, limit=LIMIT):
        """The window as it stands once two readings of its place, size and picture agree:
        the program may still move, size or lay out a window it has just mapped, and a
        click aimed by the first reading would miss."""
        def reading():
            info = self.x("xwininfo", "-id", win.id, check=False)
            vals = dict((k.strip(), v.strip()) for k, _, v in (line.partition(":") for line in info.splitlines()))
            try:
                where = (int(vals["Absolute upper-left X"]), int(vals["Absolute upper-left Y"]),
                         int(vals["Width"]), int(vals["Height"]))
            except (KeyError, ValueError):
                return None  # gone meanwhile: the caller's next step says so
            r = subprocess.run(["import", "-window", win.id, "-depth", "8", "rgb:-"], env=self.env,
                               capture_output=True)
            return where, hashlib.sha1(r.stdout).hexdigest() if r.returncode == 0 else ""
        last = [reading()]
        # A window that keeps drawing (a running progress bar) stands still by its place alone.
        picture_until = time.monotonic() + 2

        def still():
            time.sleep(POLL)
            now = reading()
            if now is None:
                return last[0] or ((win.x, win.y, win.w, win.h), "")
            if last[0] is not None and (now == last[0] or (now[0] == last[0][0] and time.monotonic() > picture_until)):
                return now
            last[0] = now
            return None
        (x, y, w, h), _ = self.wait_for(f"{win} to stand still", still, limit)
        return Window(win.id, win.title, x, y, w, h)

    def shown(self, win):
        """Whether this very window is on screen: asked of the window itself, since a search
        of the program's windows can miss one for a moment (while a menu closes)."""
        r = subprocess.run(["xwininfo", "-id", win.id], env=self.env, capture_output=True, text=True)
        return r.returncode == 0 and "Map State: IsViewable" in r.stdout

    def wait_dialog(self, before, what="the dialog", limit=LIMIT):
        """A window that was not among `before` (ids), neither the main window nor a menu or
        drop-down: the dialog a command opened, whatever its title."""
        def find():
            for w in self.windows():
                if w.id not in before and w.title not in ("Zelvora", "zelvora"):
                    return w
            return None
        return self.settled(self.wait_for(what, find, limit))

    def choose_file(self, dialog, path):
        """A file dialog: the path typed over its name field and taken with Enter. The field's
        completer may drop its list down as the path is typed and take the first Enter itself:
        Enter again while the dialog stays, as a user would. Done once the window under the
        dialog has drawn itself again where the dialog stood: until then the screen there still
        shows the dialog's folder list, whatever the program has put in its window meanwhile."""
        self.wait_focus(dialog)
        self.key("ctrl+a")
        self.type(path)
        # The dialog's top rows (its folder bar), where the completer's list never drops.
        top = (dialog.x, dialog.y, dialog.w, min(dialog.h, 32))
        covered = self.screen_signature(*top)
        for _ in range(3):
            self.key("Return")
            end = time.monotonic() + 3
            while self.shown(dialog) and time.monotonic() < end:
                time.sleep(POLL)
            if not self.shown(dialog):
                break
        self.wait_gone(dialog)
        self.wait_for(f"the screen under {dialog} to be drawn again", lambda: self.screen_signature(*top) != covered)

    def screen_signature(self, x, y, w, h):
        """The pixels of a region of the screen, whatever window shows there, as a signature."""
        return self.signature(Window("root", "", 0, 0, 0, 0), x, y, w, h)

    def wait_focus(self, win, limit=LIMIT):
        """Waits until this window holds the keyboard focus: keys sent before then go to
        the window that had it (the program takes the focus a moment after mapping or a click)."""
        self.wait_for(f"{win} to take the keys", lambda: self.focused() == win.id, limit)

    def wait_gone(self, win, limit=LIMIT):
        self.wait_for(f"{win} to close", lambda: not self.shown(win), limit)
        self.known.discard(win.id)

    def main_window(self):
        """The main window (titled "Zelvora", unlike the splash wider than the screen's half)."""
        return self.wait_window("Zelvora", where=lambda w: w.w > 640)

    # ---- input

    def click(self, win, x, y):
        """A left click at (x, y) from the window's top left (negative: from its right or bottom)."""
        ax = win.x + (x if x >= 0 else win.w + x)
        ay = win.y + (y if y >= 0 else win.h + y)
        # "--sync" waits for the pointer to move: a pointer already there would never report it.
        where = dict(line.split("=", 1) for line in self.x("xdotool", "getmouselocation", "--shell").split())
        before = self.focused()
        if before != win.id and win.title != "zelvora":
            # As a window manager does with a click in a window without the focus: the window
            # takes the focus first and then gets the press. Here, without one, the program
            # would make the window active only while it handles the press, and on a busy
            # display that activation can come between the press and its release.
            try:
                subprocess.run(["xdotool", "windowfocus", "--sync", win.id], env=self.env, capture_output=True,
                               timeout=5)
            except subprocess.TimeoutExpired:
                pass  # a window that takes no focus: the click itself tells
        if (int(where["X"]), int(where["Y"])) == (ax, ay):
            self.x("xdotool", "click", "1")
        else:
            self.x("xdotool", "mousemove", "--sync", str(ax), str(ay), "click", "1")
        if before != win.id and win.title != "zelvora":
            # The click gives the window the focus a moment later (or opens another that
            # takes it): keys typed before then would go to the window that had it.
            end = time.monotonic() + 2
            while self.focused() == before and time.monotonic() < end:
                time.sleep(POLL)

    def focused(self):
        """The window holding the keyboard focus."""
        return self.x("xdotool", "getwindowfocus", check=False).strip()

    def click_client(self, win, x, y):
        """A left click at (x, y) of a skinned form's client area (the form's own coordinates)."""
        self.click(win, CLIENT_X + x, CLIENT_Y + y)

    def close_program(self, main, answer):
        """The main window's close box, and its exit question answered "OK" or "Annulla"."""
        before = box_ids(self)
        self.click(main, *MAIN_CLOSE_BOX)
        box = self.wait_window("Attenzione !", new_after=before)
        self.shot(f"esci-{answer}")
        self.click(box, *message_buttons(box)[answer])
        self.wait_gone(box)

    def end_program(self, main):
        """Closes the program with "OK" to its exit question; the closing backup, due on
        a demo company that has none, runs through the backup window without a word and
        leaves its archive in the company's AutoBackup folder (a later run, one when it is
        due again). The program must end normally."""
        auto = os.path.join(self.demo, "Az1", "AutoBackup")

        def archives():
            return {f for f in os.listdir(auto) if f.upper().startswith("BACKUP")} if os.path.isdir(auto) else set()
        before = archives()
        self.close_program(main, "OK")
        status = self.wait_exit()
        self.shot("dopo-la-chiusura")
        check(status == 0, f"the program ends normally: status {status}")
        made = archives()
        check(made and len(made - before) <= 1, f"the closing backup's archive in AutoBackup: {sorted(made)}")

    def open_menu(self, main, i):
        """Opens the main window's i-th menu and waits for it to show."""
        self.click(main, *menu_title(i))
        return self.wait_window("zelvora")

    def choose(self, main, i, k):
        """Chooses the k-th command (from 0) of the main window's i-th menu with the keyboard,
        and waits for the menu to close: until then the open menu is itself a new window,
        and a search for what the command brought would find it."""
        menu = self.open_menu(main, i)
        self.key(*["Down"] * (k + 1), "Return")
        self.wait_gone(menu)

    def key(self, *keys):
        self.x("xdotool", "key", "--delay", "20", *keys)

    def type(self, text):
        self.x("xdotool", "type", "--delay", "20", text)

    def shot(self, label):
        """A screenshot of the whole screen, numbered by step."""
        self.step += 1
        path = os.path.join(self.artefacts, f"{self.step:02d}-{label}.png")
        self.x("import", "-window", "root", path)
        return path

    # ---- the program's own boxes

    def answer_box(self, box, button="single"):
        """Clicks a message box's button and waits for the box to go."""
        self.click(box, *message_buttons(box)[button])
        self.wait_gone(box)

    def start_to_main_window(self, warnings_after_main=None, privacy="Fine", first_start=True, fiscal_year="auto"):
        """From start to the main window: no box before it (the splash's driver check passes),
        then at a first start on a company without a fiscal year the set-up, confirmed with OK
        (`fiscal_year` a start date to type first, "" the one it proposes, "auto" a start
        six months back, so that no year-end warning follows on any day; None leaves it
        to the scenario), then the company's own start-up warnings, each closed with its
        button. At the installation's first start the privacy check comes next: `privacy`
        "Fine" closes it with its button, "pages" walks every page first; None leaves it
        to the scenario."""
        def main_or_box():
            for w in self.windows():
                if w.title == "Zelvora" and w.w > 640:
                    return ("main", w)
                if w.title == "Attenzione !":
                    return ("box", w)
            return None
        if warnings_after_main is None:
            warnings_after_main = DEMO_START_WARNINGS if first_start else 0
        kind, w = self.wait_for("main window", main_or_box)
        if kind == "box":
            self.shot("avviso-all-avvio")
            raise Failure("a warning box came up before the main window")
        main = self.settled(w)
        self.shot("finestra-principale")
        if first_start and fiscal_year is not None and not self.fiscal_year_known:
            self.fiscal_year_setup(fiscal_year)
        seen = set()
        for i in range(warnings_after_main):
            box = self.wait_window("Attenzione !", new_after=seen)
            seen.add(box.id)
            self.shot(f"avviso-{i + 1}")
            self.answer_box(box)
        if first_start and privacy:
            self.privacy_check(walk=privacy == "pages")
        return main

    def fiscal_year_setup(self, start=""):
        """The fiscal-year set-up of a new company: `start` typed over the proposed date
        (when given), then OK."""
        w = self.wait_window(FISCAL_TITLE)
        if start == "auto":
            start = mid_year_start()
        if start:
            self.fill(w, *FISCAL_START, start)
        self.shot("esercizio-contabile")
        self.click_client(w, *FISCAL_OK)
        self.wait_gone(w)
        return w

    def company_data(self, main, name, vat, fields=None, clicks=()):
        """The company data window ("?" menu, "Informazioni"): the company name and VAT
        number typed, `fields` (control name: text) of its form filled and its controls
        `clicks` clicked in turn, saved with OK."""
        def apri():
            self.choose(main, MENU_TITLES.index("?"), 3)
        w = expect(self, apri, "dati-azienda", boxes=0, window="Dati azienda")
        self.fill(w, COMPANY_PAGE[0] + 170 + 210, COMPANY_PAGE[1] + 10 + 13, name)  # Ragione sociale
        self.fill(w, COMPANY_PAGE[0] + 170 + 100, COMPANY_PAGE[1] + 208 + 10, vat)  # Partita iva
        for control, text in (fields or {}).items():
            self.fill_control(w, "Dati azienda", control, text)
        for control in clicks:
            self.click_control(w, "Dati azienda", control)
        self.shot("ragione-sociale-e-partita-iva")
        self.click_client(w, 200 + 52, 425 + 12)  # OK
        self.wait_gone(w)
        self.shot("dati-azienda-salvati")

    def open_toolbar(self, main, button, title):
        """A toolbar button of the main window, and the window it opens (returned)."""
        before = self.known_ids()
        self.click(main, *toolbar_button(TOOLBAR_BUTTONS.index(button)))
        w = self.wait_window(title, new_after=before)
        self.shot(f"apre-{button}")
        return w

    def navigator(self, win, button, hidden=()):
        """A button of a registry card's record navigator ("Nuovo", "Salva", ...); `hidden`
        the buttons the card does not show."""
        shown = [b for b in NAVIGATOR if b not in hidden]
        self.click_client(win, 32 * shown.index(button) + 16, NAVIGATOR_Y)

    def click_control(self, win, form, name):
        """A control of a window, found in its form file."""
        x, y = control_center(form, name)
        dx, dy = FORMS[form][1]
        self.click(win, dx + x, dy + y)

    def fill_control(self, win, form, name, text):
        """A field of a window, found in its form file: clicked, emptied, typed."""
        self.click_control(win, form, name)
        self.key("ctrl+a", "BackSpace")
        self.type(text)

    def fill(self, win, x, y, text):
        """A field of a skinned form at (x, y) of its client area: clicked, emptied, typed."""
        self.click_client(win, x, y)
        self.key("ctrl+a", "BackSpace")
        self.type(text)

    def privacy_check(self, walk=False):
        """The privacy check of a first start: it comes up over the main window; with `walk`
        every page is visited with "Successivo >"; "Fine" closes it."""
        w = self.wait_window(PRIVACY_TITLE)
        self.shot("privacy-" + PRIVACY_PAGES[0])
        if walk:
            for page in PRIVACY_PAGES[1:]:
                self.click_client(w, *PRIVACY_NEXT)
                if page in PRIVACY_CHECKED:  # a user waits for the page's verdict
                    self.wait_written(w, *PRIVACY_VERDICT, what=f"the verdict of {page}")
                self.shot("privacy-" + page)
        self.click_client(w, *PRIVACY_FINE)
        self.wait_gone(w)
        return w

    def written(self, win, x, y, w, h):
        """Whether a region of a skinned form's client area holds anything but its background."""
        png = os.path.join(self.tmp, "regione.png")
        self.x("import", "-window", win.id, "-crop", f"{w}x{h}+{CLIENT_X + x}+{CLIENT_Y + y}", "+repage", png)
        return float(self.x("convert", png, "-format", "%[fx:standard_deviation]", "info:").strip() or 0) > 0

    def wait_written(self, win, x, y, w, h, what):
        self.wait_for(what, lambda: self.written(win, x, y, w, h))

    def signature(self, win, x, y, w, h):
        """The pixels of a region of a window (its own coordinates), as a signature."""
        png = os.path.join(self.tmp, "regione.png")
        self.x("import", "-window", win.id, "-crop", f"{w}x{h}+{x}+{y}", "+repage", png)
        return self.x("convert", png, "-format", "%#", "info:").strip()

    def read_text(self, win, x, y, w, h, lines=False):
        """The text in a region of a window (its own coordinates), read by OCR as one line,
        or with `lines` as a block of several."""
        regione, png = os.path.join(self.tmp, "ocr-regione.png"), os.path.join(self.tmp, "ocr.png")
        self.x("import", "-window", win.id, "-crop", f"{w}x{h}+{x}+{y}", "+repage", regione)
        self.x("convert", regione, "-colorspace", "Gray", "-resize", "300%", "-bordercolor", "white", "-border", "20",
               png)
        return " ".join(self.x("tesseract", png, "-", "--psm", "6" if lines else "7").split())

    def wait_text(self, win, region, texts, what, lines=False):
        """Waits for a region of a window to read each of `texts` (OCR), as a user waits for a
        window to show what it was asked for before reading it: a window stands still before
        its rows are filled. The text read; a failure shows the last reading."""
        letto = [""]

        def mostra():
            letto[0] = self.read_text(win, *region, lines=lines)
            return all(t in letto[0] for t in texts)
        try:
            self.wait_for(what, mostra)
        except Failure:
            raise Failure(f"{what}: {list(texts)} not in {letto[0]!r}")
        return letto[0]

    def wait_changed(self, win, region, before, what):
        """Waits for a region of a window to show something other than `before` (its
        signature), as a user waits to see a click take effect before going on."""
        self.wait_for(what, lambda: self.signature(win, *region) != before)

    def ini_set(self, section, *entries):
        """Puts "key=value" entries first in a section of the installation's Zelvora.ini
        (the section added when missing), before any the file has of the same keys."""
        path = os.path.join(self.demo, "Zelvora.ini")
        with open(path, encoding="latin-1") as f:
            lines = f.read().splitlines()
        at = next((i for i, line in enumerate(lines) if line.strip().upper() == f"[{section.upper()}]"), None)
        if at is None:
            lines += [f"[{section}]", *entries]
        else:
            lines[at + 1:at + 1] = entries
        with open(path, "w", encoding="latin-1") as f:
            f.write("\n".join(lines) + "\n")

    def ini_value(self, section, key):
        """A value of the installation's Zelvora.ini (None when missing)."""
        import configparser
        ini = configparser.ConfigParser(interpolation=None, strict=False)
        ini.optionxform = str
        ini.read(os.path.join(self.demo, "Zelvora.ini"), encoding="latin-1")
        for name in ini.sections():
            if name.upper() == section.upper():
                for k, v in ini.items(name):
                    if k.upper() == key.upper():
                        return v
        return None

    def opened(self):
        if not os.path.exists(self.opened_urls):
            return []
        with open(self.opened_urls) as f:
            return f.read().splitlines()

    # ---- the company database (read once the program has ended: the embedded engine holds it)

    def sql(self, statement):
        db = os.path.join(self.demo, "Az1", "Dati", "Zelvora.fdb")
        r = subprocess.run(["isql-fb", "-user", "SYSDBA", "-q", db], input=statement + ";\n", capture_output=True,
                           text=True, timeout=LIMIT)
        if r.returncode != 0 or "Statement failed" in r.stderr:
            raise Failure(f"isql-fb: {r.stderr.strip()}")
        return r.stdout


def form_controls(form):
    """The controls of a window's form file by name: (left, top, width, height) in the
    window's client area, each nested control offset by its parents."""
    import re
    path = os.path.join(SOURCE, FORMS[form][0])
    stack, out = [], {}
    items = False  # inside a collection ("Columns = < item ... end ... end>"): its "end"s close no control
    with open(path, encoding="utf-8") as f:
        for line in f:
            text = line.strip()
            if items or text.endswith("= <"):
                items = not text.endswith(">")
                continue
            m = re.match(r"object (\w+): (\w+)", text)
            if m:
                stack.append({"name": m.group(1), "class": m.group(2), "Left": 0, "Top": 0, "Width": 0, "Height": 0,
                              "TabVisible": True})
                continue
            if text == "TabVisible = False" and stack:
                stack[-1]["TabVisible"] = False
                continue
            if text == "end" and stack:
                node = stack.pop()
                x, y = node["Left"], node["Top"]
                for parent in stack[1:]:
                    x += parent["Left"]
                    y += parent["Top"]
                    if parent["class"] == "TTabSheet":
                        x += TAB_SHEET[0] if parent["TabVisible"] else TAB_SHEET_HIDDEN[0]
                        y += TAB_SHEET[1] if parent["TabVisible"] else TAB_SHEET_HIDDEN[1]
                out[node["name"]] = (x, y, node["Width"], node["Height"])
                continue
            m = re.match(r"(Left|Top|Width|Height) = (-?\d+)$", text)
            if m and stack:
                stack[-1][m.group(1)] = int(m.group(2))
    return out


def control_center(form, name):
    x, y, w, h = form_controls(form)[name]
    return (x + max(w, 2) // 2, y + max(h, 2) // 2)


def mid_year_start(today=None):
    """The first day of the month six months before today, as the program writes dates."""
    import datetime
    today = today or datetime.date.today()
    month = today.month - 6
    year = today.year + (month - 1) // 12
    month = (month - 1) % 12 + 1
    return f"01/{month:02d}/{year}"


def company_rows(p, *ids):
    """Rows of the company record (table APP, column DATIAZIENDA), deciphered as the program reads them."""
    out = p.sql("select ID, DATIAZIENDA from APP where ID in (%s) order by ID" % ",".join(str(int(i)) for i in ids))
    rows = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0].isdigit():
            rows[int(parts[0])] = "" if parts[1] == "<null>" else parts[1]
    order = sorted(rows)
    r = subprocess.run([os.path.join(BUILD, "testing/system/zel_system_decifra"), os.path.join(p.demo, "Zelvora.ini")],
                       input="".join(rows[i] + "\n" for i in order), capture_output=True, text=True, check=True)
    return dict(zip(order, r.stdout.split("\n")))


def standards():
    """The public standards: shared/standards in the nearest folder above the sources."""
    d = os.path.abspath(SOURCE)
    while d != os.path.dirname(d):
        if os.path.isdir(os.path.join(d, "shared", "standards")):
            return os.path.join(d, "shared", "standards")
        d = os.path.dirname(d)
    raise Failure("shared/standards not found")


def check(cond, message):
    if not cond:
        raise Failure(message)


def toolbar_button(i):
    return (TOOLBAR_X0 + TOOLBAR_DX * i, TOOLBAR_Y)


def click_form(p, win, point, framed_from):
    """Clicks `point`, given in the form file's client coordinates: a window at least
    `framed_from` wide is drawn with its frame, so the client area starts inside it."""
    frame = (0, 0) if win.w < framed_from else (CLIENT_X, CLIENT_Y)
    p.click(win, frame[0] + point[0], frame[1] + point[1])


def menu_title(i):
    return (MENU_X0 + MENU_DX * i, MENU_Y)


def expect(p, action, label, boxes=1, address=None, window=None):
    """Does `action` and waits for what it brings: `boxes` warning boxes (each closed with
    its button as it shows), an `address` handed to the system's opener (with no network,
    one more box that says so instead), a `window` with that title (returned, left open)."""
    before_boxes, before_opened = box_ids(p), len(p.opened())
    answered = []
    action()

    def done():
        if address and len(p.opened()) > before_opened:
            check(address in p.opened()[before_opened], f"opened {p.opened()[before_opened:]}, expected {address}")
        opened = not address or len(p.opened()) > before_opened
        if len(answered) == boxes + (0 if opened else 1):
            if not window:
                return True
            for w in p.windows():
                if w.title == window:
                    return w
        for w in p.windows():
            if w.title == "Attenzione !" and w.id not in before_boxes and w.id not in answered:
                p.shot(f"{label}-{len(answered) + 1}" if boxes > 1 else label)
                answered.append(w.id)
                p.answer_box(w)
                return None
        return None
    got = p.wait_for(label, done)
    if window:
        got = p.settled(got)
    if window or not answered:
        p.shot(label)
    return got


def window_or_warning(p, action, label):
    """A command that opens either its window or its "... non registrata" warning: the
    new window is closed with its close box, the warning with its button."""
    before = p.known_ids()
    action()

    def found():
        for w in p.windows():
            if w.id not in before and w.title != "Zelvora":
                return w
        return None
    w = p.wait_for(label, found)
    p.shot(label)
    if w.title == "Attenzione !":
        p.answer_box(w)
        p.wait_gone(w)
    else:
        close_window(p, w)
    return w


def close_window(p, w):
    """Closes a window as a window manager's close box does."""
    p.x(os.path.join(BUILD, "testing/system/zel_system_chiudi"), str(w.id))
    p.wait_gone(w)


def box_ids(p):
    """What a box that comes next is told apart from: every window known to be up."""
    return p.known_ids()
