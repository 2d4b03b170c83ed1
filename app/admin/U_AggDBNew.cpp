/*
 * Upgrades a series of Firebird databases by replaying guarded instructions kept in a SQLite file.
 * Inizializza must set the version range and the first folder before Aggiorna runs. Aggiorna reads
 * the version of each database, lists those behind the target, then calls AggiornaAnno for each,
 * which feeds AggiornaStep one instruction at a time. All of them share conn_, so steps, version
 * writes and grants act on whichever database it was last opened on. Step logs go back into the
 * SQLite file, progress and errors to the dialogs.
 */
#include "app/admin/U_AggDBNew.h"

#include <chrono>
#include <stdexcept>

#include "app/admin/internal/Catalogo.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using namespace zel;
namespace in = internal;

namespace {

// The clock is read in UTC, so near New Year the result can differ from the local year for some
// hours.
int AnnoDiSistema() {
    auto now = std::chrono::system_clock::now();
    auto days = std::chrono::floor<std::chrono::days>(now);
    return static_cast<int>(std::chrono::year_month_day(days).year());
}

std::string NomeCartella(int cartella) { return cartella == 0 ? "Dati" : "Anno" + IntToStr(cartella); }

// The numbers are those that Guardie() in U_AggDBSorgente.cpp assigns to TEST, and AggiornaStep
// casts them to in::TEsistenza, so the three must change together. The names only label log lines.
const char* NomeTest(int test) {
    switch (test) {
    case 1: return "TestCampo";
    case 2: return "TestDominio";
    case 3: return "TestFunzione";
    case 4: return "TestGeneratore";
    case 5: return "TestIndice";
    case 6: return "TestProcedura";
    case 7: return "TestTabella";
    case 8: return "TestTrigger";
    default: return "";
    }
}

// Empty lines are kept, so an index in the result is the line's position in the command, which
// AggiornaStep logs. "A", an empty line and "B" give three entries with B at index 2.
std::vector<std::string> Righe(const std::string& testo) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        auto e = testo.find('\n', start);
        std::string r = testo.substr(start, e == std::string::npos ? std::string::npos : e - start);
        if (!r.empty() && r.back() == '\r') r.pop_back();
        out.push_back(std::move(r));
        if (e == std::string::npos) break;
        start = e + 1;
    }
    return out;
}

std::string Unisci(const std::vector<std::string>& righe) {
    std::string out;
    for (std::size_t i = 0; i < righe.size(); ++i) {
        if (i) out += '\n';
        out += righe[i];
    }
    return out;
}

}  // namespace

TDAggDBNew::TDAggDBNew(const std::string& fileIstruzioni, TParametriAggNew parametri, IAggDialoghiPtr dialoghi)
    : aggDB_(fileIstruzioni, db::SqliteOpen::ReadWrite), par_(std::move(parametri)), dialoghi_(std::move(dialoghi)) {
    // aggDB_ is opened in the initialiser list, so a missing instruction file is reported ahead of
    // these checks.
    if (!dialoghi_) throw std::invalid_argument("TDAggDBNew needs its dialogs");
    if (!par_.dbPath) throw std::invalid_argument("TDAggDBNew needs the database paths");
    if (par_.AnnoCorrente == 0) par_.AnnoCorrente = AnnoDiSistema();
    zelDB.user = "SYSDBA";
    zelDB.password = par_.PwSYSDBA;
    zelDB.charset = "UTF8";
}

TDAggDBNew::~TDAggDBNew() = default;

std::string TDAggDBNew::PercorsoIstruzioni(const std::string& cartellaProgramma) {
    std::string p = cartellaProgramma;
    if (!p.empty() && p.back() != '/') p += '/';
    return p + FileIstruzioni;
}

// Aggiorna replaces da_ with each database's own version, so a whole run is steered by a_ and the
// starting folder.
void TDAggDBNew::Inizializza(int VerDB, int Agg, int A) {
    da_ = VerDB;
    a_ = Agg;
    AnnoPartenza = A;
}

