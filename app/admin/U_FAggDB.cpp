/*
 * Brings a master database, then the year databases whose paths are derived from it, up the ladder
 * of numbered steps. EseguiAggiornamento keeps some DATIAZIENDA values of the master, loads its
 * version and runs the steps; AggiornaAnno then repeats connection, copy, version and steps for
 * one year at a time. They share a single connection and versioneDB, which alone decides the step
 * that comes next, so a database must be connected and its version loaded before EseguiPassi.
 * TPasso runs the units of a step and turns their exceptions into messages and a success flag. The
 * remaining methods are mainly tools that step bodies call on the connected database.
 */
#include "app/admin/U_FAggDB.h"

#include <filesystem>
#include <stdexcept>

#include "app/admin/internal/Catalogo.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using namespace zel;
namespace in = internal;

// ---------------------------------------------------------------- TTestiAgg

void TTestiAgg::Aggiungi(std::string nome, std::string testo) { testi_[std::move(nome)] = std::move(testo); }

bool TTestiAgg::Esiste(std::string_view nome) const { return testi_.find(nome) != testi_.end(); }

// The reference points into the map: it lasts as long as the entry does, and a later Aggiungi
// under the same name changes the text behind it.
const std::string& TTestiAgg::Testo(std::string_view nome) const {
    auto it = testi_.find(nome);
    if (it == testi_.end()) throw std::out_of_range("upgrade statement text not found: " + std::string(nome));
    return it->second;
}

// Splits at line feeds and drops one carriage return before each. "a\r\n\nb" gives "a", "", "b",
// or just "a", "b" with saltaVuote. An empty text gives one empty line, or none with saltaVuote.
std::vector<std::string> TTestiAgg::Righe(std::string_view nome, bool saltaVuote) const {
    const std::string& t = Testo(nome);
    std::vector<std::string> out;
    std::size_t start = 0;
    // The test includes start == size: after a closing line feed one more round adds the empty
    // last line, finds no separator and leaves.
    while (start <= t.size()) {
        auto e = t.find('\n', start);
        std::string riga = t.substr(start, e == std::string::npos ? std::string::npos : e - start);
        if (!riga.empty() && riga.back() == '\r') riga.pop_back();
        if (!(saltaVuote && Trim(riga).empty())) out.push_back(std::move(riga));
        if (e == std::string::npos) break;
        start = e + 1;
    }
    return out;
}

// Blank lines count, so i is the true position in the text. The whole text is split again at each
// call.
std::string TTestiAgg::Riga(std::string_view nome, std::size_t i) const {
    auto righe = Righe(nome, false);
    if (i >= righe.size()) throw std::out_of_range("upgrade statement text " + std::string(nome) + " has no line " + IntToStr(static_cast<std::int64_t>(i)));
    return righe[i];
}

// ---------------------------------------------------------------- TScalaAgg

void TScalaAgg::Registra(int numero, CPasso corpo) {
    // Keeps the keys within the range EseguiPassi walks; a number outside it would never be run.
    if (numero < 1 || numero > VersioneFinaleScala) throw std::out_of_range("upgrade step out of range: " + IntToStr(numero));
    // Registering a number twice replaces the earlier body.
    passi_[numero] = std::move(corpo);
}

