/*
 * Backs the customer and supplier cards: loading, checking, saving and marking as deleted, with
 * helpers for account groups, photos, duplicate VAT numbers, renumbering and threshold discounts.
 * Nuovo or Apri fills the record R, callers edit it, and Salva normalises it, warns of duplicates
 * and writes it in one transaction together with the caller's extra work. Numbers shown on a new
 * card are previews; the ones stored are drawn while saving. For customers the flag Pnp carries
 * from UscitaNumeroEsenzione to Salva the fact that an exemption protocol must be taken.
 */
#include "app/records/U_SchedaCliente.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/core/U_FunzioniDatabase.h"
#include "app/records/U_FotoJpeg.h"
#include "app/records/U_ObjClienteDefault.h"
#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "app/core/U_GlobaliAziendaRoutine.h"
#include "platform/core/Text.h"
#include "platform/os/FileOps.h"

namespace zelvora {

namespace {
// The exemption-declaration protocol counter (CCC_NPROT) among the APP settings.
constexpr int kAppCCC_NPROT = 52;

// Upper case without blanks: the form in which two VAT numbers are compared.
std::string Compatta(std::string_view s) {
    // The queries do the same to the stored number with upper(replace(PIVA, ' ', '')), so a change
    // here has to be made there too.
    std::string r;
    for (char c : s)
        if (c != ' ') r += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}
}  // namespace

std::vector<TGruppoConto> GruppiClienti(TSQLConnection& Dati) {
    std::vector<TGruppoConto> g;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              "select CCO, DES from PDC_IT where CCO starting with '3' and upper(CCO) containing 'XX' "
                              "order by CCO");
        while (st.Next()) g.push_back({zel::Trim(st.GetString(0)), st.IsNull(1) ? "" : zel::Trim(st.GetString(1))});
    });
    return g;
}

// The group code is a prefix followed by X only. With 301XX the first X is at index 3, so an
// account belongs when it begins with 301: 30145 does, 30245 does not. The number of X is not
// compared with the account's length. A code with no X, with X first or with something after the X
// run matches nothing.
bool GruppoDelConto(std::string_view cco, std::string_view ccon) {
    const std::string c = zel::UpperCase(zel::Trim(cco));
    const std::size_t x = c.find('X');
    if (x == 0 || x == std::string::npos) return false;
    for (std::size_t i = x; i < c.size(); ++i)
        if (c[i] != 'X') return false;
    const std::string conto = zel::UpperCase(ccon);
    return conto.size() >= x && conto.compare(0, x, c, 0, x) == 0;
}

// Gives -1 when no group fits. A given CodiceConto is matched by code alone, and CCON is tried
// only when it is empty. The loop does not stop at a hit, so among several matches the last one
// wins, while TestataCliente takes the first.
int IndiceGruppo(const std::vector<TGruppoConto>& gruppi, std::string_view CodiceConto, std::string_view CCON) {
    int g = -1;
    for (std::size_t i = 0; i < gruppi.size(); ++i)
        if (zel::SameText(gruppi[i].CCO, CodiceConto) || (CodiceConto.empty() && GruppoDelConto(gruppi[i].CCO, CCON)))
            g = static_cast<int>(i);
    return g;
}

std::string TestataCliente(std::string_view ccon, const std::vector<TGruppoConto>& gruppi) {
    std::string t(ccon);
    if (ccon.empty()) return t;
    for (const TGruppoConto& g : gruppi)
        if (GruppoDelConto(g.CCO, ccon)) return t + " - " + g.DES;
    return t;
}

// Pads the key to six digits: 42 gives C1000042, while 1234567 is already longer and gives
// C11234567.
std::string NomeFotoCliente(int idCli) {
    std::string k = std::to_string(idCli);
    if (k.size() < 6) k.insert(0, 6 - k.size(), '0');
    return "C1" + k;
}

