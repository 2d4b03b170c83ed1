/*
 * Edits the search settings of one table in memory and writes them back together. Carica reads the
 * RICERCAM row and its RICERCAD fields into campi_, sorted by ORDINE; the setters and Su/Giu
 * change that copy, and Salva stores it in one transaction. The flag modifica_ governs the cycle:
 * while it is false the setters, the moves and Salva do nothing, and while it is true PuoChiudere
 * refuses. Carica and a completed Salva both clear it.
 */
#include "app/records/U_RicercaImpostazioni.h"

#include <algorithm>

#include "platform/core/Text.h"

namespace zelvora {

TRicercaImpostazioni::TRicercaImpostazioni(const TAmbienteRecord& amb) : amb_(amb) {}

std::vector<TVoce> TRicercaImpostazioni::Tabelle() {
    std::vector<TVoce> v;
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select IDRICERCAM, TABELLA, ALIAS From RICERCAM Order By Upper(ALIAS)");
        while (st.Next()) v.push_back({st.GetString(2), st.GetInt(0)});
    });
    return v;
}

void TRicercaImpostazioni::Carica() {
    campi_.clear();
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        // The master row is read first because its TABELLA is copied into ANAGRAFICA of the field
        // rows below.
        zel::db::Statement m(tr,
                             "Select TABELLA, ALIAS, INTELLIGENTE, ID_MAIUSCOLO, ID_MINUSCOLO, ID_NUMERO From RICERCAM "
                             "Where IDRICERCAM = :IDRICERCAM");
        m.Set("IDRICERCAM", id_);
        if (m.Next()) {
            tabella_ = zel::Trim(m.GetString(0));
            caption_ = "Impostazioni ricerca su: " + m.GetString(1);
            INTELLIGENTE = m.GetInt(2);
            ID_MAIUSCOLO = m.GetInt(3);
            ID_MINUSCOLO = m.GetInt(4);
            ID_NUMERO = m.GetInt(5);
        }
        zel::db::Statement d(tr,
                             "Select IDRICERCAD, CAMPO, ALIAS, TABELLA, CONTIENE, RICERCA, MOSTRA, ORDINE, NUOVO "
                             "From RICERCAD Where IDRICERCAM = :M");
        d.Set("M", id_);
        while (d.Next()) {
            TRigaImpostazione r;
            r.IDRICERCAD = d.GetInt(0);
            r.CAMPO = zel::Trim(d.GetString(1));
            r.ALIAS = d.GetString(2);
            r.TABELLA = zel::Trim(d.GetString(3));
            r.ANAGRAFICA = tabella_;
            r.CONTIENE = zel::Trim(d.GetString(4));
            r.RICERCA = d.GetInt(5);
            r.MOSTRA = d.GetInt(6);
            r.ORDINE = d.GetInt(7);
            r.NUOVO = d.GetInt(8);
            campi_.push_back(r);
        }
    });
    // The query sets no order, so the rows are sorted here; Scambia relies on neighbours in campi_
    // being neighbours by ORDINE.
    std::stable_sort(campi_.begin(), campi_.end(), [](const auto& a, const auto& b) { return a.ORDINE < b.ORDINE; });
    modifica_ = false;
}

void TRicercaImpostazioni::SetIDRICERCAM(int v) {
    // Choosing the current id again does not reload, so pending changes survive; a different id
    // reloads and drops them.
    if (v == id_) return;
    id_ = v;
    Carica();
}

// Undoing means reading the stored rows again, which also ends the editing state.
void TRicercaImpostazioni::Annulla() { Carica(); }

// The pointer goes into campi_ and allows changes in place. Don't keep it across Carica, which
// empties the vector, or Scambia, after which it may point at another field. Null when the id is
// not listed.
TRigaImpostazione* TRicercaImpostazioni::Riga(int id) {
    for (auto& r : campi_)
        if (r.IDRICERCAD == id) return &r;
    return nullptr;
}

