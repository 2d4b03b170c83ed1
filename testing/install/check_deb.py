"""The Debian package as a user's machine gets it.

The package the test run built (cpack -G DEB into <build>/package) is unpacked
into a temporary root (dpkg-deb -x). Checked there: every program, library and
file the suite looks for in its program folder, every name its Depends,
Recommends and Suggests give is a real Debian package (apt-cache), every
program finds its libraries, and the unpacked program starts as a new user
would start it: its first start lays out the user's data folder with company 1
and shows the main window (--screenshot). Then that company is set back to
schema version 624 and the program started again must climb it to the newest
version with the installed instruction file, which stays as shipped.

usage: check_deb.py <package folder> <source folder>
"""
import glob
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

PROGRAM = "usr/lib/zelvora"
# What the main program, the user service and the helpers look for in the
# program folder, by name (pictures, templates and the catalogue come from the
# source tree's data/ below).
FILES = [
    "usr/bin/zelvora",
    "usr/share/applications/zelvora.desktop",
    "usr/share/icons/hicolor/64x64/apps/zelvora.png",
    f"{PROGRAM}/zelvora",
    f"{PROGRAM}/ZelSvcU",
    f"{PROGRAM}/libZelSvc.so",
    f"{PROGRAM}/ZWH.UI",
    f"{PROGRAM}/ZelSign",
    f"{PROGRAM}/wkhtmltox.bin",
    f"{PROGRAM}/libwkhtmltox.so",
    f"{PROGRAM}/Zel2Prestashop.bin",
    f"{PROGRAM}/ZelBackup",
    f"{PROGRAM}/ZelAdmin",
    "usr/share/polkit-1/actions/it.zelvora.policy",
    f"{PROGRAM}/W32SLM1.DLL",
    f"{PROGRAM}/W32SLS1.DLL",
    f"{PROGRAM}/AggDB.ZelDB",
    f"{PROGRAM}/Az0/Dati/Zelvora.fdb",
] + [f"{PROGRAM}/Az0/Anno{n}/Zelvora.fdb" for n in range(1, 20)]
PROGRAMS = ["zelvora", "ZelSvcU", "ZWH.UI", "ZelSign", "wkhtmltox.bin", "Zel2Prestashop.bin", "ZelBackup", "ZelAdmin"]
LIMIT = 300


class Failure(AssertionError):
    pass


def check(cond, message):
    if not cond:
        raise Failure(message)


def run(*args, **kw):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=LIMIT, **kw)


def package_names(field):
    """The package names of a Depends-like field (versions and alternatives dropped)."""
    names = []
    for part in field.split(","):
        for alt in part.split("|"):
            name = re.sub(r"\(.*?\)|:\w+", "", alt).strip()
            if name:
                names.append(name)
    return names


def shipped(source):
    """The files of data/Res and data/Report, as the program folder holds them."""
    out = []
    for sub in ("Res", "Report"):
        base = os.path.join(source, "data", sub)
        for dirpath, _, files in os.walk(base):
            for f in files:
                if f != "README.md":
                    out.append(os.path.join(PROGRAM, sub, os.path.relpath(os.path.join(dirpath, f), base)))
    return out


def sql(db, statement):
    r = run("isql-fb", "-user", "SYSDBA", "-q", db, input=statement + ";\n")
    check(r.returncode == 0 and "Statement failed" not in r.stderr, f"isql-fb {db}: {r.stderr.strip()}")
    return r.stdout


def version(db):
    out = sql(db, "select trim(VARIE) from APP where ID = 41")
    found = re.findall(r"^\s*(\d+)\s*$", out, re.M)
    check(found, f"no schema version in {db}: {out!r}")
    return int(found[-1])


def start(root, home, shot):
    """The unpacked program started once as a user with no settings of their own."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(("ZELVORA_", "XDG_", "QT_"))}
    env.update(HOME=home, LANG="it_IT.UTF-8")
    r = run("xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", os.path.join(root, "usr/bin/zelvora"),
            "--screenshot", shot, env=env)
    output = r.stdout + r.stderr
    check(r.returncode == 0, f"the program ended with status {r.returncode}:\n{output}")
    check(os.path.getsize(shot) > 0, f"no screenshot in {shot}:\n{output}")
    return output


def md5(path):
    with open(path, "rb") as f:
        return hashlib.md5(f.read()).hexdigest()


def main(folder, source):
    debs = sorted(glob.glob(os.path.join(folder, "zelvora_*.deb")), key=os.path.getmtime)
    check(debs, f"no package in {folder}: the test run builds it (cpack --config <build>/CPackConfig.cmake "
                f"-G DEB -B {folder})")
    deb = debs[-1]
    tmp = tempfile.mkdtemp(prefix="zel_deb_")
    try:
        root = os.path.join(tmp, "root")
        r = run("dpkg-deb", "-x", deb, root)
        check(r.returncode == 0, f"dpkg-deb -x {deb}: {r.stderr}")

        missing = [f for f in FILES + shipped(source) if not os.path.exists(os.path.join(root, f))]
        check(not missing, f"not in the package: {missing}")

        with open(os.path.join(root, "usr/share/polkit-1/actions/it.zelvora.policy"), encoding="utf-8") as f:
            policy = f.read()
        for name in ("ZelAdmin", "ZelSign"):
            check(f">/{PROGRAM}/{name}</annotate>" in policy, f"the polkit action of {name} names another path")

        for field in ("Depends", "Recommends", "Suggests"):
            value = run("dpkg-deb", "-f", deb, field).stdout.strip()
            check(field != "Depends" or value, "the package has no Depends")
            unknown = [n for n in package_names(value)
                       if run("apt-cache", "show", "--no-all-versions", n).returncode != 0]
            check(not unknown, f"{field} names packages Debian does not have: {unknown}")

        for name in PROGRAMS + ["libZelSvc.so", "libwkhtmltox.so", "W32SLM1.DLL"]:
            out = run("ldd", os.path.join(root, PROGRAM, name)).stdout
            check("not found" not in out, f"{name} misses libraries:\n{out}")

        home = os.path.join(tmp, "home")
        os.makedirs(home)
        output = start(root, home, os.path.join(tmp, "primo-avvio.png"))
        data = os.path.join(home, ".local/share/zelvora")
        company = os.path.join(data, "Az1/Dati/Zelvora.fdb")
        for f in ("Zelvora.ini", "Res/Data.ini", "Az1/Dati/Zelvora.fdb", "Az1/Anno1/Zelvora.fdb"):
            check(os.path.exists(os.path.join(data, f)), f"the first start did not lay out {f}:\n{output}")
        newest = version(company)

        instructions = os.path.join(root, PROGRAM, "AggDB.ZelDB")
        shipped_md5 = md5(instructions)
        sql(company, "update APP set VARIE = '624' where ID = 41; commit")
        output = start(root, home, os.path.join(tmp, "dopo-aggiornamento.png"))
        check("Errore" not in output, f"the upgrade from 624 reported an error:\n{output}")
        check(version(company) == newest, f"the company climbed to {version(company)}, not {newest}:\n{output}")
        check(md5(instructions) == shipped_md5, "the installed instruction file was written")
        check(os.path.exists(os.path.join(data, "AggDB.esito.ZelDB")), "no log of the upgrade's run")
        print(f"check_deb: {os.path.basename(deb)}: files, Depends, libraries, first start and the climb "
              f"from 624 to {newest}: all right")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    try:
        main(sys.argv[1], sys.argv[2])
    except Failure as e:
        print(f"check_deb: {e}", file=sys.stderr)
        sys.exit(1)