std::string CopiaFotoCliente(const std::string& cartella, int idCli, const std::string& sorgente) {
    namespace fs = std::filesystem;
    const fs::path src(zel::Trim(sorgente));
    const std::string ext = zel::LowerCase(src.extension().string());
    static const char* const immagini[] = {".png", ".gif", ".cur", ".pcx", ".ani", ".jpg", ".jpeg",
                                           ".bmp", ".tif", ".tiff", ".ico", ".emf", ".wmf"};
    bool ok = false;
    for (const char* e : immagini) ok = ok || ext == e;
    if (!ok) throw std::runtime_error("Il file " + src.filename().string() + " non è un'immagine");
    if (cartella.empty()) throw std::runtime_error("Cartella delle immagini non impostata");
    std::error_code ec;
    if (!fs::is_regular_file(src, ec)) throw std::runtime_error("File " + src.string() + " non trovato");
    const std::string nome = NomeFotoCliente(idCli) + ext;
    fs::create_directories(cartella, ec);
    // The target name depends on key and extension, so a new .jpg replaces the old .jpg but leaves
    // a .png of the same customer alone.
    fs::copy_file(src, zel::os::SafeJoin(cartella, nome), fs::copy_options::overwrite_existing);
    return nome;
}

std::string IncollaFotoCliente(const std::string& cartella, int idCli, const zel::ui::TPicture& foto) {
    const std::vector<std::uint8_t> jpeg = JpegDaAppunti(foto, 80);
    if (cartella.empty()) throw std::runtime_error("Cartella delle immagini non impostata");
    const std::string nome = NomeFotoCliente(idCli) + ".jpg";
    std::error_code ec;
    std::filesystem::create_directories(cartella, ec);
    const std::filesystem::path dest = zel::os::SafeJoin(cartella, nome);
    std::ofstream out(dest, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    // Buffered bytes may be written out only at close, so the stream is tested after it; tested
    // earlier, a full disk could pass unnoticed.
    out.close();
    if (!out) throw std::runtime_error("Impossibile scrivere la foto " + dest.string());
    return nome;
}

void CancellaFotoCliente(const std::string& cartella, const std::string& foto) {
    if (zel::Trim(foto).empty()) return;
    std::error_code ec;
    std::filesystem::remove(zel::os::SafeJoin(cartella, foto), ec);
}

std::string CodiceSdiNuovaDestinazione(TSQLConnection& Dati, int idCli, std::string_view codUn) {
    std::string codice(codUn);
    // The customer's own code has precedence; only when it is empty is the first destination with
    // a code, by key, consulted.
    if (codice.empty()) {
        Lettura(Dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr,
                                  "SELECT CODICE_UNIVOCO_UFFICIO FROM DESTINAS WHERE (ID_CLI = :CLI) and "
                                  "(CODICE_UNIVOCO_UFFICIO<>'') ORDER BY ID_DES");
            st.Set("CLI", idCli);
            if (st.Next() && !st.IsNull(0)) codice = zel::Trim(st.GetString(0));
        });
    }
    // Seven characters are the length required here: a six-character codUn gives an empty string,
    // and the destinations are not tried in its place.
    return codice.size() == 7 ? codice : std::string();
}

namespace {
// `sql` selects the keys of the live rows whose compacted PIVA is :A or :B, other than :ID.
std::vector<int> StessaPiva(TSQLConnection& Dati, const char* sql, std::string_view piva, int id) {
    std::vector<int> ids;
    const std::string n = Compatta(NormalizzaPartitaIva(piva));
    if (n.empty()) return ids;
    // "IT01234567890" and "01234567890" are the same Italian number.
    const std::string nudo = n.size() == 13 && n.starts_with("IT") ? n.substr(2) : n;
    // Both spellings are searched: for 01234567890, :A is 01234567890 and :B is IT01234567890. The
    // digit test is needed because DE123456789 also has 11 characters and must not get IT in
    // front; for such numbers both parameters are the same.
    const std::string conIT = nudo.size() == 11 && std::isdigit(static_cast<unsigned char>(nudo[0])) ? "IT" + nudo : n;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, sql);
        st.Set("A", nudo);
        st.Set("B", conIT);
        st.Set("ID", id);
        while (st.Next()) ids.push_back(st.GetInt(0));
    });
    return ids;
}
}  // namespace

std::vector<int> ClientiStessaPiva(TSQLConnection& Dati, std::string_view piva, int idCli) {
    return StessaPiva(Dati,
                      "select ID_CLI from CCC where upper(replace(PIVA, ' ', '')) in (:A, :B) "
                      "and ID_CLI <> :ID and coalesce(D, 0) = 0 order by ID_CLI",
                      piva, idCli);
}