void TRicercaImpostazioni::SetRicerca(int id, int v) {
    if (!modifica_) return;
    // Searching and showing go together: both take the same value.
    if (auto* r = Riga(id)) r->RICERCA = r->MOSTRA = v;
}

void TRicercaImpostazioni::SetNuovo(int id, int v) {
    if (!modifica_) return;
    if (auto* r = Riga(id); r && NuovoModificabile(*r)) r->NUOVO = v;
}

void TRicercaImpostazioni::SetContiene(int id, const std::string& v) {
    if (!modifica_) return;
    if (auto* r = Riga(id)) r->CONTIENE = v;
}

bool TRicercaImpostazioni::Scambia(int id, int verso) {
    if (!modifica_) return false;
    for (std::size_t i = 0; i < campi_.size(); ++i)
        if (campi_[i].IDRICERCAD == id) {
            // Signed arithmetic lets a move up from the first row give -1, caught by the range
            // check; an unsigned index would wrap around.
            const long j = static_cast<long>(i) + verso;
            if (j < 0 || j >= static_cast<long>(campi_.size())) return false;
            // ORDINE is swapped before the rows, so the values stay with the positions. Moving A
            // (3) below B (4) first gives A 4 and B 3, then the list B 3, A 4, still sorted.
            std::swap(campi_[i].ORDINE, campi_[static_cast<std::size_t>(j)].ORDINE);
            std::swap(campi_[i], campi_[static_cast<std::size_t>(j)]);
            return true;
        }
    return false;
}

bool TRicercaImpostazioni::Su(int id) { return Scambia(id, -1); }
bool TRicercaImpostazioni::Giu(int id) { return Scambia(id, +1); }

void TRicercaImpostazioni::Salva() {
    if (!modifica_) return;
    // With INTELLIGENTE at 1 the three chosen fields must be searchable, so one that is not gets
    // switched on with a notice, before the rows are written. An id not in the list is skipped,
    // and a field chosen twice is reported once, as RICERCA is already 1 the second time.
    if (INTELLIGENTE == 1) {
        const std::pair<int, const char*> scelte[] = {
            {ID_MAIUSCOLO, "le maiuscole"}, {ID_MINUSCOLO, "le minuscole"}, {ID_NUMERO, "i numeri"}};
        for (const auto& [id, parole] : scelte)
            if (auto* r = Riga(id); r && r->RICERCA != 1) {
                Avvisa(amb_.Avviso, std::string("Il campo scelto per la ricerca con ") + parole +
                                        " non è stato selezionato, lo faccio io");
                r->RICERCA = r->MOSTRA = 1;
            }
    }
    UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        tr.Execute("Update RICERCAM Set INTELLIGENTE = :I, ID_MAIUSCOLO = :MA, ID_MINUSCOLO = :MI, ID_NUMERO = :NU "
                   "Where IDRICERCAM = :ID",
                   {{"I", INTELLIGENTE}, {"MA", ID_MAIUSCOLO}, {"MI", ID_MINUSCOLO}, {"NU", ID_NUMERO}, {"ID", id_}});
        // All the rows are written, changed or not, since a move alters ORDINE on two of them. An
        // empty CONTIENE is bound as a default Value, not as an empty string.
        for (const auto& r : campi_)
            tr.Execute("Update RICERCAD Set RICERCA = :R, MOSTRA = :M, ORDINE = :O, NUOVO = :N, CONTIENE = :C "
                       "Where IDRICERCAD = :ID",
                       {{"R", r.RICERCA}, {"M", r.MOSTRA}, {"O", r.ORDINE}, {"N", r.NUOVO},
                        {"C", r.CONTIENE.empty() ? zel::db::Value() : zel::db::Value(r.CONTIENE)}, {"ID", r.IDRICERCAD}});
    });
    // Reached only when the transaction returns normally; after an exception the changes remain
    // pending and can be saved again.
    modifica_ = false;
}

bool TRicercaImpostazioni::PuoChiudere() {
    if (!modifica_) return true;
    Avvisa(amb_.Avviso, "Salvare o annullare le modifiche prima di chiudere la finestra !");
    return false;
}

}  // namespace zelvora
