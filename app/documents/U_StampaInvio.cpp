/*
 * Prints saved documents and hands e-invoices to the SdI on the document editor's behalf, turning
 * expected failures into a TEsitoOperazione whose message can be shown. Printing goes through one
 * guard that checks the document and the report host before calling it. An invoice goes from
 * builder to optional signing to request to service, and its progress is kept in PN (SDIAUTO for
 * self-invoices) as a state. The two senders record state 7 at opposite moments: invoices after
 * the service accepts, self-invoices before it is asked. The class at the end implements the
 * service over a plain function that carries the bytes.
 */
#include "app/documents/U_StampaInvio.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "app/core/U_FunzioniDatabase.h"
#include "platform/core/Text.h"
#include "platform/os/Process.h"

namespace zelvora {

// Trailing separators go first, because a path ending in one has an empty filename and the number
// would be lost. A folder name of two characters or fewer gives an empty string.
std::string NumeroAzienda(const std::string& cartellaAzienda) {
    std::string c = cartellaAzienda;
    while (!c.empty() && (c.back() == '\\' || c.back() == '/')) c.pop_back();
    const std::string nome = std::filesystem::path(c).filename().string();
    return nome.size() > 2 ? nome.substr(2, 2) : std::string();
}

// `file` is the unsigned path even when `firmato` is true: the ".p7m" suffix is added here,
// matching what FirmaFile writes. For "OUT/F_01.xml" signed, the id is "F_01", the content name
// "F_01.xml.p7m" and the file read "OUT/F_01.xml.p7m".
TRichiestaInvioSdi RichiestaInvioSdi(const std::string& cartellaAzienda, const std::string& file, int NUMDOC,
                                     bool firmato) {
    TRichiestaInvioSdi r;
    std::string id = std::filesystem::path(file).filename().string();
    // Cuts at the first dot, not the last, so every extension goes at once: "F_01.xml.p7m" also
    // gives "F_01".
    if (const auto p = id.find('.'); p != std::string::npos) id.resize(p);
    // The order of these pairs matters: InviaAutofatturaSdi reads the id at index 1 and rewrites
    // the subject at index 2.
    r.Parametri = {{"az", NumeroAzienda(cartellaAzienda)},
                   {"fattura-id", id},
                   {"override-subject", "Fattura n. " + std::to_string(NUMDOC) + " [" + id + "]"},
                   {"override-body", ""}};
    r.ContentType = firmato ? "application/pkcs7-mime" : "text/xml";
    r.ContentName = id + (firmato ? ".xml.p7m" : ".xml");
    r.File = firmato ? file + ".p7m" : file;
    return r;
}

namespace {
// One guard for every print of a saved document: unsaved, no report host, a failure said.
TEsitoOperazione StampaGuardata(const IStampaDocumentoPtr& host, int ID_DOC,
                                const std::function<std::string(IStampaDocumento&)>& stampa) {
    // The document is checked before the host, so an unsaved one gets the message the user can act
    // on even where printing is unavailable.
    if (ID_DOC < 1) return {false, "Salvare il documento prima di stamparlo"};
    if (!host)
        return {false, "Stampa non disponibile: il motore dei report non è presente in questo programma, il documento "
                       "non è stato stampato"};
    try {
        // What the callback returns becomes the success message. The previews return an empty
        // string, since the window itself shows the result, while the direct prints return the
        // host's own text.
        return {true, stampa(*host)};
    } catch (const std::exception& e) {
        return {false, std::string("Errore nella stampa del documento: ") + e.what()};
    }
}
}  // namespace

TEsitoOperazione AnteprimaDocumento(const IStampaDocumentoPtr& host, int ID_DOC, bool stampa) {
    return StampaGuardata(host, ID_DOC, [&](IStampaDocumento& h) {
        h.Anteprima(ID_DOC, stampa);
        return std::string();
    });
}

TEsitoOperazione StampaDocumento(const IStampaDocumentoPtr& host, int ID_DOC) {
    return StampaGuardata(host, ID_DOC, [&](IStampaDocumento& h) { return h.Stampa(ID_DOC); });
}

TEsitoOperazione AnteprimaReportDocumento(const IStampaDocumentoPtr& host, int ID_DOC, const std::string& REPORT) {
    return StampaGuardata(host, ID_DOC, [&](IStampaDocumento& h) {
        h.AnteprimaReport(ID_DOC, REPORT);
        return std::string();
    });
}

TEsitoOperazione StampaReportDocumento(const IStampaDocumentoPtr& host, int ID_DOC, const std::string& REPORT) {
    return StampaGuardata(host, ID_DOC, [&](IStampaDocumento& h) { return h.StampaReport(ID_DOC, REPORT); });
}

// Quotes (type 7) depend on the recipient code alone and ignore `b2bAttivo`; the listed invoice
// types do the opposite and ignore the code. The comparison is exact after trimming, so a
// lower-case code sends the quote by e-mail.
bool InvioElettronico(int ID_TIPODOC, const std::string& codiceDestinatario, bool b2bAttivo) {
    const std::string c = zel::Trim(codiceDestinatario);
    if (ID_TIPODOC == 7) return c.size() == 6 && (c == "QGGT71" || c == "YD2JNF");
    switch (ID_TIPODOC) {
    case 2: case 4: case 5: case 10: case 16: return b2bAttivo;
    default: return false;
    }
}

std::string MotivoRifiutoAllegato(const std::string& file) {
    const std::string nome = std::filesystem::path(file).filename().string();
    std::size_t caratteri = 0;
    // Counts characters rather than bytes by skipping UTF-8 continuation bytes (binary 10xxxxxx):
    // "è.pdf" is 6 bytes but 5 characters.
    for (const unsigned char c : nome) caratteri += (c & 0xC0) != 0x80;
    if (caratteri >= 61) return "Il nome del file è troppo lungo.";
    std::error_code ec;
    // The error_code overload reports a missing or unreadable file through `ec` instead of
    // throwing, so it becomes a refusal reason like the others.
    const auto byte = std::filesystem::file_size(file, ec);
    if (ec) return "Il file non è leggibile: " + file;
    if (byte > 4000000) return "Il file è troppo grande.";
    return {};
}

std::string TestoConAllegati(const std::string& caption, const std::vector<std::string>& files) {
    std::string t = caption != "Aggiunta allegati a fattura elettronica"
                        ? "Sei sicuro di inviare questo documento a SDI ?      File da includere:"
                        : " File da includere:";
    for (const std::string& f : files) {
        const std::string nome = std::filesystem::path(f).filename().string();
        // 30 characters, not bytes: a name is never cut inside a letter.
        std::size_t fine = 0;
        // Each outer pass takes one whole character: the inner loop steps over its first byte and
        // then any continuation bytes. With "èa" `fine` goes 0, 2, 3, so the cut falls between
        // characters.
        for (int n = 0; fine < nome.size() && n < 30; ++n)
            do ++fine;
            while (fine < nome.size() && (static_cast<unsigned char>(nome[fine]) & 0xC0) == 0x80);
        t += "\r\n" + nome.substr(0, fine);
    }
    return t;
}

// The returned name must stay in step with RichiestaInvioSdi, which derives the same ".p7m" path
// by itself rather than receiving it from here.
std::string FirmaFile(const std::string& file, const std::string& programma) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) throw std::runtime_error("Il file da firmare non esiste (" + file + ")");
    const std::string firmato = file + ".p7m";
    zel::os::RunOptions o;
    // The paths travel in the environment, not as arguments; the command line holds just the
    // program.
    o.process.environment = {{"sign.input", file}, {"sign.output", firmato}};
    if (zel::os::Run({programma}, o).exitCode != 0) throw std::runtime_error("Interruzione del processo di firma.");
    return firmato;
}