std::vector<int> FornitoriStessaPiva(TSQLConnection& Dati, std::string_view piva, int idFor) {
    // Tested by containment, so a country prefix before the placeholder does not hide it.
    const std::string n = Compatta(NormalizzaPartitaIva(piva));
    // Placeholder numbers are shared by many suppliers on purpose.
    if (n.find("99999999999") != std::string::npos || n.find("00000000000") != std::string::npos) return {};
    return StessaPiva(Dati,
                      "select ID_FOR from FORN where upper(replace(PIVA, ' ', '')) in (:A, :B) "
                      "and ID_FOR <> :ID and coalesce(D, 0) = 0 order by ID_FOR",
                      piva, idFor);
}

// Returns the N of a live customer with the same name, ignoring case. The result 0 covers a blank
// name, no match and a match whose N is null.
int ClienteStessoNome(TSQLConnection& Dati, std::string_view rag, int idCli) {
    const std::string u = zel::UpperCase(zel::Trim(rag));
    int n = 0;
    if (u.empty()) return 0;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              "select first 1 N from CCC where (URAG = :U or upper(RAG) = :U) and ID_CLI <> :ID "
                              "and coalesce(D, 0) = 0");
        st.Set("U", u);
        st.Set("ID", idCli);
        if (st.Next()) n = st.IsNull(0) ? 0 : st.GetInt(0);
    });
    return n;
}

void TSchedaCliente::Nuovo() {
    R.Carica(amb_, 0);
    // The card, unlike a record built by code, also takes carriage and transport from the defaults.
    TdbClienteDefault d(amb_);
    R.SetPORTO(static_cast<std::int16_t>(d.GetPORTO()));
    R.SetTRASP(static_cast<std::int16_t>(d.GetTRASP()));
    Pnp = false;
    // Only reads the counter, to show the number; leaving the card without saving uses none up.
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { R.SetN(LeggiNumeratore(tr, "CCC")); });
}

void TSchedaCliente::Apri(int idCli) {
    R.Carica(amb_, idCli);
    Pnp = false;
}

// With both date and number of the declaration present it shows the protocol that would come next
// and sets Pnp, so that Salva takes one for real. With either missing it clears all three fields,
// because a protocol belongs to a complete declaration.
void TSchedaCliente::UscitaNumeroEsenzione() {
    if (R.DATES() && !zel::Trim(R.NUMES()).empty()) {
        int prot = 1;
        Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "select VARIE from APP where ID = :ID");
            st.Set("ID", kAppCCC_NPROT);
            if (st.Next() && !st.IsNull(0)) prot = std::atoi(zel::Trim(st.GetString(0)).c_str());
        });
        R.SetPROTES(prot);
        Pnp = true;
        return;
    }
    R.SetPROTES(0);
    R.SetDATES(std::nullopt);
    R.SetNUMES("");
    Pnp = false;
}

int TSchedaCliente::Salva(bool inserimento, const std::function<void(zel::db::Transaction&, int)>& extra) {
    if (zel::Trim(R.RAG()).empty()) return 0;
    R.SetRAG(zel::Trim(R.RAG()));
    R.SetPIVA(NormalizzaPartitaIva(R.PIVA()));
    // Only a warning: the save goes on. R.ID_CLI() is passed so that the customer does not match
    // itself.
    if (!R.PIVA().empty() && !ClientiStessaPiva(amb_.Connessione(), R.PIVA(), R.ID_CLI()).empty() && amb_.Avviso)
        amb_.Avviso("Esistono già altri clienti con la stessa partita iva. Puoi verificarli con il pulsante ricerca.");
    if (!R.DATES() || zel::Trim(R.NUMES()).empty()) {
        R.SetDATES(std::nullopt);
        R.SetNUMES("");
        R.SetPROTES(0);
        Pnp = false;
    }
    // Copied after the trimming and before the numbers are drawn, so a failed save brings back the
    // normalised card with its previews.
    const rCCC prima = R;
    const bool pnp = Pnp;
    const int id = SalvaRecord(
        amb_, "cliente",
        [&](zel::db::Transaction& tr) {
            // A new key takes the counter inside rCCC; an existing one never does.
            if (inserimento && R.ID_CLI() > 0) R.SetN(MyDB::newN(tr, "CCC"));
            if (pnp) {
                // The previewed protocol may be stale, so it is read again. The lock holds the row
                // until the transaction ends; without it two stations saving together could read
                // the same value. With VARIE at 7 this customer gets 7 and the setting becomes 8.
                zel::db::Statement st(tr, "select VARIE from APP where ID = :ID with lock");
                st.Set("ID", kAppCCC_NPROT);
                int v = 1;
                if (st.Next() && !st.IsNull(0)) v = std::atoi(zel::Trim(st.GetString(0)).c_str());
                R.SetPROTES(v);
                zel::db::Statement up(tr, "update APP set VARIE = :V where ID = :ID");
                up.Set("V", std::to_string(v + 1));
                up.Set("ID", kAppCCC_NPROT);
                up.Execute();
            }
            const int k = R.SalvaIn(tr);
            // Needs k, and comes after the row so that records pointing to the customer find it
            // stored.
            if (extra) extra(tr, k);
            return k;
        },
        [&] { R = prima; });
    // Cleared only on success: after a failure a second attempt must still take a protocol.
    if (id > 0) Pnp = false;
    return id;
}

