/*
 * Turns a sales document into a checked FatturaPA file on disk, and holds the small rules the
 * invoice builders share for numbers, texts, discounts, VAT natures and file names. The data go
 * from a loaded document through CostruisciFatturaPA to a filled tree, which Scrivi checks and
 * writes. Scrivi runs the arithmetic checks, the schema, the file number and the write in that
 * order, so a refused document uses up no number. One TEsitoFE passes through these steps: a
 * refusal leaves its reason there with percorso empty, while a failed write is thrown.
 */
#include "app/einvoice/S_FatturaPA.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/core/U_DatiAzienda.h"
#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/U_ZelFunctionPeriodi.h"
#include "app/einvoice/U_ControlliSdI.h"
#include "app/einvoice/U_FatturaPAXml.h"
#include "app/journal/U_PnMultiple.h"
#include "app/journal/U_Scadenze.h"
#include "app/records/U_CalcoloTotali.h"
#include "app/records/recDOCMAST.h"
#include "platform/core/Encoding.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Retry.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "app/einvoice/internal/FatturaPA.h"

namespace zelvora {

using namespace scrittura_fe;

using namespace fatturapa;
using zel::Currency;
using zel::Trim;
using zel::UpperCase;

std::string FormattaNumero(Currency v, const std::string& tipo, const TAziendaFE& az) {
    // A setting below 3 still gives 2 decimals and one above 4 is held at 4: with DecimaliQuantita
    // at 3, a "Q" value of 1.5 becomes "1.500". Other kinds, the empty one used for totals
    // included, keep 2.
    int dec = 2;
    if (tipo == "Q" && az.DecimaliQuantita >= 3) dec = std::min(az.DecimaliQuantita, 4);
    if (tipo == "P" && az.Decimali >= 3) dec = std::min(az.Decimali, 4);
    if (tipo == "ABS") v = v.Abs();
    return v.ToFixed(dec);
}

std::string ControllaTesto(const std::string& valore, int minimo, int massimo, std::vector<std::string>& avvisi) {
    std::string s = Trim(valore);
    s = zel::StringReplace(s, "°", "", zel::rfReplaceAll);
    s = zel::StringReplace(s, "€", "", zel::rfReplaceAll);
    s = SostituisciApostrofoTipografico(s);
    // Control characters (U+001F, a vertical tab pasted from a word processor) are no XML.
    size_t tolti = 0;
    // Trimmed a second time, because the removals above can bare new blanks at either end.
    s = Trim(zel::XmlCharactersOnly(s, &tolti));
    if (tolti) avvisi.push_back("Il valore <" + s + ">: tolti " + std::to_string(tolti) + " caratteri di controllo");
    size_t len = Caratteri(s);
    std::string tagliato = PrimiCaratteri(s, static_cast<size_t>(massimo));
    // The range is tested on the length before the cut, so an overlong text is both shortened and
    // reported: "ABCDE" with range 4-4 returns "ABCD" and a warning. A text that is too short
    // comes back as it is.
    if (static_cast<int>(len) < minimo || static_cast<int>(len) > massimo)
        avvisi.push_back("Il valore <" + tagliato + "> non è compreso nel range " + std::to_string(minimo) + "-" +
                         std::to_string(massimo));
    return tagliato;
}

// Both arguments are changed, so a caller can loop until false: "12,5+3" gives "12.5" and leaves
// "3", the next call gives "3" and leaves nothing, the third returns false with termine untouched.
bool PrimoSconto(std::string& catena, std::string& termine) {
    catena = Trim(catena);
    if (catena.empty()) return false;
    size_t p = catena.find('+');
    if (p == std::string::npos) {
        termine = catena;
        catena.clear();
    } else {
        termine = catena.substr(0, p);
        catena = catena.substr(p + 1, 10);
    }
    std::replace(termine.begin(), termine.end(), ',', '.');
    return true;
}

bool IbanValido(const std::string& iban) {
    // Only the form is tested, 27 characters in capitals without blanks; the check digits are not
    // computed.
    static const std::regex forma("^IT\\d{2}[A-Z]\\d{10}[0-9A-Z]{12}$");
    return iban.size() >= 2 && UpperCase(iban.substr(0, 2)) == "IT" && std::regex_match(iban, forma);
}

std::string NaturaDaTIVA(int tiva) {
    // The position in the table is the TIVA value itself (1 gives "N4", 8 gives "N2.1"), so
    // entries can't be reordered and a new one goes at the end, with the limit below raised.
    static const char* tab[] = {"  ",   "N4",   "N3",   "N1",   "N2",   "N5",   "N6",   "N7",   "N2.1",
                                "N2.2", "N3.1", "N3.2", "N3.3", "N3.4", "N3.5", "N3.6", "N6.1", "N6.2",
                                "N6.3", "N6.4", "N6.5", "N6.6", "N6.7", "N6.8", "N6.9"};
    if (tiva < 0 || tiva > 24) return {};
    return tab[tiva];
}

std::string NomeFileFatturaPA(const std::string& idPaese, const std::string& idCodice, int progressivo) {
    char hex[16];
    // Number 255 gives "000FF"; past FFFFF the name simply grows to six digits. Slashes are then
    // removed because the name is joined to a folder path.
    std::snprintf(hex, sizeof hex, "%05X", static_cast<unsigned>(progressivo));
    std::string nome = idPaese + idCodice + "_" + hex;
    nome.erase(std::remove_if(nome.begin(), nome.end(), [](char c) { return c == '/' || c == '\\'; }), nome.end());
    return nome + ".xml";
}

std::string MessaggioEsitoFE(const TEsitoFE& e) {
    std::string m = e.messaggio.empty() ? "fattura elettronica non generata" : e.messaggio;
    for (std::size_t i = 0; i < e.erroriSdI.size() && i < 10; ++i) m += "\n" + e.erroriSdI[i];
    for (std::size_t i = 0; i < e.erroriSchema.size() && i < 5; ++i) m += "\n" + e.erroriSchema[i];
    return m;
}

TEsitoFE TFatturaPA::FatturaPA(int idDoc, const TOpzioniFE& opzioni, bool scriviSeNonValido) {
    return FatturaPA(CaricaDocumentoFE(db_, idDoc), opzioni, scriviSeNonValido);
}

TEsitoFE TFatturaPA::FatturaPA(const TDocumentoFE& doc, const TOpzioniFE& opzioni, bool scriviSeNonValido) {
    TEsitoFE esito;
    auto radice = CostruisciFatturaPA(doc, az_, opzioni, esito);
    if (!radice) return esito;
    // In an ordinary sale the company is the seller, so its tax identifier names the file; the
    // self-invoices pass the buyer's instead.
    return Scrivi(std::move(esito), *radice, opzioni, scriviSeNonValido,
                  radice->FatturaElettronicaHeader().CedentePrestatore().DatiAnagrafici().IdFiscaleIVA());
}

TEsitoFE TFatturaPA::Scrivi(TEsitoFE esito, const TXMLFatturaElettronicaType& radice, const TOpzioniFE& opzioni,
                            bool scriviSeNonValido, const TXMLIdFiscaleType& id) {
    esito.xml = TestoFatturaPA(radice, opzioni.intermediario);
    // A file the SdI would refuse for its sums never leaves, whatever the user says.
    esito.erroriSdI = ControlliAritmeticiSdI(esito.xml);
    if (!esito.erroriSdI.empty()) {
        esito.messaggio = "La fattura elettronica non supera i controlli di SDI sugli importi: il file non è stato "
                          "scritto. Correggere il documento:";
        return esito;
    }
    esito.erroriSchema = ValidaFatturaPA(esito.xml, cartelle_.schema, cartelle_.catalogo);
    // The callback is consulted only when there are errors and the caller has not already accepted
    // them; without a callback, errors stop the file.
    if (!esito.erroriSchema.empty() && !scriviSeNonValido &&
        !(opzioni.ScriviSeNonValido && opzioni.ScriviSeNonValido(esito.erroriSchema))) {
        esito.messaggio = "La fattura elettronica non è conforme allo schema: il file non è stato scritto";
        return esito;
    }
    std::filesystem::create_directories(cartelle_.out);
    // The number is taken atomically; the file is created exclusively, so a name
    // already on disk (a number set back by hand) is never overwritten.
    for (int tentativo = 0; tentativo < 100; ++tentativo) {
        // Taken anew at each attempt: if the name exists, that number is given up and the next one
        // tried. The other year is aligned before the file is created, so it also moves past
        // skipped numbers.
        const int numero = PrendiProgressivoPA(db_, ProgressivoAnni ? ProgressivoAnni() : 0);
        if (AllineaAnni) AllineaAnni(numero + 1);
        std::string nome = NomeFileFatturaPA(id.IdPaese(), id.IdCodice(), numero);
        std::string percorso = (std::filesystem::path(cartelle_.out) / nome).string();
        int fd = ::open(percorso.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            throw std::runtime_error("Impossibile scrivere il file " + percorso);
        }
        // Only the copy on disk gets CRLF line ends; esito.xml keeps the text that was checked.
        std::string testo = zel::StringReplace(esito.xml, "\n", "\r\n", zel::rfReplaceAll);
        size_t scritto = 0;
        // write may accept just part of the text, hence the running offset.
        while (scritto < testo.size()) {
            ssize_t n = ::write(fd, testo.data() + scritto, testo.size() - scritto);
            if (n <= 0) {
                ::close(fd);
                std::filesystem::remove(percorso);
                throw std::runtime_error("Impossibile scrivere il file " + percorso);
            }
            scritto += static_cast<size_t>(n);
        }
        if (::fsync(fd) != 0 || ::close(fd) != 0) throw std::runtime_error("Impossibile scrivere il file " + percorso);
        // Set only after the data are flushed and the file closed, since callers read a non-empty
        // percorso as proof that a file was written.
        esito.percorso = percorso;
        return esito;
    }
    throw std::runtime_error("Impossibile trovare un nome libero per il file della fattura in " + cartelle_.out);
}

}  // namespace zelvora
