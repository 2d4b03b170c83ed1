#pragma once
// The schema-upgrade ladder: brings a company's master database and its year
// databases Anno1..Anno19 to version 313, one numbered step at a time.
//
// Steps are registered in a TScalaAgg with the statement texts they run. A step
// body is a sequence of units (TPasso::Bloccante / TPasso::Tollerata); a failed
// blocking unit after TPasso::Arma keeps the step from storing its version, which
// ends the run for that database (every later step's guard is then false).
//
// Commits: Firebird needs DDL committed before it is used, so a step's statements
// commit one by one and a failed step leaves the statements before its failure
// applied. A group of data statements (TFAggDB::Gruppo, ConvertiLogico,
// PrendiNumeratore, TogliACapo, AggiungiSottocontiCespiti) is one transaction.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/admin/U_AggDialoghi.h"
#include "app/admin/U_FmsgAgg.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/db/Value.h"

namespace zelvora {

class TFAggDB;
class TPasso;

// The last version this engine produces.
inline constexpr int VersioneFinaleScala = 313;

// How a unit's failure is told to the user.
struct TSegnalazione {
    enum class Tipo {
        Silenzioso,         // nothing shown
        Messaggio,          // a message box with `testo` (the error's own text is not shown)
        ErroreEIstruzione,  // the error's text, then the failed statement, in two boxes
        ErroreEIstruzioneUnica,  // the error's text, a line break and the failed statement, in one box
        PrefissoErrore,     // `testo` and the error's text in one box, then the failed statement
    };
    Tipo tipo = Tipo::Silenzioso;
    std::string testo;

    static TSegnalazione Box(std::string t) { return {Tipo::Messaggio, std::move(t)}; }
    static TSegnalazione ErroreIstruzione() { return {Tipo::ErroreEIstruzione, {}}; }
    static TSegnalazione ErroreIstruzioneUnica() { return {Tipo::ErroreEIstruzioneUnica, {}}; }
    static TSegnalazione Prefisso(std::string t) { return {Tipo::PrefissoErrore, std::move(t)}; }
};

using CPasso = std::function<void(TFAggDB& db, TPasso& passo)>;

// The statement texts of the steps, by name ("M2_1", "m9_5", "M9_4_1").
class TTestiAgg {
public:
    void Aggiungi(std::string nome, std::string testo);
    bool Esiste(std::string_view nome) const;
    // The whole text; an unknown name raises.
    const std::string& Testo(std::string_view nome) const;
    // Each line of the text; with saltaVuote, blank lines are left out.
    std::vector<std::string> Righe(std::string_view nome, bool saltaVuote) const;
    // Line i (from 0) of the text.
    std::string Riga(std::string_view nome, std::size_t i) const;

private:
    std::map<std::string, std::string, std::less<>> testi_;
};

// The ladder: step bodies 1..313 and their statement texts.
class TScalaAgg {
public:
    void Registra(int numero, CPasso corpo);
    // Null when step k is not registered.
    const CPasso* Passo(int numero) const;
    TTestiAgg& Testi() { return testi_; }
    const TTestiAgg& Testi() const { return testi_; }

private:
    std::map<int, CPasso> passi_;
    TTestiAgg testi_;
};

// The run of one step: its units and its success flag.
class TPasso {
public:
    TPasso(TFAggDB& db, int numero) : db_(db), numero_(numero) {}
    int Numero() const { return numero_; }
    // From here on, a failed blocking unit makes the step fail.
    void Arma() { successo_ = true; }
    bool Successo() const { return successo_; }
    // A unit whose failure clears the success flag. Returns true when it ran through.
    bool Bloccante(const std::function<void()>& corpo, const TSegnalazione& s = {});
    // A unit whose failure is only told (or ignored). Returns true when it ran through.
    bool Tollerata(const std::function<void()>& corpo, const TSegnalazione& s = {});

private:
    bool Unita(const std::function<void()>& corpo, const TSegnalazione& s, bool bloccante);
    TFAggDB& db_;
    int numero_;
    bool successo_ = false;
};

class TFAggDB {
public:
    TFAggDB(const TScalaAgg& scala, IAggDialoghiPtr dialoghi, int annoCorrente);
    ~TFAggDB();
    TFAggDB(const TFAggDB&) = delete;
    TFAggDB& operator=(const TFAggDB&) = delete;

    // Set by the driver before EseguiAggiornamento. Fcon.database is the master database.
    zel::db::ConnectionParams Fcon;
    int UltimaVersioneDB = 780;
    bool VersioneRete = false;
    // The final check's message box: only in the main program.
    bool ControlloFinaleAttivo = true;
    // The stored version as last read or written.
    int versioneDB = 0;

    void EseguiAggiornamento();
    void EseguiPassi();
    void CaricaVersione();
    void SalvaVersione(int n);
    void MostraAvanzamento();
    void AggiornaAnno(const std::string& anno);
    void CopiaDatiAzienda();
    void ControlloFinale();

    // ---- for the steps
    zel::db::Connection& Connessione() { return conn_; }
    const TTestiAgg& Testi() const { return scala_.Testi(); }
    const std::string& M(std::string_view nome) const { return Testi().Testo(nome); }
    // Q: one statement, no parameters parsed out of PSQL bodies, committed at once.
    void Q(std::string_view sql);
    // QP: one statement with named parameters, committed at once; the rows it changed.
    std::uint64_t QP(std::string_view sql, const zel::db::Params& params);
    // Work of one unit that must not stay half-done: committed when `corpo` returns.
    void InTransazione(const std::function<void(zel::db::Transaction&)>& corpo);
    // Statements run in order; data statements together in one transaction.
    void Gruppo(const std::vector<std::string>& statements);

    bool EsisteTabella(std::string_view t);
    bool EsisteGeneratore(std::string_view g);
    bool EsisteCampo(std::string_view t, std::string_view f);
    bool EsisteDominio(std::string_view d);
    bool EsisteTrigger(std::string_view tab, std::string_view tri);
    bool EsisteIndice(std::string_view t, std::string_view idx);
    bool EsisteProcedura(std::string_view p);
    bool EsisteFunzione(std::string_view p);

    void ConvertiLogico(std::string_view tabella, std::string_view campo);
    int PrendiNumeratore(std::string_view tabella);
    void GrantTabelle();
    void GrantProcedure();
    void TogliACapo();
    void AggiungiSottocontiCespiti();

    IAggDialoghi& Dialoghi() { return *dialoghi_; }
    // The progress window, while the run lasts.
    TFmsgAgg* FmsgAgg() { return msg_.get(); }
    // Told every failed unit, with its step and the error (logs, tests); the unit's
    // own report to the user is unchanged.
    std::function<void(int passo, const std::exception& e)> OnErroreUnita;
    // Called with the progress window right after it is created (tests, the form).
    std::function<void(TFmsgAgg&)> OnCreaAvanzamento;

private:
    void Connetti(const std::string& database);
    void ProcessMessages();

    const TScalaAgg& scala_;
    IAggDialoghiPtr dialoghi_;
    int annoCorrente_;
    zel::db::Connection conn_;
    std::unique_ptr<TFmsgAgg> msg_;
    std::string master_;
    std::vector<std::string> datiAzienda_;  // DATIAZIENDA of APP rows 0, 10, 11, 12, 23 of the master
};

}  // namespace zelvora
