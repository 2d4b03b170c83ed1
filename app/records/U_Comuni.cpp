/*
 * Builds the shared searches, leads a search that found nothing to the card that creates the
 * missing record, and lists the printers. CreaPopRicerca fills ricerche_, and six of the searches
 * get a handler that calls back into this object. From there control passes through one of the New
 * methods to Nuovo, which checks the right, asks the user and opens the card through the callbacks
 * in amb_. The printer functions are independent of the class: one runs lpstat, the other turns
 * its text into rows.
 */
#include "app/records/U_Comuni.h"

#include <sstream>

#include "platform/core/Text.h"
#include "platform/os/Process.h"

namespace zelvora {

TFComuni::TFComuni(TAmbienteComuni amb) : amb_(std::move(amb)) {}

void TFComuni::CreaPopRicerca() {
    FreePopRicerca();
    using P = void (TFComuni::*)(const std::string&, const std::string&, const std::string&, zel::db::Dataset*,
                                 const std::string&);
    // The order must match the list in Ricerca, which looks searches up by position. A nullptr
    // means that nothing can be created from that search.
    const std::pair<const char*, P> tabelle[] = {
        {"AAA", &TFComuni::NewArticolo}, {"CCC", &TFComuni::NewCliente}, {"FORN", &TFComuni::NewFornitore},
        {"AGENTI", &TFComuni::NewAgente}, {"BAN", &TFComuni::NewBanca},    {"IVA", nullptr},
        {"PAGAMEN", nullptr},             {"SPED", &TFComuni::NewVettore}, {"VALUTE", nullptr},
        {"PDC_6", nullptr},               {"PDC_10", nullptr},             {"PDC_R", nullptr},
        {"CAUS", nullptr}};
    // One reading of the catalogue for the thirteen searches of this connection.
    std::shared_ptr<const TCatalogo> cat;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { cat = std::make_shared<const TCatalogo>(tr); });
    for (const auto& [t, nuovo] : tabelle) {
        auto r = std::make_unique<TRicerca>(amb_.Record, t, "", amb_.Timer, cat);
        // The init-capture copies the method pointer, since the loop's own variable is gone when
        // the handler runs. The handler also holds this, so the TFComuni must stay at the same
        // address as long as its searches live.
        if (nuovo)
            r->OnNewRecord = [this, nuovo = nuovo](const std::string& a, const std::string& b, const std::string& c,
                                                   zel::db::Dataset* d, const std::string& e) { (this->*nuovo)(a, b, c, d, e); };
        ricerche_.push_back(std::move(r));
    }
    // Sent once the whole list is filled, so a listener can ask Ricerca for any of the tables.
    if (PopRicerca) PopRicerca(true);
}

void TFComuni::FreePopRicerca() {
    // On the first CreaPopRicerca there is nothing to free, so the drop-downs get no "false"
    // notice.
    if (ricerche_.empty()) return;
    // The notice must precede clear(), which destroys the searches the drop-downs still point to.
    if (PopRicerca) PopRicerca(false);
    ricerche_.clear();
}

TRicerca* TFComuni::Ricerca(const std::string& tabella) const {
    const char* ordine[] = {"AAA", "CCC", "FORN", "AGENTI", "BAN", "IVA", "PAGAMEN",
                            "SPED", "VALUTE", "PDC_6", "PDC_10", "PDC_R", "CAUS"};
    // Bounded by the searches that exist, so before the first build the answer is nullptr. The
    // vector keeps ownership: a pointer returned here is dead after FreePopRicerca or another
    // CreaPopRicerca.
    for (std::size_t i = 0; i < ricerche_.size() && i < 13; ++i)
        if (tabella == ordine[i]) return ricerche_[i].get();
    return nullptr;
}

void TFComuni::Nuovo(TNuovoDa tipo, const char* domanda, const std::string& text, const std::string& campo,
                     const std::string& AliasCmp, zel::db::Dataset* ds, const std::string& id_risultato) {
    // Agents, banks and carriers go straight to the question; only these three kinds need the
    // right.
    const bool controllato = tipo == TNuovoDa::Articolo || tipo == TNuovoDa::Cliente || tipo == TNuovoDa::Fornitore;
    // Rights fail closed: without an answer nothing opens.
    if (controllato && (!amb_.Permesso || !amb_.Permesso(tipo))) return;
    // An unset Chiedi counts as a no. The question's fixed part begins with a space because it
    // follows the typed text directly, as in "Banca: XYZ non è presente ...".
    if (!amb_.Chiedi || !amb_.Chiedi(AliasCmp + ": " + text + domanda)) return;
    if (amb_.ApriScheda) amb_.ApriScheda({tipo, text, campo, ds, id_risultato});
}