// Marks the row and keeps it, so rows that refer to the customer still find it; the duplicate
// searches skip rows with D = 1.
void TSchedaCliente::Cancella(int idCli) {
    UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Update CCC set D=1 where ID_CLI=:ID_CLI");
        st.Set("ID_CLI", idCli);
        st.Execute();
    });
}

}  // namespace zelvora

namespace zelvora {

void TSchedaFornitore::Nuovo() {
    R.Carica(amb_, 0);
    R.SetESCLUDI(0);
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { R.SetN(LeggiNumeratore(tr, "FORN")); });
}

void TSchedaFornitore::Apri(int idFor) { R.Carica(amb_, idFor); }

int TSchedaFornitore::Salva(bool inserimento, const std::function<void(zel::db::Transaction&, int)>& extra) {
    if (zel::Trim(R.RAG()).empty()) return 0;
    R.SetRAG(zel::Trim(R.RAG()));
    // Taken from the RAG just trimmed, so this has to stay after it.
    R.SetURAG(zel::UpperCase(R.RAG()));
    R.SetPIVA(NormalizzaPartitaIva(R.PIVA()));
    if (!R.PIVA().empty() && !FornitoriStessaPiva(amb_.Connessione(), R.PIVA(), R.ID_FOR()).empty() && amb_.Avviso)
        amb_.Avviso("Esistono già altri fornitori con la stessa partita iva. Puoi verificarli con il pulsante ricerca.");
    const rFORN prima = R;
    return SalvaRecord(
        amb_, "Fornitore",
        [&](zel::db::Transaction& tr) {
            // A new key takes the counter inside rFORN; an existing one never does.
            if (inserimento && R.ID_FOR() > 0) R.SetN(MyDB::newN(tr, "FORN"));
            const int k = R.SalvaIn(tr);
            if (extra) extra(tr, k);
            return k;
        },
        [&] { R = prima; });
}

void TSchedaFornitore::Cancella(int idFor) {
    UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Update FORN set D=1 where ID_FOR=:ID_FOR");
        st.Set("ID_FOR", idFor);
        st.Execute();
    });
}

namespace {
// The registries share one counter rule; table and key are program constants.
void NumerazioneRegistro(TSQLConnection& Dati, const std::string& tabella, const std::string& chiave, bool senzaBuchi) {
    // senzaBuchi numbers the live rows 1, 2, 3 ... in key order and leaves the N of deleted ones
    // as it was; otherwise each row, deleted or not, gets its key as N. With live keys 3, 7 and 9
    // the first way gives 1, 2, 3 and a counter of 4, the second 3, 7, 9 and a counter of 10 if no
    // deleted key is higher. Rows and counter change in one transaction, so they cannot drift
    // apart halfway.
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        int prossimo = 1;
        if (senzaBuchi) {
            std::vector<int> vivi;
            {
                zel::db::Statement st(tr, "select " + chiave + " from " + tabella + " where coalesce(D, 0) = 0 order by " + chiave);
                while (st.Next()) vivi.push_back(st.GetInt(0));
            }
            zel::db::Statement up(tr, "update " + tabella + " set N = :N where " + chiave + " = :ID");
            for (std::size_t i = 0; i < vivi.size(); ++i) {
                up.Set("N", static_cast<int>(i + 1));
                up.Set("ID", vivi[i]);
                up.Execute();
            }
            prossimo = static_cast<int>(vivi.size()) + 1;
        } else {
            tr.Execute("Update " + tabella + " set N=" + chiave);
            zel::db::Statement st(tr, "select max(N) from " + tabella);
            if (st.Next() && !st.IsNull(0)) prossimo = st.GetInt(0) + 1;
        }
        zel::db::Statement n(tr, "Update Numeratori Set NUMERO=:M Where Tabella=:T");
        n.Set("M", prossimo);
        n.Set("T", tabella);
        n.Execute();
    });
}
}  // namespace

