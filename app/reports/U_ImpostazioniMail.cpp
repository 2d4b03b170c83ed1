/*
 * Reads, creates, stores and deletes the mail accounts of MY_MAIL, and lists the mail sent. The
 * password is deciphered by Leggi and enciphered again by Salva with the same phrase, so the clear
 * text lives only in TContoMail. Reads join a transaction that is already running or open a short
 * read-only one; changes go through TTransazioneDati and count once committed. An account with key
 * 0 is a new one, and Salva gives it its key.
 */
#include "app/reports/U_ImpostazioniMail.h"

#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/reports/U_MyMail.h"
#include "platform/db/OpenDataset.h"

namespace zelvora {

namespace {

// Runs f in the current transaction when there is one, so that it also sees changes not yet
// committed. Otherwise it opens its own, and takes the result before the commit.
template <class F>
auto LeggiTr(TSQLConnection& dati, F f) {
    if (dati.InTransaction()) return f(*dati.Transazione());
    zel::db::Transaction tr(dati.Connessione(), zel::db::TransactionAccess::ReadOnly);
    auto r = f(tr);
    tr.Commit();
    return r;
}

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx: "Nicolò" is
// 7 bytes but 6 characters.
std::size_t Caratteri(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

TImpostazioniMail::TImpostazioniMail(TSQLConnection& dati, std::string frase, CAvviso avviso)
    : dati_(dati), frase_(std::move(frase)), avviso_(std::move(avviso)) {}

std::vector<int> TImpostazioniMail::Chiavi() {
    return LeggiTr(dati_, [](zel::db::Transaction& tr) {
        auto ds = zel::db::OpenDataset(tr, "SELECT ID_MY_MAIL FROM MY_MAIL ORDER BY ID_MY_MAIL");
        std::vector<int> out;
        // Rows are counted from 1 and columns from 0. The key must be a non-null integer, because
        // the pointer is not tested.
        for (int r = 1; r <= ds.RecordCount(); ++r) out.push_back(static_cast<int>(*ds.RowValue(r, 0).GetIf<std::int64_t>()));
        return out;
    });
}

TContoMail TImpostazioniMail::Leggi(int id) {
    TContoMail c;
    // Key 0 must stop here: TDbMyMail takes it as a request for the account with the lowest key.
    if (id <= 0) return c;
    TDbMyMail a(dati_, id, avviso_);
    // TDbMyMail copies the key from the row it finds, so a different key means that nothing was
    // read.
    if (a.ID_MY_MAIL != id) return c;
    c.ID_MY_MAIL = a.ID_MY_MAIL;
    c.FROM_NAME = a.FROM_NAME;
    c.FROM_MAIL = a.FROM_MAIL;
    c.FROM_COMPANY = a.FROM_COMPANY;
    c.SMTP_HOST = a.SMTP_HOST;
    c.SMTP_PORT = a.SMTP_PORT;
    c.AUTENTICAZIONE = a.AUTENTICAZIONE;
    c.SSL_TLS = a.SSL_TLS;
    c.USE_TLS = a.USE_TLS;
    c.LOGIN = a.LOGIN;
    c.Password = DecifraPswrdMail(a.PSWRD, frase_);
    c.BCC = a.BCC;
    c.SIGNATURE = a.SIGNATURE;
    c.CONFERMA = a.CONFERMA;
    c.TIPO = a.TIPO;
    c.DRIVER_SMARTCARD = a.DRIVER_SMARTCARD;
    return c;
}

// Nothing is stored here: the key stays 0, which makes Salva insert the account.
TContoMail TImpostazioniMail::Nuovo(const std::string& emailAzienda, const std::string& ragioneSociale) {
    TContoMail c;
    c.FROM_MAIL = emailAzienda;
    c.FROM_COMPANY = ragioneSociale;
    c.DRIVER_SMARTCARD = CartellaDiSistema() + "bit4opki.dll";
    return c;
}

// Sets both fields together, since MandaMail uses TLS only when SSL_TLS is 1 and USE_TLS is not 0.
void TImpostazioniMail::ImpostaSslTls(TContoMail& c, bool attivo) {
    c.SSL_TLS = attivo ? 1 : 0;
    c.USE_TLS = attivo ? 1 : 0;
}

int TImpostazioniMail::Salva(TContoMail& c) {
    // The limit counts characters, not bytes. The warning comes before the transaction opens, so a
    // message box waiting for the user does not hold it.
    if (Caratteri(c.FROM_NAME) > 35 && avviso_)
        avviso_("Attenzione alcuni provider non accettano un NOME superiore a 35 caratteri se il test dovesse dare "
                "errori ridurre il test");
    TTransazioneDati t(dati_);
    auto& tr = t.Tr();
    const bool nuovo = c.ID_MY_MAIL <= 0;
    int id = c.ID_MY_MAIL;
    if (nuovo) {
        auto k = zel::db::OpenDataset(tr, "SELECT ID FROM ID_MY_MAIL");
        id = static_cast<int>(k.Fields(0).AsLargeInt());
    }
    // With SSL_TLS at 0 the mode is stored as 0 whatever c holds: a USE_TLS of 3 is saved as 0,
    // though c keeps its 3.
    zel::db::Params p{{"ID", id},
                      {"FROM_NAME", c.FROM_NAME},
                      {"FROM_MAIL", c.FROM_MAIL},
                      {"FROM_COMPANY", c.FROM_COMPANY},
                      {"SMTP_HOST", c.SMTP_HOST},
                      {"SMTP_PORT", c.SMTP_PORT},
                      {"AUTENTICAZIONE", c.AUTENTICAZIONE},
                      {"SSL_TLS", c.SSL_TLS},
                      {"USE_TLS", c.SSL_TLS ? c.USE_TLS : 0},
                      {"LOGIN", c.LOGIN},
                      {"PSWRD", CifraPswrdMail(c.Password, frase_)},
                      {"BCC", c.BCC},
                      {"SIGNATURE", c.SIGNATURE},
                      {"CONFERMA", c.CONFERMA},
                      {"TIPO", c.TIPO},
                      {"DRIVER", c.DRIVER_SMARTCARD}};
    // The reader and certificate numbers of the smart card are set to 1 on insert; an update
    // leaves the stored ones alone.
    if (nuovo)
        tr.Execute("INSERT INTO MY_MAIL (ID_MY_MAIL, FROM_NAME, FROM_MAIL, FROM_COMPANY, SMTP_HOST, SMTP_PORT, "
                   "AUTENTICAZIONE, SSL_TLS, USE_TLS, LOGIN, PSWRD, BCC, SIGNATURE, CONFERMA, TIPO, LETTORE_SMARTCARD, "
                   "CERTIFICATO_SMARTCARD, DRIVER_SMARTCARD) VALUES (:ID, :FROM_NAME, :FROM_MAIL, :FROM_COMPANY, :SMTP_HOST, "
                   ":SMTP_PORT, :AUTENTICAZIONE, :SSL_TLS, :USE_TLS, :LOGIN, :PSWRD, :BCC, :SIGNATURE, :CONFERMA, :TIPO, 1, 1, "
                   ":DRIVER)",
                   p);
    else
        tr.Execute("UPDATE MY_MAIL SET FROM_NAME = :FROM_NAME, FROM_MAIL = :FROM_MAIL, FROM_COMPANY = :FROM_COMPANY, "
                   "SMTP_HOST = :SMTP_HOST, SMTP_PORT = :SMTP_PORT, AUTENTICAZIONE = :AUTENTICAZIONE, SSL_TLS = :SSL_TLS, "
                   "USE_TLS = :USE_TLS, LOGIN = :LOGIN, PSWRD = :PSWRD, BCC = :BCC, SIGNATURE = :SIGNATURE, "
                   "CONFERMA = :CONFERMA, TIPO = :TIPO, DRIVER_SMARTCARD = :DRIVER WHERE ID_MY_MAIL = :ID",
                   p);
    t.Commit();
    // Set after the commit, so that a failed save leaves a new account with no key and it can be
    // saved again as new.
    c.ID_MY_MAIL = id;
    return id;
}

void TImpostazioniMail::Cancella(int id) {
    TTransazioneDati t(dati_);
    // A key that does not exist deletes no row and raises nothing here.
    t.Tr().Execute("DELETE FROM MY_MAIL WHERE ID_MY_MAIL = :ID", {{"ID", id}});
    t.Commit();
}

zel::db::Dataset TImpostazioniMail::Spedite() {
    return LeggiTr(dati_, [](zel::db::Transaction& tr) {
        return zel::db::OpenDataset(tr, "SELECT * FROM P_MAIL_SPEDITE ORDER BY ID_MAIL_SPEDITE DESC");
    });
}

}  // namespace zelvora