// The path goes into a copy, so zelDB keeps the settings its owner gave it and only the database
// varies.
void TDAggDBNew::Connetti(const std::string& database) {
    if (conn_.IsOpen()) conn_.Close();
    auto p = zelDB;
    p.database = database;
    conn_.Open(p);
}

TRisultatoAgg TDAggDBNew::Aggiorna() {
    struct Elencato { int cartella; std::string path; int versione; };
    std::vector<Elencato> lista;
    int minimo = a_;
    // First pass: versions are only read, so the window knows its rows and its lowest version
    // before any database is changed.
    for (int f = AnnoPartenza; f <= 19; ++f) {
        try {
            const std::string path = par_.dbPath(f);
            Connetti(path);
            int v = getVersioneDb();
            conn_.Close();
            if (v < a_) {
                lista.push_back({f, path, v});
                minimo = std::min(minimo, v);
            }
        } catch (const std::exception&) {
            // a database that cannot be opened or read is not upgraded
            if (conn_.IsOpen()) {
                // An exception leaving this handler would end the loop and with it the whole run.
                try { conn_.Close(); } catch (...) {}
            }
        }
    }

    // The dialogs receive the window state once, on creation; later changes reach them through
    // Repaint, which does nothing while OnRepaint is unset.
    if (!msg_) {
        msg_ = std::make_unique<TFAggMsgNew>();
        dialoghi_->Avanzamento(*msg_);
    }
    msg_->BarMin = minimo;
    msg_->BarMax = a_;
    for (const auto& d : lista) {
        TFAggMsgNew::TRiga r;
        // Folder numbers count years back: with 2024 as the current year, folder 0 shows 2024 and
        // folder 3 shows 2021.
        r.cxAnno = IntToStr(par_.AnnoCorrente - d.cartella);
        r.cxCartella = "(" + NomeCartella(d.cartella) + ")";
        r.cxInizio = r.cxCorrente = IntToStr(d.versione);
        r.cxBarra = d.versione;
        r.cxFine = IntToStr(a_);
        msg_->cxAnnate.push_back(std::move(r));
    }
    msg_->Visible = true;
    msg_->Repaint();
    dialoghi_->ProcessMessages();

    TRisultatoAgg ultimo;
    std::string dettagli;  // which database stopped where, and why
    // A database whose step fails is noted in dettagli and the next one is still tried. ultimo
    // ends as the result of the last database in the list.
    for (std::size_t i = 0; i < lista.size(); ++i) {
        msg_->RigaFocus = static_cast<int>(i);
        Connetti(lista[i].path);
        da_ = lista[i].versione;
        ultimo = AggiornaAnno(static_cast<int>(i));
        if (!ultimo.OK) {
            // cxCorrente moves only when a version completes, so it names the version the database
            // stays at.
            const auto& r = msg_->cxAnnate[i];
            dettagli += "Anno " + r.cxAnno + " " + r.cxCartella + ": versione " + IntToStr(ultimo.versione) +
                        ", passo " + IntToStr(ultimo.step) + ", il database resta alla versione " + r.cxCorrente +
                        "\n" + ultimo.Risultato + "\n";
        }
        conn_.Close();
    }
    // After errors the window stays visible, with the failed version and step in its rows.
    if (dettagli.empty()) {
        msg_->Visible = false;
        msg_->Repaint();
    } else {
        dialoghi_->Avviso("Ci sono stati errori nel aggiornamento del database !");
        dialoghi_->ShowMessage(dettagli);
    }
    return ultimo;
}

