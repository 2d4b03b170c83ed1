"""A farmer's self-invoice written and sent: the demo company's certified mail points
at local IMAPS and SMTPS servers (a test CA trusted by the user service). A supplier
order for the farmer, "Autofattura produttori agricoli" ticked, "Salva": "OK" in
"Aggiunta allegati a fattura elettronica" writes the self-invoice and the program says
where to send it from. In "Invio / Ricezione documenti", "Autofatture", a click on the
row's "Stato" sends it: the user service mails the file to the SdI's address; the fake
SdI's delivery receipt for it comes back into the mailbox, the service takes it and
files it away. Once the program has ended, the self-invoice's row is delivered (2)
and holds the file that was mailed."""
import glob
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ordini_fornitori import MENU_MAGAZZINO, ORDINI, ORDINI_FORNITORI, cerca  # noqa: E402
import zelsys
from zelsys import check

CHIAVE = 990101
# The template's bank transfer at 30 days and VAT code at 10 %; the order is on its
# default supplier order name.
BONIFICO, IVA_10 = 2, 8
FORM_LARGO = 1000
BOT_AUTOF = (236 + 55, 6 + 14)
# The self-invoices list's "Stato" column (after 80+120+200+60+90) on its first row.
AUTOF_STATO = (550 + 85, 90)
ALLEGATI = "Aggiunta allegati a fattura elettronica"
zelsys.FORMS[ALLEGATI] = ("app/documents/windows/U_TrascinaFile.zfm", (0, 0))
posta = {}
# The firm as the e-invoices name it: company record rows (name, address, postcode and
# town, province, VAT number, tax code, tax regime).
AZIENDA = ["0=ALFA SRL", "1=VIA ROMA 1", "2=12042BRA", "3=CN", "10=01234567890", "32=01234567890", "43=RF01"]


def avvia_posta(p, righe):
    """The mail servers and the company record's rows for them and `righe`, enciphered with
    the demo's keys, written; the user service started next trusts the servers' CA."""
    helper = subprocess.Popen([os.path.join(zelsys.BUILD, "testing/system/zel_system_posta"),
                               os.path.join(p.demo, "Zelvora.ini"), os.path.join(p.tmp, "posta")] + righe,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    posta["helper"] = helper
    sql = []
    for riga in helper.stdout:
        riga = riga.rstrip("\n")
        if riga == "pronto":
            break
        chiave, valore = riga.split(" ", 1)
        if chiave == "sql":
            sql.append(valore)
        else:
            posta[chiave] = valore
    check("maildir" in posta, f"the mail servers started: {posta}")
    os.environ["SSL_CERT_FILE"] = posta["ca"]
    p.sql("\n".join(sql) + "\nCOMMIT")


def ferma_posta():
    posta["helper"].stdin.close()
    posta["helper"].wait(30)


def consegna(p, mail):
    """The fake SdI's delivery receipt for `mail`, put in the mailbox the service reads, then
    waited for until the service has taken it and filed it away."""
    r = subprocess.run(["/usr/bin/python3", os.path.join(zelsys.SOURCE, "service/sdi/tests/servers/fake_sdi.py"), mail,
                        "RC", posta["maildir"], "pec@az1.test", "120", "--standards", zelsys.standards(), "--sign",
                        posta["provcrt"], posta["provkey"], "--sdi-id", "1"], capture_output=True, text=True, timeout=60)
    check(r.returncode == 0, f"the fake SdI answered: {r.stderr}")
    posta["helper"].stdin.write("own\n")
    posta["helper"].stdin.flush()
    posta["helper"].stdout.readline()
    p.wait_for("the receipt taken and filed away", lambda: archiviate() or None, limit=2 * zelsys.LIMIT)


def prepare(p):
    avvia_posta(p, AZIENDA)
    p.sql(f"""
INSERT INTO FORN (ID_FOR, RAG, INDI, CAP, LOCALITA, PROV, NAZIONE, PIVA, CFIS, ID_PAG) VALUES ({CHIAVE},
  'AZIENDA AGRICOLA VERDI', 'LOC. CAMPI 3', '12042', 'BRA', 'CN', 'ITALIA', '02345678901', '02345678901', {BONIFICO});
INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, ACQ, D, ID_IVA) VALUES ({CHIAVE}, {CHIAVE}, 'Olive da olio',
  'OL1', 1, -1, 90.91, 0, {IVA_10});
COMMIT""")


def clic(p, win, punto):
    cornice = (0, 0) if win.w == FORM_LARGO - 16 else (zelsys.CLIENT_X, zelsys.CLIENT_Y)
    p.click(win, cornice[0] + punto[0], cornice[1] + punto[1])


def mail_inviate():
    return sorted(glob.glob(os.path.join(posta["sink"], "*.eml")))


def archiviate():
    # The service's archive folder under the inbox, messages new or seen.
    return [f for sub in ("new", "cur") for f in glob.glob(os.path.join(posta["maildir"], ".INBOX.ZelArchiviate", sub, "*"))]


def run(p):
    try:
        invia(p)
    finally:
        ferma_posta()


def invia(p):
    main = p.start_to_main_window()
    prima = p.known_ids()
    p.choose(main, MENU_MAGAZZINO, ORDINI_FORNITORI)
    w = p.wait_window(ORDINI, new_after=prima)
    cerca(p, w, "ID_FOR", "azienda agricola", "fornitore")
    cerca(p, w, "Articolo", "olive da", "articolo")
    p.fill_control(w, ORDINI, "Quantita", "1")
    p.click_control(w, ORDINI, "BtnAggiungi")
    p.click_control(w, ORDINI, "AUTOFATTURA")
    p.shot("ordine-autofattura")
    prima = p.known_ids()
    p.click_control(w, ORDINI, "BtnSalva")
    allegati = p.wait_window(ALLEGATI, new_after=prima)
    p.shot("allegati")
    esito = zelsys.expect(p, lambda: p.click_control(allegati, ALLEGATI, "BtnOk"), "autofattura-creata")
    zelsys.close_window(p, w)

    prima = p.known_ids()
    p.choose(main, zelsys.MENU_TITLES.index("Vendite"), 5)
    desk = p.wait_window("Invio / Ricezione documenti", new_after=prima)
    clic(p, desk, BOT_AUTOF)
    p.shot("autofatture")
    clic(p, desk, AUTOF_STATO)
    mail = p.wait_for("the self-invoice mailed to the SdI", lambda: mail_inviate() or None)[0]
    p.shot("autofattura-inviata")
    consegna(p, mail)
    p.shot("ricevuta-presa")
    zelsys.close_window(p, desk)
    p.end_program(main)

    righe = p.sql(f"SELECT '<' || STATOSDI || '|' || TRIM(NOMEFILESDI) || '>' FROM SDIAUTO")
    trovate = [r.strip()[1:-1].split("|") for r in righe.splitlines() if r.strip().startswith("<")]
    check(len(trovate) == 1, f"one self-invoice: {righe}")
    stato, nome = trovate[0]
    check(stato == "2", f"the self-invoice is delivered: {trovate}")
    with open(mail, errors="replace") as f:
        check("filename=" + nome in f.read(), f"the mail carries the self-invoice's file {nome}")