// Checks run before anything is built, so a refusal there leaves neither a file nor a changed PN
// row. After the build each outcome records its own state: 0 for another channel, -1 without a
// mailbox, 10 when refused, 7 when queued. The health-card channel leaves the state as it was, and
// a failed signature records nothing.
TEsitoOperazione InviaDocumentoSdi(const TAmbienteRecord& amb, const ICostruttoreFatturaPtr& costruttore,
                                   const IInvioSdiPtr& servizio, const std::string& cartellaAzienda, int ID_DOC,
                                   int NUMDOC, const std::string& codiceDestinatario, const TOpzioniInvio& opz) {
    if (ID_DOC < 1) return {false, "Salvare il documento prima di inviarlo"};
    if (!costruttore)
        return {false, "Invio non disponibile: la generazione della fattura elettronica non è presente in questo "
                       "programma, il documento non è stato inviato"};
    const bool sdi = opz.Canale == TCanaleInvio::Sdi;
    // The service is required just for a real sending. The other channels and the missing mailbox
    // return before Invia, so `servizio` is non-null wherever it is dereferenced.
    if (sdi && opz.CasellaRicezione && !servizio)
        return {false, "Invio non disponibile: il servizio utente per l'invio a SDI non è collegato, il documento non è "
                       "stato inviato"};
    // State -1 asks to send again the file already generated.
    std::string esistente;
    // The other-channel path skips this lookup and so builds a new file at each call.
    if (opz.Canale != TCanaleInvio::AltroCanale) {
        Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement s(tr, "SELECT NOMEFILESDI, STATOSDI FROM PN WHERE PN.ID_DOC = :D");
            s.Set("D", ID_DOC);
            // With no PN row, a null name or another state, `esistente` stays empty and the file
            // is built below.
            if (s.Next() && !s.IsNull(0) && !s.IsNull(1) && s.GetInt64(1) == -1) esistente = zel::Trim(s.GetString(0));
        });
    }
    std::string file;
    try {
        // Plain concatenation: `CartellaInvio` has to end with its separator. A reused file goes
        // out as it was generated, without calling the builder.
        file = !esistente.empty() ? opz.CartellaInvio + esistente : costruttore->Costruisci(ID_DOC, opz.Allegati);
    } catch (const std::exception& e) {
        return {false, std::string("Errore nella generazione della fattura elettronica: ") + e.what()};
    }
    // Taken before signing and without the folder, so PN holds the unsigned name. That is the form
    // the lookup above joins to `CartellaInvio` when a -1 document is sent again.
    const std::string nome = std::filesystem::path(file).filename().string();
    // A public administration (six-character office code) receives a signed file.
    const bool pa = zel::Trim(codiceDestinatario).size() == 6;
    // Updates the file name plus whichever columns are asked for: an empty `stato` or a null
    // `tipofe` leaves its column untouched. Each parameter is bound under the same condition that
    // put it in the SQL, so the two sets of tests must change together. The sent mark shares the
    // transaction, so it is committed along with the state.
    auto aggiornaPn = [&](std::optional<int> stato, const char* tipofe, bool spedito) {
        TTransazioneDati t(amb.Connessione());
        std::string sql = "Update PN Set NOMEFILESDI = :F";
        if (stato) sql += ", STATOSDI = :S";
        if (tipofe) sql += ", TIPOFE = :T";
        zel::db::Statement u(t.Tr(), sql + " Where ID_DOC = :D");
        u.Set("F", nome);
        if (stato) u.Set("S", *stato);
        if (tipofe) u.Set("T", tipofe);
        u.Set("D", ID_DOC);
        u.Execute();
        if (spedito) SegnaFatturaSpedita(t.Tr(), ID_DOC);
        t.Commit();
    };
    if (opz.Canale == TCanaleInvio::AltroCanale) {
        aggiornaPn(0, nullptr, true);
        return {true, "La fattura n° " + std::to_string(NUMDOC) + " [" + nome + "] è stata generata.\nIl file è in " +
                          file + ": va trasmesso a SDI con il canale di invio dell'azienda."};
    }
    if (opz.Canale == TCanaleInvio::TesseraSanitaria) {
        aggiornaPn(std::nullopt, "FPR", true);
        return {true, ""};
    }
    // State -1 is what the lookup at the top searches for: once a mailbox is set, the next call
    // finds this file and sends it without building another. The result is false because nothing
    // left, although the row is updated.
    if (!opz.CasellaRicezione) {
        aggiornaPn(-1, "FPR", true);
        return {false, "La fattura n° " + std::to_string(NUMDOC) + " [" + nome +
                           "] è stata generata ma non inviata: l'azienda non ha una casella PEC di ricezione.\nIl "
                           "documento resta \"FE Importata, da inviare\": impostata la casella, fare clic su \"Stato\" "
                           "per inviarlo."};
    }
    // Signing comes before the request because the service reads the ".p7m" from disk. If it
    // fails, PN is still as it was and the sending can be repeated.
    if (pa) {
        try {
            FirmaFile(file, opz.ProgrammaFirma);
        } catch (const std::exception& e) {
            return {false, e.what()};
        }
    }
    try {
        servizio->Invia(RichiestaInvioSdi(cartellaAzienda, file, NUMDOC, pa));
    } catch (const std::exception& e) {
        // A failure to record state 10 is swallowed so that the message returned is still the
        // service's own error. The sent mark is not set here.
        try {
            aggiornaPn(10, nullptr, false);
        } catch (const std::exception&) {
        }
        return {false, std::string("Errore: ") + e.what()};
    }
    // Recorded only now that the service accepted the request.
    aggiornaPn(7, pa ? "FPA" : "FPR", true);
    // Where the file went and what comes next: the service sends it, the SdI answers.
    return {true, "La fattura n° " + std::to_string(NUMDOC) + " è stata accodata per l'invio a SDI\nFile: " +
                      (pa ? file + ".p7m" : file) +
                      "\nIl servizio Zelvora la spedisce a SDI con la posta certificata dell'azienda; la ricevuta "
                      "di consegna o di scarto aggiorna lo stato del documento in \"Invio / Ricezione documenti\"."};
}

