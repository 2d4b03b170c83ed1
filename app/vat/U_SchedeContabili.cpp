/*
 * Turns a print request into a template name and its variables, without touching the database.
 * PreparaSchede checks the dates first, then the account, and leaves at the first obstacle, so
 * Modello is filled just when all checks have passed. CartellaSchede separately finds the folder
 * that holds the templates.
 */
#include "app/vat/U_SchedeContabili.h"

#include <filesystem>

#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"

namespace zelvora {

std::optional<TTipoScheda> TipoConto(const std::string& conto) {
    if (conto.size() == 6) return TTipoScheda::Sottoconti;
    // The length is tested first, so conto[0] is read just on codes of 10 characters.
    if (conto.size() == 10 && conto[0] == '3') return TTipoScheda::Clienti;
    if (conto.size() == 10 && conto[0] == '7') return TTipoScheda::Fornitori;
    return std::nullopt;
}

namespace {

std::string Modello(TTipoScheda t, bool ordina, bool verticale) {
    // Rows follow the order of TTipoScheda, whose value is the index; reordering the enum would
    // pick the wrong templates. The columns are by document number, portrait and landscape.
    static const char* const nomi[3][3] = {
        {"Schede contabili Clienti per numero documento.zrp", "Schede contabili ClientiV.zrp",
         "Schede contabili Clienti.zrp"},
        {"Schede contabili Fornitori per numero documento.zrp", "Schede contabili FornitoriV.zrp",
         "Schede contabili Fornitori.zrp"},
        {"Schede contabili Sottoconti per numero documento.zrp", "Schede contabili sottocontiV.zrp",
         "Schede contabili sottoconti.zrp"}};
    // Ordering by document number wins over the orientation: with both options set, the first
    // column is used.
    return nomi[static_cast<int>(t)][ordina ? 0 : verticale ? 1 : 2];
}

std::string Iso(zel::TDateTime d) { return zel::FormatDateTime("yyyy-mm-dd", d); }

}  // namespace

TStampaSchede PreparaSchede(const TRichiestaSchede& r) {
    TStampaSchede s;
    const std::string inizio = zel::Trim(r.Inizio), fine = zel::Trim(r.Fine);
    zel::TDateTime dal{}, al{};
    // A date that does not read is as good as none: nothing is printed on a guess.
    if (inizio.empty() || fine.empty() || !zel::TryStrToDate(inizio, dal) || !zel::TryStrToDate(fine, al)) {
        s.Errore = "Inserire una data valida.";
        return s;
    }
    // Equal dates pass and give a print of a single day.
    if (dal > al) {
        s.Errore = "La data iniziale è successiva alla data finale.";
        return s;
    }
    TTipoScheda tipo = r.Soggetto;
    std::string conto;
    if (!r.Tutti) {
        conto = zel::Trim(r.Conto);
        if (conto.empty()) {
            s.Errore = "Scegliere un sottoconto";
            return s;
        }
        const auto t = TipoConto(conto);
        // Both Errore and Modello stay empty here, so a caller must test Modello and not rely on
        // an error text.
        if (!t) return s;
        // The code decides the kind and overrides Soggetto: a code of 10 characters starting with
        // "7" prints as a supplier even if customers were selected.
        tipo = *t;
    }
    s.Modello = Modello(tipo, r.Ordina, r.Verticale);
    s.Variabili = {"DAL=" + Iso(dal), "AL=" + Iso(al)};
    if (tipo == TTipoScheda::Sottoconti) s.Variabili.push_back("LINGUA=" + std::to_string(r.Lingua));
    // The code reaches the template's queries as a bound parameter, never pasted.
    s.Variabili.push_back("PCCO=" + conto);
    return s;
}

std::string CartellaSchede(const std::string& reportDir) {
    namespace fs = std::filesystem;
    std::string ultima;
    std::error_code ec;
    for (fs::directory_iterator it(reportDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string nome = it->path().filename().string();
        // Names compare as text, so "30-9" wins over "30-10". Plain files are skipped, and a
        // folder that cannot be read ends the loop.
        if (nome.rfind("30-", 0) == 0 && it->is_directory(ec) && nome > ultima) ultima = nome;
    }
    if (ultima.empty()) return {};
    std::string dir = reportDir;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + ultima + "/";
}

}  // namespace zelvora