// The six handlers differ only in kind and question. Their parameters must keep this order, since
// CreaPopRicerca calls them all through one member pointer type.
void TFComuni::NewArticolo(const std::string& t, const std::string& c, const std::string& a, zel::db::Dataset* d,
                           const std::string& i) {
    Nuovo(TNuovoDa::Articolo, " non è presente nell'archivio articoli aggiungerlo?", t, c, a, d, i);
}
void TFComuni::NewCliente(const std::string& t, const std::string& c, const std::string& a, zel::db::Dataset* d,
                          const std::string& i) {
    Nuovo(TNuovoDa::Cliente, " non è presente nell'archivio dei clienti vuoi aggiungerlo?", t, c, a, d, i);
}
void TFComuni::NewFornitore(const std::string& t, const std::string& c, const std::string& a, zel::db::Dataset* d,
                            const std::string& i) {
    Nuovo(TNuovoDa::Fornitore, " non è presente nell'archivio dei fornitori vuoi aggiungerlo?", t, c, a, d, i);
}
void TFComuni::NewAgente(const std::string& t, const std::string& c, const std::string& a, zel::db::Dataset* d,
                         const std::string& i) {
    Nuovo(TNuovoDa::Agente, " non è presente nell'archivio degli agenti vuoi aggiungerlo?", t, c, a, d, i);
}
void TFComuni::NewBanca(const std::string& t, const std::string& c, const std::string& a, zel::db::Dataset* d,
                        const std::string& i) {
    Nuovo(TNuovoDa::Banca, " non è presente nell'archivio delle banche vuoi aggiungerlo?", t, c, a, d, i);
}
void TFComuni::NewVettore(const std::string& t, const std::string& c, const std::string& a, zel::db::Dataset* d,
                          const std::string& i) {
    Nuovo(TNuovoDa::Vettore, " non è presente nell'archivio dei vettori vuoi aggiungerlo?", t, c, a, d, i);
}

char TFComuni::WE(const std::string& testo) { return testo.find('@') != std::string::npos ? 'E' : 'W'; }

std::vector<TStampante> ElencoStampanti(const std::string& code, const std::string& predefinita) {
    std::vector<TStampante> v;
    std::istringstream in(code);
    std::string riga;
    while (std::getline(in, riga)) {
        riga = zel::Trim(riga);
        // The ID is the size of the list so far, so blank lines use up no number: "A", an empty
        // line and "B" give A 0 and B 1.
        if (!riga.empty()) v.push_back({static_cast<int>(v.size()), riga});
    }
    // "system default destination: NAME"
    std::string nome;
    // What follows the first colon is the name: "system default destination: Laser" gives "Laser".
    // Without a colon the name stays empty, and the default row is still added.
    const std::size_t due = predefinita.find(':');
    if (due != std::string::npos) nome = zel::Trim(predefinita.substr(due + 1));
    v.push_back({-1, "dafault (" + nome + ")"});
    return v;
}

std::vector<TStampante> Stampanti() {
    std::string code, predefinita;
    try {
        zel::os::RunOptions o;
        // The limit is passed to both commands, so that a print system that does not answer cannot
        // hold the caller indefinitely.
        o.timeout = std::chrono::seconds(10);
        const zel::os::RunResult e = zel::os::Run({"lpstat", "-e"}, o);
        // Output counts only when the command exits with 0. The queues are stored before the
        // second command starts, so an exception there still leaves them in the list.
        if (e.exitCode == 0) code = e.stdoutText;
        const zel::os::RunResult d = zel::os::Run({"lpstat", "-d"}, o);
        if (d.exitCode == 0) predefinita = d.stdoutText;
    } catch (const std::exception&) {
        // No print system: only the default entry.
    }
    return ElencoStampanti(code, predefinita);
}

}  // namespace zelvora
