#pragma once
// The instruction-file upgrade: brings every database of a company, from the open
// fiscal-year folder to Anno19, from version 313 to the program's version by the
// guarded instructions of the SQLite file AggDB.ZelDB (tables MAIN and ISTRUZIONI).
//
// Commits: an instruction commits on its own (DDL must be committed before use).
// A line-by-line instruction (MODALITA 1) made only of data statements runs in one
// transaction that is undone when one of its lines fails, so a version that did
// not complete leaves no half-written rows behind; the log still tells each line.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/admin/U_AggDialoghi.h"
#include "platform/db/Connection.h"
#include "platform/db/Sqlite.h"

namespace zelvora {

// The schema version this program expects.
inline constexpr int VersioneProgramma = 780;

// Name of the instruction file in the program folder.
inline constexpr const char* FileIstruzioni = "AggDB.ZelDB";

struct TRisultatoAgg {
    bool OK = true;
    std::int32_t versione = 0;
    std::int32_t step = 0;
    std::string Risultato;
};

// The progress window's state: one row per database; the program shows it through its dialogs (Avanzamento).
class TFAggMsgNew {
public:
    static constexpr const char* Caption = "Aggiornamento database";
    static constexpr const char* Titolo = "Verranno aggiornati anche tutti gli anni precedenti";
    static constexpr const char* Titolo2 = "ATTENZIONE: L'aggiornamento potrebbe durare parecchio tempo";

    struct TRiga {
        std::string cxCartella, cxAnno;
        int cxBarra = 0;
        std::string cxInizio, cxCorrente, cxFine, cxRisultato;
    };
    std::vector<TRiga> cxAnnate;
    int BarMin = 0, BarMax = 0;
    int RigaFocus = -1;
    bool Visible = false;
    std::function<void()> OnRepaint;

    void Repaint() { if (OnRepaint) OnRepaint(); }
};

// Where the databases are and how to log in: members of the global settings.
struct TParametriAggNew {
    // Connection string of the database of folder n (0 = Dati, n = Anno n).
    std::function<std::string(int cartella)> dbPath;
    std::string PwSYSDBA;
    int AnnoCorrente = 0;  // the calendar year the grid counts back from
};

class TDAggDBNew {
public:
    // Opens the instruction file (read-write; a missing file raises).
    TDAggDBNew(const std::string& fileIstruzioni, TParametriAggNew parametri, IAggDialoghiPtr dialoghi);
    ~TDAggDBNew();

    // The instruction file in the program folder.
    static std::string PercorsoIstruzioni(const std::string& cartellaProgramma);

    void Inizializza(int VerDB, int Agg, int A);
    TRisultatoAgg Aggiorna();
    // Upgrades the database zelDB is on; `row` is its row in the progress grid.
    TRisultatoAgg AggiornaAnno(int row);
    int getVersioneDb();
    void setVersione(int versione);
    void GrantoTabelle();
    void GrantoProcedure();

    // zelDB: the target connection (its parameters; Aggiorna points it at each database).
    zel::db::ConnectionParams zelDB;
    int AnnoPartenza = 0;

    zel::db::SqliteDatabase& AggDB() { return aggDB_; }

private:
    struct TIstruzione {
        std::int64_t idDet = 0;
        int versione = 0, step = 0, test = 0, rTest = 0, modalita = 0;
        std::string param1, param2, comando;
    };
    TRisultatoAgg AggiornaStep(const TIstruzione& riga);
    bool CancellaProcedureRicerca(std::vector<std::string>& log);
    void Connetti(const std::string& database);

    zel::db::SqliteDatabase aggDB_;
    TParametriAggNew par_;
    IAggDialoghiPtr dialoghi_;
    zel::db::Connection conn_;
    int da_ = 0, a_ = 0;
    std::unique_ptr<TFAggMsgNew> msg_;
};

}  // namespace zelvora