// The pointer refers to the map's own entry, which does not move when other steps are registered.
const CPasso* TScalaAgg::Passo(int numero) const {
    auto it = passi_.find(numero);
    return it == passi_.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------- TPasso

bool TPasso::Bloccante(const std::function<void()>& corpo, const TSegnalazione& s) { return Unita(corpo, s, true); }

bool TPasso::Tollerata(const std::function<void()>& corpo, const TSegnalazione& s) { return Unita(corpo, s, false); }

// Only exceptions derived from std::exception are turned into false; others go through to the
// caller, as does one thrown by the observer or a dialog.
bool TPasso::Unita(const std::function<void()>& corpo, const TSegnalazione& s, bool bloccante) {
    try {
        corpo();
        return true;
    } catch (const std::exception& e) {
        // Only Arma sets the flag, and it starts false: a step that never arms counts as failed,
        // and a blocking failure before Arma is forgotten once the step arms.
        if (bloccante) successo_ = false;
        // Comes before the user's message and also for tolerated and silent units, so the observer
        // hears of failures the user is not shown.
        if (db_.OnErroreUnita) db_.OnErroreUnita(numero_, e);
        switch (s.tipo) {
        case TSegnalazione::Tipo::Silenzioso:
            break;
        case TSegnalazione::Tipo::Messaggio:
            db_.Dialoghi().ShowMessage(s.testo);
            break;
        case TSegnalazione::Tipo::ErroreEIstruzione: {
            db_.Dialoghi().ShowMessage(in::TestoErrore(e));
            // Only a DbError carries a statement; for other exceptions the second box is shown
            // empty.
            auto* d = dynamic_cast<const db::DbError*>(&e);
            db_.Dialoghi().ShowMessage(d ? d->Sql() : std::string());
            break;
        }
        case TSegnalazione::Tipo::ErroreEIstruzioneUnica: {
            auto* d = dynamic_cast<const db::DbError*>(&e);
            db_.Dialoghi().ShowMessage(in::TestoErrore(e) + "\n" + (d ? d->Sql() : std::string()));
            break;
        }
        case TSegnalazione::Tipo::PrefissoErrore: {
            db_.Dialoghi().ShowMessage(s.testo + in::TestoErrore(e));
            auto* d = dynamic_cast<const db::DbError*>(&e);
            db_.Dialoghi().ShowMessage(d ? d->Sql() : std::string());
            break;
        }
        }
        return false;
    }
}

// ---------------------------------------------------------------- TFAggDB

namespace {

// Same order as datiAzienda_: slot 3, for example, holds the text of row 12. Both loops over the
// rows rely on this pairing.
constexpr int RigheDatiAzienda[] = {0, 10, 11, 12, 23};

bool Separatore(char c) { return c == '/' || c == '\\'; }

// Position of the folder "Dati" inside a path (between separators), or npos.
// Without regard to case when `ignoraMaiuscole`, else only "DATI".
std::size_t CartellaDati(const std::string& nome, bool ignoraMaiuscole) {
    // Six characters are a separator, four letters and a separator. In "C:\Dati\X.FDB" they start
    // at 2, so the result is 3; "\Dati2\" does not match. Adding to i, not subtracting from the
    // size, keeps short names from wrapping round.
    for (std::size_t i = 0; i + 6 <= nome.size(); ++i) {
        if (!Separatore(nome[i]) || !Separatore(nome[i + 5])) continue;
        std::string parola = nome.substr(i + 1, 4);
        if (ignoraMaiuscole ? SameText(parola, "DATI") : parola == "DATI") return i + 1;
    }
    return std::string::npos;
}

}  // namespace

TFAggDB::TFAggDB(const TScalaAgg& scala, IAggDialoghiPtr dialoghi, int annoCorrente)
    : scala_(scala), dialoghi_(std::move(dialoghi)), annoCorrente_(annoCorrente) {
    if (!dialoghi_) throw std::invalid_argument("TFAggDB needs its dialogs");
}

TFAggDB::~TFAggDB() = default;

// Works on a copy of the parameters, so Fcon.database goes on naming the master while conn_ moves
// from year to year.
void TFAggDB::Connetti(const std::string& database) {
    if (conn_.IsOpen()) conn_.Close();
    auto p = Fcon;
    p.database = database;
    conn_.Open(p);
}

void TFAggDB::ProcessMessages() { dialoghi_->ProcessMessages(); }

// An exception while the master is opened or upgraded leaves here before the years are tried. A
// master step that merely fails does not throw, so the years still follow.
void TFAggDB::EseguiAggiornamento() {
    // The database names stay as given: Linux paths are case-sensitive, so the
    // "\DATI\" tests compare without regard to case instead of upper-casing the name.
    master_ = Fcon.database;
    // Sized before the path test, so each row has a slot even when the master is not read; the
    // slots then stay empty.
    datiAzienda_.assign(std::size(RigheDatiAzienda), std::string());
    Connetti(master_);
    if (CartellaDati(master_, !VersioneRete) != std::string::npos) {
        for (std::size_t i = 0; i < std::size(RigheDatiAzienda); ++i) {
            db::Transaction tr(conn_, db::TransactionAccess::ReadOnly);
            db::Statement dl(tr, "SELECT DATIAZIENDA FROM APP WHERE ID = :ID");
            dl.Set("ID", RigheDatiAzienda[i]);
            if (dl.Next()) datiAzienda_[i] = dl.GetString(0);
            dl.CloseCursor();
            tr.Commit();
        }
    }
    if (!msg_) {
        msg_ = std::make_unique<TFmsgAgg>(annoCorrente_);
        if (OnCreaAvanzamento) OnCreaAvanzamento(*msg_);
        dialoghi_->Avanzamento(*msg_);
    }
    struct Chiusura {
        TFAggDB& self;
        ~Chiusura() {
            // also when a failure leaves the run: the window must not stay on top for ever
            if (self.msg_) {
                self.msg_->PuoiChiudere = true;
                self.msg_->Close();
            }
            if (self.conn_.IsOpen()) {
                // A destructor may run while another exception is under way, and a second one
                // leaving it would end the program, so a failed close is swallowed.
                try { self.conn_.Close(); } catch (...) {}
            }
        }
    } chiusura{*this};

    // Must precede EseguiPassi, which trusts versioneDB and does not read it from the database
    // itself.
    CaricaVersione();
    EseguiPassi();
    for (int i = 1; i <= 19; ++i) AggiornaAnno("Anno" + IntToStr(i));
}

void TFAggDB::AggiornaAnno(const std::string& anno) {
    if (!msg_) msg_ = std::make_unique<TFmsgAgg>(annoCorrente_);
    // Counted down before any return, so a year without a database still uses up its number: from
    // "2024" the first call gives 2023, the second 2022. Text that is no number counts as
    // annoCorrente_.
    msg_->SetAggAnno(IntToStr(StrToIntDef(msg_->FAggAnno, annoCorrente_) - 1));
    std::string nome;
    if (VersioneRete) {
        auto pos = master_.find("Dati");
        if (pos == std::string::npos) return;  // no year name can be derived: never the master again
        // No file test in this branch: a name that cannot be opened ends in the catch below, with
        // its message in the window.
        nome = master_.substr(0, pos) + anno + master_.substr(pos + 4);
    } else {
        auto pos = CartellaDati(master_, true);
        if (pos == std::string::npos) return;
        // Only the four letters of the folder are replaced: "/srv/Dati/X.FDB" with "Anno3" becomes
        // "/srv/Anno3/X.FDB".
        nome = master_.substr(0, pos) + anno + master_.substr(pos + 4);
        std::error_code ec;
        // With the error code the test does not throw; a path that cannot be examined counts as
        // absent and the year is skipped without a message.
        if (!std::filesystem::is_regular_file(nome, ec)) return;
    }
    try {
        Connetti(nome);
        CopiaDatiAzienda();
        CaricaVersione();
        msg_->SetVersionePartenzaDB(IntToStr(versioneDB));
        EseguiPassi();
    } catch (const std::exception&) {
        // The exception stops here so that the caller's loop goes on with the next year.
        msg_->SetTxt("Errore nell'aggiornamento dell'anno " + msg_->FAggAnno);
    }
}

void TFAggDB::CopiaDatiAzienda() {
    db::Transaction tr(conn_);
    for (std::size_t i = 0; i < std::size(RigheDatiAzienda); ++i) {
        std::string attuale;
        {
            db::Statement dl(tr, "SELECT DATIAZIENDA FROM APP WHERE ID = :ID");
            dl.Set("ID", RigheDatiAzienda[i]);
            if (dl.Next()) attuale = dl.GetString(0);
            dl.CloseCursor();
        }
        // Only blank values are filled, so a year keeps its own text. A row that does not exist is
        // not created, since the UPDATE matches nothing.
        if (Trim(attuale).empty())
            tr.Execute("UPDATE APP SET DATIAZIENDA = :DA WHERE ID = :ID",
                       {{"DA", datiAzienda_.empty() ? std::string() : datiAzienda_[i]}, {"ID", RigheDatiAzienda[i]}});
    }
    tr.Commit();
}

void TFAggDB::CaricaVersione() { versioneDB = in::LeggiVersione(conn_); }

// The version is written after the grants, so an exception from them leaves the old number stored
// and the step is run again next time. versioneDB follows the write and so does not run ahead of
// the database.
void TFAggDB::SalvaVersione(int n) {
    GrantTabelle();
    GrantProcedure();
    in::ScriviVersione(conn_, n);
    versioneDB = n;
    if (msg_) msg_->SetAggNum(IntToStr(n));
    ProcessMessages();
}

void TFAggDB::MostraAvanzamento() {
    if (!msg_) msg_ = std::make_unique<TFmsgAgg>(annoCorrente_);
    msg_->SetVersionePartenzaDB(IntToStr(versioneDB));
    msg_->SetVersioneFinaleDb(IntToStr(UltimaVersioneDB));
    msg_->SetBar(versioneDB, UltimaVersioneDB);
    msg_->Show();
    ProcessMessages();
}

void TFAggDB::EseguiPassi() {
    if (!conn_.IsOpen()) Connetti(Fcon.database);
    MostraAvanzamento();
    for (int k = 1; k <= VersioneFinaleScala; ++k) {
        // At version 5 the rounds 1 to 5 are skipped and 6 runs; SalvaVersione(6) then lets 7
        // match. If 6 fails, versioneDB stays 5 and no later k fits. From version 313 on, nothing
        // runs.
        if (versioneDB != k - 1) continue;
        const CPasso* corpo = scala_.Passo(k);
        if (!corpo) continue;  // a step this program lacks: the database stays where it is
        TPasso passo(*this, k);
        (*corpo)(*this, passo);
        if (!passo.Successo()) continue;
        if (k == 1)
            versioneDB = 1;  // step 1 stores its version itself
        else
            SalvaVersione(k);
    }
    ControlloFinale();
}

void TFAggDB::ControlloFinale() {
    if (!ControlloFinaleAttivo) return;
    // Read again from the database, so that the check and the message rest on the stored number,
    // not the one in memory.
    CaricaVersione();
    if (versioneDB < VersioneFinaleScala)
        dialoghi_->ShowMessage("Anno " + (msg_ ? msg_->FAggAnno : IntToStr(annoCorrente_)) +
                               " errore nell'aggiornamento al database è fermo alla versione: " + IntToStr(versioneDB) +
                               "\nfare un backup ed inviarlo all'assistenza via e-mail");
}

void TFAggDB::Q(std::string_view sql) { in::EseguiAutonomo(conn_, sql); }

std::uint64_t TFAggDB::QP(std::string_view sql, const db::Params& params) { return in::EseguiAutonomo(conn_, sql, params); }

void TFAggDB::InTransazione(const std::function<void(db::Transaction&)>& corpo) {
    db::Transaction tr(conn_);
    // An exception from corpo skips the Commit and goes on to the caller, usually a unit of
    // TPasso.
    corpo(tr);
    tr.Commit();
}

void TFAggDB::Gruppo(const std::vector<std::string>& statements) { in::EseguiGruppo(conn_, statements); }

bool TFAggDB::EsisteTabella(std::string_view t) { return in::Esiste(conn_, in::TEsistenza::Tabella, t); }
bool TFAggDB::EsisteGeneratore(std::string_view g) { return in::Esiste(conn_, in::TEsistenza::Generatore, g); }
bool TFAggDB::EsisteCampo(std::string_view t, std::string_view f) { return in::Esiste(conn_, in::TEsistenza::Campo, t, f); }
bool TFAggDB::EsisteDominio(std::string_view d) { return in::Esiste(conn_, in::TEsistenza::Dominio, d); }
bool TFAggDB::EsisteTrigger(std::string_view tab, std::string_view tri) { return in::Esiste(conn_, in::TEsistenza::Trigger, tab, tri); }
bool TFAggDB::EsisteIndice(std::string_view t, std::string_view idx) { return in::Esiste(conn_, in::TEsistenza::Indice, t, idx); }
bool TFAggDB::EsisteProcedura(std::string_view p) { return in::Esiste(conn_, in::TEsistenza::Procedura, p); }
bool TFAggDB::EsisteFunzione(std::string_view p) { return in::Esiste(conn_, in::TEsistenza::Funzione, p); }

// For values taken from 0 true, -1 false to 1 true, 0 false. The order matters: 0, -1 becomes 1,
// -1 and then 1, 0; the other way round both would end as 1. A second call would turn the new 0
// into 1, so a column may be converted only once.
void TFAggDB::ConvertiLogico(std::string_view tabella, std::string_view campo) {
    if (!EsisteCampo(tabella, campo))
        throw db::DbError(db::ErrorCategory::Syntax, "unknown column " + std::string(tabella) + "." + std::string(campo));
    const std::string t = in::QuotaNome(tabella), c = in::QuotaNome(campo);
    // both moves in one transaction: a half-converted column could not be told apart
    Gruppo({"UPDATE " + t + " SET " + c + " = 1 WHERE " + c + " = 0", "UPDATE " + t + " SET " + c + " = 0 WHERE " + c + " = -1"});
}

// Returns the stored number and leaves the next one: with 41 stored, the caller gets 41 and 42 is
// kept. The lock holds the row until the commit, so two callers cannot draw the same number. The
// draw is committed before the caller uses it, so a later failure leaves a gap. Without a row the
// result is 0 each time, as the UPDATE creates none.
int TFAggDB::PrendiNumeratore(std::string_view tabella) {
    db::Transaction tr(conn_);
    const std::string nome = UpperCase(tabella);
    int letto = 0;
    {
        db::Statement st(tr, "SELECT NUMERO FROM NUMERATORI WHERE TABELLA = :T WITH LOCK");
        st.Set("T", nome);
        if (st.Next()) letto = st.GetInt(0);
        st.CloseCursor();
    }
    tr.Execute("UPDATE NUMERATORI SET NUMERO = :N WHERE TABELLA = :T", {{"N", letto + 1}, {"T", nome}});
    tr.Commit();
    return letto;
}

void TFAggDB::GrantTabelle() {
    // A failed table grant goes to the debug message only, while GrantProcedure shows the user
    // both error and statement.
    in::GrantTabelle(conn_, [&](const std::string& sql, const std::exception&) {
        dialoghi_->MessaggioDebug("Errore in Grant tabelle\n" + sql);
    });
}

void TFAggDB::GrantProcedure() {
    in::GrantProcedure(conn_, [&](const std::string& sql, const std::exception& e) {
        dialoghi_->ShowMessage(in::TestoErrore(e));
        dialoghi_->ShowMessage(sql);
    });
}

void TFAggDB::TogliACapo() {
    // Only the pair of carriage return and line feed is removed, and no space takes its place:
    // "A", the pair, "B" becomes "AB". A lone one of the two stays.
    Q("UPDATE CCC SET RAG = REPLACE(RAG, ASCII_CHAR(13) || ASCII_CHAR(10), '') "
      "WHERE POSITION(ASCII_CHAR(13) || ASCII_CHAR(10) IN RAG) > 0");
}

void TFAggDB::AggiungiSottocontiCespiti() {
    struct Conto { const char* cco; const char* ricld; const char* des; };
    static constexpr Conto conti[] = {
        {"103000", "10", "Concessioni"},
        {"103100", "10", "Licenze"},
        {"103200", "10", "Marchi"},
        {"105000", "13", "Migliorie beni di terzi in locazione"},
        {"190400", "0", "Fondo ammortamento fabbricati industriali"},
        {"190200", "0", "Fondo ammortamento fabbricati civili"},
        {"190600", "0", "Fondo ammortamento altri fabbricati"},
        {"102000", "0", "Diritti di brevetto industriale"},
        {"102100", "0", "Diritti di utilizzazione opere dell'ingegno"},
        {"120200", "0", "Fabbricati civili"},
        {"120300", "0", "Fabbricati industriali"},
        {"120400", "0", "Altri terreni e fabbricati"},
    };
    // One transaction for all accounts: if one finds no free code, the exception skips the commit
    // for those before it too. Each search also sees the rows inserted for earlier accounts.
    db::Transaction tr(conn_);
    for (const auto& c : conti) {
        const std::string partenza = c.cco;
        std::string candidato = partenza;
        for (;;) {
            std::string udes;
            {
                db::Statement st(tr, "SELECT UDES FROM PDC_IT WHERE CCO = :C");
                st.Set("C", candidato);
                if (st.Next()) udes = Trim(st.GetString(0));
                st.CloseCursor();
            }
            if (udes.empty()) {
                tr.Execute("INSERT INTO PDC_IT (CCO, RICLD, DES) VALUES (:C, :R, :D)",
                           {{"C", candidato}, {"R", StrToInt(c.ricld)}, {"D", c.des}});
                break;
            }
            // The code already carries this description, so it is used as it is; this lets a
            // repeated run stop here without a second insert.
            if (udes == UpperCase(c.des)) break;
            const char ultima = candidato.back();
            // the next code keeps six characters: after ...9 there is none left
            if (candidato.size() != 6 || ultima < '0' || ultima >= '9')
                throw db::DbError(db::ErrorCategory::Data, "no free fixed-asset account after " + candidato + " for \"" + c.des + "\"");
            // Only the last digit moves: with 103000 taken by another description, 103001 is tried
            // next, up to 103009.
            candidato = candidato.substr(0, 5) + static_cast<char>(ultima + 1);
        }
        // The account landed on another code, so asset categories naming the planned one must
        // follow, in both columns; otherwise they would point to an account with a different
        // meaning.
        if (candidato != partenza) {
            tr.Execute("UPDATE CATCESPITI SET CCO_CONTOCESPITE = :NEW WHERE CCO_CONTOCESPITE = :OLD", {{"NEW", candidato}, {"OLD", partenza}});
            tr.Execute("UPDATE CATCESPITI SET CCO_CONTOFONDOAMM = :NEW WHERE CCO_CONTOFONDOAMM = :OLD", {{"NEW", candidato}, {"OLD", partenza}});
        }
    }
    tr.Commit();
}

}  // namespace zelvora