TRisultatoAgg TDAggDBNew::AggiornaAnno(int row) {
    TRisultatoAgg r;
    std::vector<int> versioni;
    {
        // The lower bound is excluded and the upper included: from 600 to 780, version 600 is not
        // replayed and 780 is. MAIN decides which versions run, so instructions without a MAIN row
        // are never reached.
        auto st = aggDB_.Prepare("SELECT DISTINCT VERSIONE FROM MAIN WHERE VERSIONE > :DA AND VERSIONE <= :A ORDER BY VERSIONE");
        st.Bind({{"DA", da_}, {"A", a_}});
        while (st.Step()) versioni.push_back(st.GetInt(0));
    }
    // Null when there is no window or no such row; the upgrade then runs without touching the
    // grid.
    auto* riga = msg_ && row >= 0 && row < static_cast<int>(msg_->cxAnnate.size()) ? &msg_->cxAnnate[row] : nullptr;
    for (int v : versioni) {
        // Read completely before the first step runs, so this SELECT is finished when AggiornaStep
        // updates the same table.
        std::vector<TIstruzione> istruzioni;
        {
            auto st = aggDB_.Prepare(
                "SELECT ID_DET, VERSIONE, STEP, TEST, R_TEST, MODALITA, PARAM1, PARAM2, COMANDO "
                "FROM ISTRUZIONI WHERE VERSIONE = :VERSIONE ORDER BY STEP, ID_DET");
            st.Bind({{"VERSIONE", v}});
            while (st.Step()) {
                TIstruzione i;
                i.idDet = st.GetInt64(0);
                i.versione = st.GetInt(1);
                i.step = st.GetInt(2);
                i.test = st.GetInt(3);
                i.rTest = st.GetInt(4);
                i.modalita = st.GetInt(5);
                i.param1 = Trim(st.GetString(6));
                i.param2 = Trim(st.GetString(7));
                i.comando = Trim(st.GetString(8));
                istruzioni.push_back(std::move(i));
            }
        }
        for (const auto& i : istruzioni) {
            r = AggiornaStep(i);
            if (!r.OK) break;
        }
        // The version is written only after all its steps succeeded. After a failure the next run
        // starts this version again from its first step, and steps already committed run again
        // unless their guard stops them. A version without instructions counts as succeeded, since
        // r is still OK.
        if (r.OK) {
            setVersione(v);
            if (riga) {
                riga->cxCorrente = IntToStr(v);
                riga->cxBarra = v;
                riga->cxRisultato = "OK";
            }
            if (msg_) msg_->Repaint();
        } else {
            if (riga) riga->cxRisultato = IntToStr(r.versione) + "-" + IntToStr(r.step);
            if (msg_) msg_->Repaint();
            dialoghi_->ProcessMessages();
            break;
        }
    }
    // Reached after a failed version too, and when no version applied. Errors passed to these
    // callbacks are shown but do not change r.
    GrantoTabelle();
    GrantoProcedure();
    in::GrantGeneratoriEdEccezioni(conn_, [&](const std::string& sql, const std::exception& e) {
        dialoghi_->ShowMessage("Errore in Grant generatori ed eccezioni\n" + sql + "\n" + in::TestoErrore(e));
    });
    return r;
}

