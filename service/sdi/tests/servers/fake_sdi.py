#!/usr/bin/python3
"""Stands in for the exchange system (and the certified-mail provider): reads
one mail the sink received, checks that it carries the invoice, and delivers the
SdI's signed delivery receipt (the official sample) into the firm's maildir as
the provider would: a certified-mail envelope with daticert.xml and the SdI's
message (postacert.eml) holding the receipt.

usage: fake_sdi.py sent.eml receipt.xml maildir firm-address received-minutes-ago"""
import email, email.policy, email.utils, os, sys, time, uuid
from email.message import EmailMessage

sent, receipt, maildir, firm, ago = sys.argv[1:6]
with open(sent, "rb") as f:
    msg = email.message_from_binary_file(f, policy=email.policy.default)
names = [p.get_filename() for p in msg.iter_attachments()]
assert msg["To"].addresses[0].addr_spec == "sdi01@pec.fatturapa.it", msg["To"]
assert any(n and n.lower().endswith(".xml") for n in names), names

when = email.utils.formatdate(time.time() - int(ago) * 60, localtime=True)
with open(receipt, "rb") as f:
    rc = f.read()
inner = EmailMessage()
inner["From"] = "sdi01@pec.fatturapa.it"
inner["To"] = firm
inner["Subject"] = "Ricevuta di consegna"
inner["Date"] = when
inner["Message-ID"] = "<%s@pec.fatturapa.it>" % uuid.uuid4()
inner.set_content("Ricevuta di consegna del file.")
inner.add_attachment(rc, maintype="application", subtype="xml", filename=os.path.basename(receipt))

daticert = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<postacert tipo=\"posta-certificata\" errore=\"nessuno\"><intestazione>"
            "<mittente>sdi01@pec.fatturapa.it</mittente><destinatari tipo=\"certificato\">%s</destinatari>"
            "<risposte>sdi01@pec.fatturapa.it</risposte><oggetto>Ricevuta di consegna</oggetto></intestazione>"
            "<dati><gestore-emittente>SdI</gestore-emittente><data zona=\"+0100\"><giorno>01/01/2026</giorno>"
            "<ora>10:00:00</ora></data><identificativo>%s</identificativo></dati></postacert>") % (firm, uuid.uuid4())
outer = EmailMessage()
outer["From"] = "\"Per conto di: sdi01@pec.fatturapa.it\" <posta-certificata@pec.fatturapa.it>"
outer["To"] = firm
outer["Subject"] = "POSTA CERTIFICATA: Ricevuta di consegna"
outer["Date"] = when
outer["Message-ID"] = "<opec.%s@pec.fatturapa.it>" % uuid.uuid4()
outer["X-Trasporto"] = "posta-certificata"
outer["X-Riferimento-Message-ID"] = inner["Message-ID"]
outer.set_content("Messaggio di posta certificata")
outer.add_attachment(daticert.encode(), maintype="application", subtype="xml", filename="daticert.xml")
outer.add_attachment(inner, disposition="attachment", filename="postacert.eml")

name = "%d.%s.fakesdi" % (time.time(), uuid.uuid4().hex)
tmp = os.path.join(maildir, "tmp", name)
with open(tmp, "wb") as f:
    f.write(outer.as_bytes())
os.rename(tmp, os.path.join(maildir, "new", name))
print(outer["Message-ID"])