void NumerazioneFornitori(TSQLConnection& Dati, bool senzaBuchi) { NumerazioneRegistro(Dati, "FORN", "ID_FOR", senzaBuchi); }
void NumerazioneClienti(TSQLConnection& Dati, bool senzaBuchi) { NumerazioneRegistro(Dati, "CCC", "ID_CLI", senzaBuchi); }
void NumerazioneArticoli(TSQLConnection& Dati, bool senzaBuchi) { NumerazioneRegistro(Dati, "AAA", "ID_AAA", senzaBuchi); }

}  // namespace zelvora

namespace zelvora {

bool DestinazioneUsata(TSQLConnection& Dati, int idDes) {
    bool usata = false;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        // RDB$DATABASE has exactly one row, so the query returns one row when a document or a
        // customer uses the destination and none otherwise.
        zel::db::Statement st(tr, "select 1 from RDB$DATABASE where exists (select 1 from DOCMAST where ID_DES = :ID) "
                                  "or exists (select 1 from CCC where ID_DES = :ID)");
        st.Set("ID", idDes);
        usata = st.Next();
    });
    return usata;
}

std::vector<TScontoSoglia> ScontiSoglia(TSQLConnection& Dati, int idCli) {
    std::vector<TScontoSoglia> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "select ID_CCC_SCONTI, SCONTO, SCONTO_CALC, SOGLIA from CCC_SCONTI where ID_CLI = :ID "
                                  "order by ID_CCC_SCONTI");
        st.Set("ID", idCli);
        while (st.Next()) {
            TScontoSoglia s;
            s.ID_CCC_SCONTI = st.GetInt(0);
            s.SCONTO = st.IsNull(1) ? "" : zel::Trim(st.GetString(1));
            s.SCONTO_CALC = st.IsNull(2) ? zel::Currency() : st.GetCurrency(2);
            s.SOGLIA = st.IsNull(3) ? zel::Currency() : st.GetCurrency(3);
            v.push_back(s);
        }
    });
    return v;
}

std::string ErroreLunghezzaSconto(std::string_view sconto) {
    if (Taglia(sconto, LunghezzaScontoCliente) == sconto) return {};
    return "Lo sconto può avere al massimo " + std::to_string(LunghezzaScontoCliente) + " caratteri: " +
           std::string(sconto);
}

int AggiungiScontoSoglia(TSQLConnection& Dati, int idCli, std::string_view sconto, zel::Currency soglia) {
    const std::string testo = zel::Trim(std::string(sconto));
    const std::optional<double> letto = LeggiScontoComposto(testo);
    // An unreadable discount becomes 0 and is then refused together with zero and negative ones.
    const double calcolato = letto.value_or(0);
    if (!ErroreLunghezzaSconto(testo).empty() || calcolato <= 0) throw std::invalid_argument("Sconto non valido: " + testo);
    if (soglia < zel::Currency()) throw std::invalid_argument("La soglia non può essere negativa");
    int id = 0;
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        id = Pk(tr, "ID_CCC_SCONTI");
        // SCONTO keeps the text as typed, trimmed; SCONTO_CALC is its value rounded to three
        // decimals, so 12.34567 is stored as 12.346.
        tr.Execute("insert into CCC_SCONTI (ID_CCC_SCONTI, ID_CLI, SCONTO, SCONTO_CALC, SOGLIA) values (:K, :ID, :S, :C, :G)",
                   {{"K", id}, {"ID", idCli}, {"S", testo}, {"C", zel::Currency::FromDouble(std::round(calcolato * 1000) / 1000)},
                    {"G", soglia}});
    });
    return id;
}

void CancellaScontoSoglia(TSQLConnection& Dati, int idCli, int idSconto) {
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        // The customer's key is part of the condition, so a discount of another customer is left
        // alone.
        tr.Execute("delete from CCC_SCONTI where ID_CCC_SCONTI = :K and ID_CLI = :ID", {{"K", idSconto}, {"ID", idCli}});
    });
}

}  // namespace zelvora