// The row id may be 0 or less: the file is then sent with no state recorded. The file is checked
// before the row is touched.
TEsitoOperazione InviaAutofatturaSdi(const TAmbienteRecord& amb, const IInvioSdiPtr& servizio,
                                     const std::string& cartellaAzienda, const std::string& cartellaInvio,
                                     int ID_SDIAUTO, const std::string& NDOC, const std::string& NOMEFILESDI) {
    if (!servizio)
        return {false, "Invio non disponibile: il servizio utente per l'invio a SDI non è collegato, l'autofattura non "
                       "è stata inviata"};
    const std::string nome = zel::Trim(NOMEFILESDI);
    const std::string file = cartellaInvio + nome;
    std::error_code ec;
    if (nome.empty() || !std::filesystem::is_regular_file(file, ec))
        return {false, "Il file dell'autofattura non esiste (" + file + "), l'autofattura non è stata inviata"};
    // The number passed is a placeholder: NDOC is text and may hold more than digits, so the
    // subject is rebuilt below around the same id.
    TRichiestaInvioSdi r = RichiestaInvioSdi(cartellaAzienda, file, 0, false);
    const std::string id = r.Parametri[1].second;
    r.Parametri[2].second = "Fattura n. " + NDOC + " [" + id + "]";
    // Each call commits its own transaction, so state 7 is already stored when the request leaves.
    auto stato = [&](int s) {
        TTransazioneDati t(amb.Connessione());
        zel::db::Statement u(t.Tr(), "Update SDIAUTO set STATOSDI = :S where ID_SDIAUTO = :ID");
        u.Set("S", s);
        u.Set("ID", ID_SDIAUTO);
        u.Execute();
        t.Commit();
    };
    // Recording state 7 sits inside the try as well: if that update fails, nothing is sent and the
    // error is returned like a refusal.
    try {
        // In the service's hands from now on: a receipt may come before the answer.
        if (ID_SDIAUTO > 0) stato(7);
        servizio->Invia(r);
    } catch (const std::exception& e) {
        // It never reached the service: offered again from the list.
        try {
            if (ID_SDIAUTO > 0) stato(10);
        } catch (const std::exception&) {
        }
        return {false, std::string("Errore: ") + e.what()};
    }
    return {true, ""};
}

}  // namespace zelvora

namespace zelvora {
namespace {

// Adapts a transport function to IInvioSdi. It reads the whole file into memory at sending time;
// whatever the function throws passes through and reaches the senders above as a refusal.
class TInvioSdiTramite final : public IInvioSdi {
public:
    explicit TInvioSdiTramite(CInviaConContenuto f) : f_(std::move(f)) {}
    void Invia(const TRichiestaInvioSdi& r) override {
        // Binary mode keeps the bytes exact; newline translation would corrupt a signed file.
        std::ifstream in(r.File, std::ios::binary);
        if (!in) throw std::runtime_error("File della fattura non trovato: " + r.File);
        std::string dati((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (dati.empty()) throw std::runtime_error("File della fattura vuoto: " + r.File);
        f_(r.Metodo, r.Risorsa, r.Parametri, r.ContentType, r.ContentName, dati);
    }

private:
    CInviaConContenuto f_;
};

}  // namespace

IInvioSdiPtr InvioSdiTramite(CInviaConContenuto invia) {
    return std::make_shared<TInvioSdiTramite>(std::move(invia));
}

}  // namespace zelvora
