#!/usr/bin/python3
"""Stands in for the exchange system and the certified-mail providers: reads one
mail the SMTPS sink received from the firm and delivers into the firm's maildir
what would come back for it, in the real formats:

- a message of the SdI about the invoice (RC, NS, MC, NE-EC01, NE-EC02, DT, AT;
  and EC, SE, which the SdI sends only to an invoice's recipient): the notice
  file named and numbered as the SdI names it (RC, NS and NE are the held
  samples, re-addressed to the file sent; the others are built to the SdI's
  schema, whose ds:Signature they borrow from a sample), inside the SdI's
  certified mail (postacert.eml) inside the provider's envelope with its
  receipt data (daticert.xml); the attestation of an invoice that could not be
  delivered (AT) travels, as the SdI sends it, in a ZIP archive with the
  invoice file it is about;
- a receipt of the firm's own provider about the mail (accettazione,
  avvenuta-consegna with the mail itself inside, errore-consegna);
- FI: an invoice of a supplier for the firm (sent.eml is then the invoice file,
  plain or signed), with its metadata file (the held sample re-addressed).

Every notice is checked against the SdI's schema before it is delivered. With
--sign the envelope is signed by the provider (S/MIME, multipart/signed);
--tamper changes it after signing; --mittente forges the sender a provider's
receipt names. Prints the delivered message's Message-ID.

usage: fake_sdi.py sent.eml KIND maildir firm-address minutes-ago --standards DIR
                   [--sdi-id N] [--sign CRT KEY] [--tamper] [--mittente ADDR]"""
import argparse, email, email.policy, email.utils, io, os, re, subprocess, sys, tempfile, time, uuid, zipfile
from email.message import EmailMessage

SDI = "sdi01@pec.fatturapa.it"
TYPES = "http://www.fatturapa.gov.it/sdi/messaggi/v1.0"
DSIG = "http://www.w3.org/2000/09/xmldsig#"
SDI_KINDS = {"RC": "RC_001", "NS": "NS_001", "MC": "MC_001", "NE-EC01": "NE_001", "NE-EC02": "NE_002",
             "DT": "DT_001", "AT": "AT_001", "EC": "EC_001", "SE": "SE_001"}
RECEIPTS = {"accettazione": "ACCETTAZIONE", "avvenuta-consegna": "CONSEGNA",
            "errore-consegna": "AVVISO DI MANCATA CONSEGNA"}

p = argparse.ArgumentParser()
p.add_argument("sent")
p.add_argument("kind", choices=list(SDI_KINDS) + list(RECEIPTS) + ["FI"])
p.add_argument("maildir")
p.add_argument("firm")
p.add_argument("ago", type=int)
p.add_argument("--standards", required=True)
p.add_argument("--sdi-id", default="111")
p.add_argument("--sign", nargs=2, metavar=("CRT", "KEY"))
p.add_argument("--tamper", action="store_true")
p.add_argument("--mittente")
a = p.parse_args()

if a.kind == "FI":
    sent, sent_name = None, os.path.basename(a.sent)
else:
    with open(a.sent, "rb") as f:
        sent = email.message_from_binary_file(f, policy=email.policy.default)
    names = [x.get_filename() for x in sent.iter_attachments() if x.get_filename()]
    assert sent["To"].addresses[0].addr_spec == SDI, sent["To"]
    assert names and re.search(r"\.xml(\.p7m)?$", names[0], re.I), names
    sent_name = names[0]
    sent_bytes = next(x for x in sent.iter_attachments() if x.get_filename() == sent_name).get_content()
base = re.sub(r"\.xml(\.p7m)?$", "", sent_name, flags=re.I)
when = time.time() - a.ago * 60
samples = os.path.join(a.standards, "sdi", "samples")


def sample(kind):
    number = "12001" if kind == "MT" else "11111"
    with open(os.path.join(samples, "IT01234567890_%s_%s_001.xml" % (number, kind)), encoding="utf-8") as f:
        return f.read()


SIGNATURE = re.search(r"<ds:Signature .*</ds:Signature>", sample("RC"), re.S).group(0)
STAMP = time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(when)) + "Z"