// Evaluates the guard, runs the command the way modalita asks and stores the log. A guard that
// says no is a success: r.OK stays true and the version goes on.
TRisultatoAgg TDAggDBNew::AggiornaStep(const TIstruzione& riga) {
    TRisultatoAgg r;
    r.versione = riga.versione;
    r.step = riga.step;
    r.OK = true;
    // Cleared first, so an older log is not taken for this run's if the step never reaches its
    // final update.
    aggDB_.Execute("UPDATE ISTRUZIONI SET RISULTATO = NULL WHERE ID_DET = :ID", {{"ID", riga.idDet}});

    std::vector<std::string> log;
    // The low seven bits choose the guard: 129 becomes 1, TestCampo. A result above 8 matches
    // neither branch, so nothing is run and the step succeeds.
    const int test = riga.test & 0x7F;
    bool esegui = false;
    if (test == 0) {
        esegui = true;
    } else if (test >= 1 && test <= 8) {
        const std::string nome = NomeTest(test);
        try {
            bool esiste = in::Esiste(conn_, static_cast<in::TEsistenza>(test), riga.param1, riga.param2);
            // rTest 1 asks for the object to exist, other values for it to be absent. With rTest 0
            // and a column already there, true == false gives false and the step is skipped.
            esegui = esiste == (riga.rTest == 1);
            log.push_back(nome + " -> " + (esegui ? "True" : "False"));
        } catch (const std::exception& e) {
            r.OK = false;
            log.push_back("ERRORE " + nome);
            log.push_back(in::TestoErrore(e));
        }
    }

    if (r.OK && esegui) {
        switch (riga.modalita) {
        case 0:
            try {
                in::EseguiAutonomo(conn_, riga.comando);
                log.push_back("COMANDO ESEGUITO CON SUCCESSO");
            } catch (const std::exception& e) {
                r.OK = false;
                log.push_back(in::TestoErrore(e));
            }
            break;
        case 1: {
            const auto righe = Righe(riga.comando);
            // A single line that IsDml rejects switches the whole instruction to separate commits;
            // lines done before a failure then stay in the database.
            bool tuttiDml = true;
            for (const auto& l : righe)
                if (!Trim(l).empty()) tuttiDml = tuttiDml && in::IsDml(l);
            std::optional<db::Transaction> tr;
            if (tuttiDml) tr.emplace(conn_);
            // A failing line does not end the loop: the others still run, so one log shows every
            // line that fails.
            for (std::size_t i = 0; i < righe.size(); ++i) {
                if (Trim(righe[i]).empty()) continue;
                const std::string n = IntToStr(static_cast<std::int64_t>(i));
                try {
                    if (tr)
                        tr->Execute(righe[i]);
                    else
                        in::EseguiAutonomo(conn_, righe[i]);
                    log.push_back(n + " -> OK");
                } catch (const std::exception& e) {
                    r.OK = false;
                    log.push_back(n + " -> " + in::TestoErrore(e));
                }
            }
            if (tr) {
                if (r.OK) {
                    tr->Commit();
                } else {
                    // Undoes the lines logged as OK as well, which the extra log line makes plain.
                    tr->Rollback();
                    log.push_back("MODIFICHE ANNULLATE");
                }
            }
            break;
        }
        case 3:
            // Another command under this mode does nothing and still counts as succeeded.
            if (UpperCase(riga.comando) == "CANCELLA_PROCEDURE_RICERCA") r.OK = CancellaProcedureRicerca(log);
            break;
        default:
            break;
        }
    }

    r.Risultato = Unisci(log);
    aggDB_.Execute("UPDATE ISTRUZIONI SET RISULTATO = :R WHERE ID_DET = :ID", {{"R", r.Risultato}, {"ID", riga.idDet}});
    return r;
}

// Drops the procedures whose names begin with PRC_ or PRS_. A failed drop is logged and makes the
// step fail, but the remaining ones are still tried; successful drops leave no log line.
bool TDAggDBNew::CancellaProcedureRicerca(std::vector<std::string>& log) {
    bool ok = true;
    for (const auto& nome : in::ElencoProcedure(conn_)) {
        if (nome.rfind("PRC_", 0) != 0 && nome.rfind("PRS_", 0) != 0) continue;
        // The list was taken before the first drop, so a name that has gone since is skipped.
        if (!in::Esiste(conn_, in::TEsistenza::Procedura, nome)) continue;
        const std::string sql = " DROP PROCEDURE " + in::QuotaNome(nome);
        try {
            in::EseguiAutonomo(conn_, sql);
        } catch (const std::exception& e) {
            ok = false;
            log.push_back(sql + " -> " + in::TestoErrore(e));
        }
    }
    return ok;
}

int TDAggDBNew::getVersioneDb() { return in::LeggiVersione(conn_); }

void TDAggDBNew::setVersione(int versione) { in::ScriviVersione(conn_, versione); }

void TDAggDBNew::GrantoTabelle() {
    in::GrantTabelle(conn_, [&](const std::string& sql, const std::exception&) {
        dialoghi_->ShowMessage("Errore in Grant tabelle\n" + sql);
    });
}

void TDAggDBNew::GrantoProcedure() {
    in::GrantProcedure(conn_, [&](const std::string& sql, const std::exception& e) {
        dialoghi_->ShowMessage(in::TestoErrore(e));
        dialoghi_->ShowMessage(sql);
    });
}

}  // namespace zelvora