def built(root, body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<types:%s xmlns:types="%s" xmlns:ds="%s" versione="1.0">%s%s'
            "</types:%s>\n" % (root, TYPES, DSIG, body, SIGNATURE, root))


def notice(kind):
    ident = "<IdentificativoSdI>%s</IdentificativoSdI>" % a.sdi_id
    name = "<NomeFile>%s</NomeFile>" % sent_name
    if kind in ("RC", "NS", "NE-EC01", "NE-EC02", "FI"):
        text = sample("MT") if kind == "FI" else sample(kind[:2])
        text = re.sub(r"<NomeFile>[^<]*</NomeFile>", name, text)
        text = re.sub(r"<IdentificativoSdI>[^<]*</IdentificativoSdI>", ident, text)
        return text.replace("<Esito>EC01</Esito>", "<Esito>EC02</Esito>") if kind == "NE-EC02" else text
    if kind == "MC":
        return built("NotificaMancataConsegna", ident + name + "<DataOraRicezione>%s</DataOraRicezione>"
                     "<Descrizione>Casella del destinatario non raggiungibile</Descrizione><MessageId>9001</MessageId>"
                     % STAMP)
    if kind == "AT":
        return built("AttestazioneTrasmissioneFattura", ident + name + "<DataOraRicezione>%s</DataOraRicezione>"
                     "<Destinatario><Codice>AAA111</Codice><Descrizione>Amministrazione di prova</Descrizione>"
                     "</Destinatario><MessageId>9002</MessageId><HashFileOriginale>00</HashFileOriginale>" % STAMP)
    if kind == "DT":
        return built("NotificaDecorrenzaTermini", ident + name + "<Descrizione>Decorrenza termini</Descrizione>"
                     "<MessageId>9003</MessageId>")
    if kind == "EC":
        return built("NotificaEsitoCommittente", ident + "<Esito>EC01</Esito><MessageIdCommittente>9004"
                     "</MessageIdCommittente>")
    return built("ScartoEsitoCommittente", ident + "<Scarto>EN01</Scarto><MessageId>9005</MessageId>")


def valid(text, name):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        r = subprocess.run(["xmllint", "--noout", "--nonet", "--schema",
                            os.path.join(a.standards, "sdi", "xsd", "MessaggiTypes_v1.1.xsd"), path],
                           capture_output=True, text=True)
        assert r.returncode == 0, r.stderr


def daticert(tipo, errore, mittente, destinatari, oggetto, msgid="", esteso=""):
    dati = "<gestore-emittente>Gestore di prova</gestore-emittente><data zona=\"+0100\"><giorno>%s</giorno>" \
           "<ora>%s</ora></data><identificativo>%s</identificativo>" % (
               time.strftime("%d/%m/%Y", time.localtime(when)), time.strftime("%H:%M:%S", time.localtime(when)),
               uuid.uuid4())
    if msgid:
        dati += "<msgid>&lt;%s&gt;</msgid>" % msgid
    if tipo == "avvenuta-consegna":
        dati += "<ricevuta tipo=\"completa\"/><consegna>%s</consegna>" % SDI
    if esteso:
        dati += "<errore-esteso>%s</errore-esteso>" % esteso
    return ('<?xml version="1.0" encoding="UTF-8"?><postacert tipo="%s" errore="%s"><intestazione>'
            "<mittente>%s</mittente><destinatari tipo=\"certificato\">%s</destinatari><risposte>%s</risposte>"
            "<oggetto>%s</oggetto></intestazione><dati>%s</dati></postacert>") % (
        tipo, errore, mittente, destinatari, mittente, oggetto, dati)


date = email.utils.formatdate(when, localtime=True)
body = EmailMessage()
if a.kind in SDI_KINDS or a.kind == "FI":
    xml_name = "%s_%s.xml" % (base, SDI_KINDS.get(a.kind, "MT_001"))
    xml = notice(a.kind)
    valid(xml, xml_name)
    inner = EmailMessage()
    inner["From"] = SDI
    inner["To"] = a.firm
    inner["Subject"] = ("Invio File %s" if a.kind == "FI" else "Notifica del SdI per il file %s") % sent_name
    inner["Date"] = date
    inner["Message-ID"] = "<%s@pec.fatturapa.it>" % uuid.uuid4()
    inner.set_content("Notifica del Sistema di Interscambio.")
    if a.kind == "FI":
        with open(a.sent, "rb") as f:
            inner.add_attachment(f.read(), maintype="application", subtype="octet-stream", filename=sent_name)
    if a.kind == "AT":
        archive = io.BytesIO()
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr(sent_name, sent_bytes if isinstance(sent_bytes, bytes) else sent_bytes.encode("utf-8"))
            z.writestr(xml_name, xml.encode("utf-8"))
        inner.add_attachment(archive.getvalue(), maintype="application", subtype="zip",
                             filename="%s_%s.zip" % (base, SDI_KINDS[a.kind]))
    else:
        inner.add_attachment(xml.encode("utf-8"), maintype="application", subtype="xml", filename=xml_name)
    body.set_content("Messaggio di posta certificata")
    body.add_attachment(daticert("posta-certificata", "nessuno", SDI, a.firm, inner["Subject"]).encode(),
                        maintype="application", subtype="xml", filename="daticert.xml")
    body.add_attachment(inner, disposition="attachment", filename="postacert.eml")
    headers = [("From", "\"Per conto di: %s\" <posta-certificata@pec.fatturapa.it>" % SDI),
               ("Subject", "POSTA CERTIFICATA: " + inner["Subject"]), ("X-Trasporto", "posta-certificata"),
               ("X-Riferimento-Message-ID", inner["Message-ID"]),
               ("Message-ID", "<opec.%s@pec.fatturapa.it>" % uuid.uuid4())]
else:
    domain = "pec." + a.firm.split("@", 1)[1]
    orig = sent["Message-ID"].strip().strip("<>")
    failed = a.kind == "errore-consegna"
    body.set_content("Ricevuta del gestore di posta certificata")
    body.add_attachment(daticert(a.kind, "no-dest" if failed else "nessuno", a.mittente or a.firm, SDI, sent["Subject"], orig,
                                 "5.1.1 - Casella di destinazione inesistente" if failed else "").encode(),
                        maintype="application", subtype="xml", filename="daticert.xml")
    if a.kind == "avvenuta-consegna":  # the complete receipt carries the mail delivered
        with open(a.sent, "rb") as f:
            original = email.message_from_binary_file(f, policy=email.policy.default)
        body.add_attachment(original, disposition="attachment", filename="postacert.eml")
    headers = [("From", "posta-certificata@" + domain), ("Subject", "%s: %s" % (RECEIPTS[a.kind], sent["Subject"])),
               ("X-Ricevuta", a.kind), ("X-Riferimento-Message-ID", "<%s>" % orig),
               ("Message-ID", "<%s@%s>" % (uuid.uuid4(), domain))]
headers += [("To", a.firm), ("Date", date)]

entity = body.as_bytes(policy=email.policy.SMTP)
if a.sign:
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "body.eml")
        with open(path, "wb") as f:
            f.write(entity)
        entity = subprocess.run(["openssl", "smime", "-sign", "-in", path, "-signer", a.sign[0], "-inkey", a.sign[1],
                                 "-crlfeol"], check=True, capture_output=True).stdout
if a.tamper:
    assert b"di posta certificata" in entity or b"gestore di posta" in entity
    entity = entity.replace(b"di posta certificata", b"di posta certificatA", 1).replace(
        b"gestore di posta", b"gestore di postA", 1)
mail = b"".join(("%s: %s\r\n" % h).encode() for h in headers) + entity

name = "%d.%s.fakesdi" % (time.time(), uuid.uuid4().hex)
tmp = os.path.join(a.maildir, "tmp", name)
with open(tmp, "wb") as f:
    f.write(mail)
os.rename(tmp, os.path.join(a.maildir, "new", name))
print(dict(headers)["Message-ID"])
