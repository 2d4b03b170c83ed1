// Saving the document: totals, checks, the number of its series, the writes, the customer.
#include "app/documents/U_Documento.h"

#include "app/core/U_CacheImpostazioni.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>

#include "app/core/U_RigheApp.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "app/documents/U_Numerazione.h"
#include "app/documents/internal/Documento.h"
#include "app/journal/U_FaiPrimaNota.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"

namespace zelvora {

using namespace documento;

namespace {

const char* const kPrefisso = "Impossibile salvare il documento di vendita perchè \n";

}  // namespace

bool TDocumento::RicalcolaTotali() {
    const auto uso = UsoImpostazioni();
    const bool ok = totali_.Ctotali(doc_, [this] {
        return !amb_.Domanda || amb_.Domanda("Attenzione !", "Il totale del documento è variato ricalcolo la spesa?");
    });
    TotaliDaRighe();
    AspettoDaRighe();
    return ok;
}

void TDocumento::TotaliDaRighe() {
    zel::Currency prov;
    int colli = 0;
    for (const rDOCDET& r : doc_.FDOCDET) {
        prov += r.FPROV;
        colli += r.FCOLLI;
    }
    doc_.FTOTPROV = doc_.FID_TIPODOC == 4 ? -prov : prov;
    if (calcolaColli_) {
        doc_.FCOLLI = colli;
        calcolaColli_ = false;
    }
    // Weight: a row measured in a weight unit weighs its quantity, any other its total weight.
    try {
        zel::Currency peso;
        Lettura(amb_.Rec.Connessione(), [&](zel::db::Transaction& tr) {
            if (doc_.FID_TIPODOC == 10 && doc_.FID_DOC > 0) {
                zel::db::Statement s(tr, "Select Coalesce(Sum(Case When U.TIPO = 1 Then R.QUANTITA Else R.TOT_PESO End), 0) "
                                         "From DOCDET R Left Join UM U On U.ID_UM = R.ID_UM Where R.ID_FATT = :D");
                s.Set("D", doc_.FID_DOC);
                if (s.Next()) peso = s.GetCurrency(0);
                return;
            }
            std::map<int, bool> peso1;
            for (const rDOCDET& r : doc_.FDOCDET) {
                auto it = peso1.find(r.FID_UM);
                if (it == peso1.end()) {
                    const zel::db::Value tipo = LeggiImpostazione(tr, {"UM"}, "Select Coalesce(TIPO, 0) From UM Where ID_UM = :U",
                                                                  {{"U", r.FID_UM}});
                    it = peso1.emplace(r.FID_UM, ValoreIntero(tipo) == 1).first;
                }
                peso += it->second ? r.FQUANTITA : r.FTOT_PESO;
            }
        });
        // A weight the user typed stands until the rows weigh something else.
        if (!pesoDigitato_ || (pesoRighe_ && *pesoRighe_ != peso)) {
            if (doc_.FPESO != peso) {
                doc_.FPESO = peso;
                DatiSuScheda(SchedaPeso);
            }
            pesoDigitato_ = false;
        }
        pesoRighe_ = peso;
    } catch (const std::exception&) {
        Attenzione("Non riesco a calcolare il peso");
    }
}

void TDocumento::AspettoDaRighe() {
    if (!calcolaAspetto_) return;
    std::vector<std::string> aspetti;
    Lettura(amb_.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        std::vector<int> visti;
        for (const rDOCDET& r : doc_.FDOCDET) {
            if (r.FID_AAA < 1 || std::find(visti.begin(), visti.end(), r.FID_AAA) != visti.end()) continue;
            visti.push_back(r.FID_AAA);
            zel::db::Statement s(tr, "Select M.ASPETTO From AAA A Join ASPETTOM M On M.ID_ASPM = A.ID_ASPM Where A.ID_AAA = :A");
            s.Set("A", r.FID_AAA);
            if (!s.Next() || s.IsNull(0)) continue;
            const std::string a = zel::Trim(s.GetString(0));
            if (!a.empty() && std::find(aspetti.begin(), aspetti.end(), a) == aspetti.end()) aspetti.push_back(a);
        }
    });
    std::string t;
    for (const std::string& a : aspetti) t += (t.empty() ? "" : ", ") + a;
    if (Taglia(t, 40) != doc_.FASPETTOEST) ImpostaAspetto(t);
    calcolaAspetto_ = false;
}

bool TDocumento::Controlli() {
    auto rifiuta = [&](const char* t) {
        Attenzione(std::string(kPrefisso) + t);
        return false;
    };
    const int tipo = doc_.FID_TIPODOC;
    if (tipo != 9 && tipo != 11 && doc_.FID_CLI == 0) return rifiuta("manca il cliente");
    if (doc_.FID_NOMEDOC == 0) return rifiuta("manca il tipo di documento");
    if (tipo != 11 && doc_.FNUMDOC == 0 && zel::Trim(doc_.FALFADOC).empty())
        return rifiuta("manca il numero del documento");
    for (const rDOCDET& r : doc_.FDOCDET)
        if (!RigaConIva(r)) return false;
    return true;
}

int TDocumento::SerieDi(zel::db::Transaction& tr, int ID_NOMEDOC) {
    zel::db::Statement s(tr, "Select ID_NUM From NOMEDOC Where ID_NOMEDOC = :N");
    s.Set("N", ID_NOMEDOC);
    return s.Next() && !s.IsNull(0) ? static_cast<int>(s.GetInt64(0)) : 0;
}

bool TDocumento::NumeroUsato(zel::db::Transaction& tr, int ID_NUM, int anno, int n) {
    return NumeroSerieUsato(tr, ID_NUM, anno, n, doc_.FID_DOC);
}

void TDocumento::EliminaRigheTolte(zel::db::Transaction& tr) {
    // A deferred invoice that was not loaded with its rows leaves them alone.
    if (doc_.FID_DOC < 1 || (doc_.FID_TIPODOC == 10 && !doc_.RigheFattura)) return;
    std::vector<int> salvate;
    {
        zel::db::Statement s(tr, doc_.FID_TIPODOC == 10 ? "Select ID_DOCDET From DOCDET Where ID_FATT = :D"
                                                        : "Select ID_DOCDET From DOCDET Where ID_DOC = :D");
        s.Set("D", doc_.FID_DOC);
        while (s.Next()) salvate.push_back(static_cast<int>(s.GetInt64(0)));
    }
    for (int id : salvate) {
        const bool tenuta = std::any_of(doc_.FDOCDET.begin(), doc_.FDOCDET.end(),
                                        [id](const rDOCDET& r) { return r.FID_DOCDET == id; });
        if (!tenuta) tr.Execute("Delete From DOCDET Where ID_DOCDET = :R", {{"R", id}});
    }
}

void TDocumento::NumeroRegistroFitofarmaci(zel::db::Transaction& tr) {
    if (doc_.FNUMORD != 0) return;  // given once
    std::vector<int> articoli;
    for (const rDOCDET& r : doc_.FDOCDET)
        if (r.FID_AAA > 0) articoli.push_back(r.FID_AAA);
    if (articoli.empty()) return;  // free rows sell nothing of the register
    {
        // Along the catalogue's index (names are stored padded: compared as they are).
        zel::db::Statement c(tr, "Select Count(*) From RDB$RELATION_FIELDS Where RDB$RELATION_NAME = 'AAA_AGG' "
                                 "And RDB$FIELD_NAME = 'PRESIDIO'");
        if (!c.Next() || c.GetInt64(0) < 1) return;  // the company keeps no register
    }
    bool presidio = false;
    for (int a : articoli) {
        zel::db::Statement p(tr, "Select Count(*) From AAA_AGG Where ID_AAA = :A And Coalesce(PRESIDIO, '') <> ''");
        p.Set("A", a);
        if (p.Next() && p.GetInt64(0) > 0) {
            presidio = true;
            break;
        }
    }
    if (!presidio) return;
    const std::string serie = zel::Trim(LeggiRigaApp(tr, 104));  // Num_fitofarmaci
    int id = 0;
    try {
        id = serie.empty() ? 0 : std::stoi(serie);
    } catch (const std::exception&) {
        id = 0;
    }
    if (id < 1) {
        // The sale goes on; the register's number is missing and said so after the save.
        registroSenzaSerie_ = true;
        return;
    }
    // Read and moved in the save's transaction: two saves never share a number.
    zel::db::Statement s(tr, "Select Coalesce(NUM, 1), Coalesce(CAR, '') From NUMERAZIONE Where ID_NUM = :S With Lock");
    s.Set("S", id);
    if (!s.Next()) throw std::runtime_error("Serie numerica per fitofarmaci inesistente");
    const int num = static_cast<int>(s.GetInt64(0));
    const std::string car = s.GetString(1);
    s.CloseCursor();
    tr.Execute("Update NUMERAZIONE Set NUM = :N Where ID_NUM = :S", {{"N", num + 1}, {"S", id}});
    doc_.FNUMORD = num;
    doc_.FALFAORD = Taglia(car, 20);
}

namespace {

using Orologio = std::chrono::steady_clock;

// Each wait for a locked row ends within this many seconds, so that a save keeps
// its own bound however long another transaction holds the row.
constexpr int kAttesaBlocco = 1;

// The bound of a wait for a series passed: another workstation keeps it.
class ESerieOccupata : public std::runtime_error {
public:
    ESerieOccupata() : std::runtime_error("serie occupata") {}
};

// Runs `f` (one statement on a row other saves take too) again after each
// conflict: the other transaction committed, or a wait ended. Past `fine` the
// conflict goes on to the caller.
template <class F>
auto Attendi(F&& f, Orologio::time_point fine) {
    for (;;) {
        try {
            return f();
        } catch (const zel::db::DbError& e) {
            if (e.Category() != zel::db::ErrorCategory::Conflict || Orologio::now() >= fine) throw;
        }
    }
}

// A save's turn in its series' lane.
struct TTurno {
    int corsia = 0;
    std::int64_t turno = 0;
};

// Saves waiting for one series are served in the order they came. On the series
// row itself the engine wakes every waiter at once when its holder commits, and the
// first to reach the row wins, newcomers included. So each save takes a turn of its
// series' lane, written in the save's own transaction, and waits on the turn before it:
// that save's transaction ending (ATTENDI_TURNO). A turn never written, or gone with
// a failed save or a dead workstation's attachment, lets the wait go on to the turn
// before it, so the order holds past it and no turn blocks beyond its own save.
TTurno PrendiTurno(zel::db::Transaction& tr, int serie, Orologio::time_point fine) {
    return Attendi(
        [&] {
            zel::db::Statement t(tr, "Select CORSIA, TURNO From TURNO_SERIE(:S)");
            t.Set("S", serie);
            if (!t.Next()) throw std::runtime_error("Serie numerica inesistente");
            return TTurno{t.GetInt(0), t.GetInt64(1)};
        },
        fine);
}

// Waits for the turn before `t` with `passo(prima)`: the wait on turn `prima` (0:
// none left to wait for) and whatever the save does as soon as it ends, in the same
// call; it answers 1 when that turn committed, 0 when it is gone, -1 when the lock's
// bound passed first.
template <class F>
void AttendiTurno(zel::db::Transaction& tr, const TTurno& t, Orologio::time_point fine, F&& passo) {
    // Past this many turns gone the series row's own wait takes over.
    constexpr int kTurniPersi = 64;
    std::int64_t da = t.turno;  // from here to the own turn: rows written to wait on turns gone
    for (std::int64_t prima = t.turno - 1;;) {
        if (prima < 1 || t.turno - prima > kTurniPersi) prima = 0;
        int servito = -1;
        try {
            servito = passo(prima);
        } catch (const zel::db::DbError& e) {
            if (e.Category() != zel::db::ErrorCategory::Conflict) throw;
        }
        if (servito > 0) break;
        if (servito == 0 && prima > 0) {
            da = prima--;
        } else if (Orologio::now() >= fine) {
            throw zel::db::DbError(zel::db::ErrorCategory::Conflict, "turno della serie in attesa", "");
        }
    }
    if (da < t.turno)
        tr.Execute("Delete From SERIE_TURNI Where CORSIA = :C And TURNO >= :D And TURNO < :T",
                   {{"C", t.corsia}, {"D", da}, {"T", t.turno}});
}

// The series' number a save takes, with the dates of its neighbours in the series
// (when asked for) to check that it follows its date.
struct TNumeroPreso {
    int n = 0;
    std::optional<zel::TDateTime> prima, dopo;
};

// The series' next free number, taken in the call that ends the wait for the turn:
// from then to the commit every other save of the series waits. One round trip a
// try, the number with whether it is in use and its neighbours' dates.
TNumeroPreso NumeroInTurno(zel::db::Transaction& tr, const TTurno& t, int ID_NOMEDOC, int ID_NUM, int anno, int ID_DOC,
                           bool vicini, Orologio::time_point fine) {
    vicini = vicini && anno >= 1;
    zel::db::Statement p(tr, "Select P.SERVITO, P.N, " +
                                 (anno < 1 ? std::string("0") : "Iif(P.N Is Not Null And " + CondizioneNumeroUsato("P.N") + ", 1, 0)") +
                                 (vicini ? ", " + DateViciniNumero("P.N") : std::string()) +
                                 " From NUMERO_IN_TURNO(:NOME, :C, :T) P");
    p.Set("NOME", ID_NOMEDOC);
    p.Set("C", t.corsia);
    if (anno >= 1) ParametriNumeroUsato(p, ID_NUM, anno, ID_DOC);
    TNumeroPreso r;
    bool usato = true;
    const auto prendi = [&](std::int64_t prima) {
        p.Set("T", prima);
        p.Execute();
        if (!p.Next()) throw std::runtime_error("Serie numerica inesistente");
        const int servito = p.GetInt(0);
        if (servito == 1) {
            if (p.IsNull(1)) throw std::runtime_error("Serie numerica inesistente");
            r.n = static_cast<int>(p.GetInt64(1));
            usato = p.GetInt(2) != 0;
            r.prima = r.dopo = std::nullopt;
            if (vicini && !p.IsNull(3)) r.prima = zel::DateOf(p.GetDateTime(3));
            if (vicini && !p.IsNull(4)) r.dopo = zel::DateOf(p.GetDateTime(4));
        }
        p.CloseCursor();
        return servito;
    };
    AttendiTurno(tr, t, fine, prendi);
    // A counter behind the documents: the numbers in use are skipped.
    while (usato) Attendi([&] { return prendi(0); }, fine);
    return r;
}

// How the save settles the document's number.
enum class TNumero {
    Nessuno,     // no number of a series (cash register, test invoice, no series)
    DallaSerie,  // the series' next free number, taken last
    Tenuto,      // the number the user typed; the series moves past it when it is its next
};

}  // namespace

void TDocumento::Numera(zel::db::Transaction& tr, zel::db::Transaction* seguente, int n, bool rinumera, int PRE_POST,
                        int ID_NUM, int anno) {
    // The journal entry and its due dates carry the number as text.
    const std::string ndoc =
        !rinumera || doc_.FID_PN_DOC < 1 ? std::string() : NDocAlfaPN(n, zel::TrimRight(doc_.FALFADOC), PRE_POST);
    zel::db::Statement r(tr, "Execute Procedure NUMERA_DOCUMENTO(:D, :N, :R, :P, :A, :S, :Y)");
    r.Set("D", doc_.FID_DOC);
    r.Set("N", n);
    r.Set("R", rinumera ? 1 : 0);
    r.Set("P", doc_.FID_PN_DOC);
    r.Set("A", ndoc);
    r.Set("S", ID_NUM);
    r.Set("Y", anno);
    r.Execute();
    if (!rinumera || doc_.FID_PN_DOC < 1 || !seguente) return;
    std::vector<int> scadenze;
    {
        zel::db::Statement s(tr, "Select ID_SCADFA From SCADFA Where ID_PN = :P");
        s.Set("P", doc_.FID_PN_DOC);
        while (s.Next()) scadenze.push_back(static_cast<int>(s.GetInt64(0)));
    }
    zel::db::Statement u(*seguente, "Update SCADFA Set NDOC = :A Where ID_SCADFA_OLD = :S");
    u.Set("A", ndoc);
    for (int id : scadenze) {
        u.Set("S", id);
        u.Execute();
    }
}

bool TDocumento::Scrivi(const std::function<bool()>& verifica) {
    rDOCMAST prima = doc_;  // once verified, the document as verified: each attempt starts from it
    bool verificato = false;
    const bool prova = FatturaDiProva(doc_);
    std::optional<bool> nuovoNumero;  // the user's answer, asked once
    // Every wait of this save (for the series, the customer card, a number another
    // save is registering) ends together.
    Orologio::time_point fine = Orologio::now() + amb_.AttesaSerie;
    for (;;) {
        doc_ = prima;
        condizioni_.clear();
        erroreCliente_.clear();
        std::vector<std::string> avvisiPN;
        int apriPN = 0;
        bool inNumerazione = false;
        try {
            // The following year's copies of the due dates change with the same save;
            // its transaction commits with the open year's.
            // A trial invoice lives in its run's transaction: its save is a unit inside
            // it, undone with the run, and writes nothing elsewhere.
            std::unique_ptr<TSQLConnection> seguente = amb_.AnnoSeguente && !prova ? amb_.AnnoSeguente() : nullptr;
            std::optional<zel::db::Transaction> trSeguente;
            if (seguente) trSeguente.emplace(seguente->Connessione());
            TTransazioneDati t(amb_.Rec.Connessione(), kAttesaBlocco, prova);
            zel::db::Transaction& tr = t.Tr();
            tr.ReusePrepared();  // every save runs the same statements: prepared once per connection
            if (!verificato) {
                // A setting changed since the edit began (here or at another workstation)
                // is read again before the totals and the checks, in this transaction:
                // a transaction of their own would cost two more round trips a save.
                VerificaImpostazioni(tr);
                if (!verifica()) return false;  // nothing written: t is rolled back
                prima = doc_;
                verificato = true;
                fine = Orologio::now() + amb_.AttesaSerie;  // a question the checks asked is not waiting time
            }
            int serie = 0, prePost = 0;
            for (const auto& s : LeggiImpostazioni(tr, {"NOMEDOC", "NUMERAZIONE"},
                                                   "Select N.ID_NUM, Coalesce(U.PRE_POST, 0) From NOMEDOC N Left Join "
                                                   "NUMERAZIONE U On U.ID_NUM = N.ID_NUM Where N.ID_NOMEDOC = :N",
                                                   {{"N", doc_.FID_NOMEDOC}}))
                if (!s[0].IsNull()) {
                    serie = ValoreIntero(s[0]);
                    prePost = ValoreIntero(s[1]);
                }
            // The number and date an invoice was stored with: kept, they are not checked again.
            std::optional<std::pair<int, zel::TDateTime>> salvato;
            if (stato_ == TStatoDoc::stEdit && doc_.FID_DOC > 0 && NumeroSegueData(doc_.FID_TIPODOC)) {
                zel::db::Statement s(tr, "Select NUMDOC, DATDOC From DOCMAST Where ID_DOC = :D");
                s.Set("D", doc_.FID_DOC);
                if (s.Next() && !s.IsNull(0) && !s.IsNull(1)) salvato.emplace(s.GetInt(0), zel::DateOf(s.GetDateTime(1)));
            }
            const int anno = AnnoDi(doc_.FDATDOC);
            const int a = doc_.FNUMDOC;
            TNumero numero = TNumero::Nessuno;
            if ((doc_.FID_TIPODOC != 11 || amb_.NumeraScontrino) && a > 0 && serie > 0 && !prova) {
                if (stato_ == TStatoDoc::stInsert && a == numeroProposto_) {
                    numero = TNumero::DallaSerie;  // the series' own proposal
                } else if (NumeroUsato(tr, serie, anno, a)) {
                    if (!nuovoNumero) {
                        nuovoNumero = amb_.Domanda && amb_.Domanda("Attenzione !", "Il N° del documento " + std::to_string(a) +
                                                                                       " è già stato usato, ne propongo uno nuovo?");
                    }
                    if (!*nuovoNumero) {
                        // One number, one document: a duplicate is never written.
                        Attenzione(std::string(kPrefisso) + "il N° " + std::to_string(a) +
                                   " è già usato da un altro documento della serie");
                        doc_ = prima;
                        return false;
                    }
                    numero = TNumero::DallaSerie;
                } else {
                    numero = TNumero::Tenuto;
                }
            }
            if (doc_.FID_TIPODOC != 10) doc_.FPROVA = 0;
            registroSenzaSerie_ = false;
            if (stato_ == TStatoDoc::stInsert) NumeroRegistroFitofarmaci(tr);
            EliminaRigheTolte(tr);
            // A failed head is undone with the whole save (t is never committed): no unit of its own.
            if (doc_.Salva(amb_.Rec, true) < 1) {
                doc_ = prima;
                return false;
            }
            // The records' save totals the commission as it is; a credit note's is negative.
            if (doc_.FID_TIPODOC == 4) {
                zel::Currency prov;
                for (const rDOCDET& r : doc_.FDOCDET) prov += r.FPROV;
                doc_.FTOTPROV = -prov;
                tr.Execute("Update DOCMAST Set TOTPROV = :T Where ID_DOC = :D", {{"T", doc_.FTOTPROV}, {"D", doc_.FID_DOC}});
            }
            // The journal entry goes with the document: a refused posting is shown
            // and leaves the document saved without it; a failure undoes both.
            // The posting's warnings and the entry it asks to open wait for the commit:
            // no window stays up while the save holds its rows.
            TAmbienteFaiPrimaNota ap{amb_.Rec, {}, trSeguente ? &*trSeguente : nullptr};
            ap.Rec.Avviso = [&avvisiPN](const std::string& m) { avvisiPN.push_back(m); };
            ap.VerificaPrimaNota = [&apriPN](int id) { apriPN = id; };
            ap.DocumentoNuovo = prima.FID_DOC < 1;
            const int idPn = prova ? 0 : FAIPRIMA_NOTA(ap, doc_.FID_DOC);
            if (idPn > 0) doc_.FID_PN_DOC = idPn;
            AggiornaCliente(tr, fine);

            // The number last: the series row is held from here to the commit only.
            // Saves on one series queue here in the order they came, never start again.
            inNumerazione = true;
            // An invoice's number follows its date: refused, with the reason, when out of order.
            const bool segueData = numero != TNumero::Nessuno && NumeroSegueData(doc_.FID_TIPODOC) && doc_.FDATDOC;
            bool fuoriData = false, rinumera = false;
            const TTurno turno = numero == TNumero::Nessuno ? TTurno{} : PrendiTurno(tr, serie, fine);
            if (numero == TNumero::DallaSerie) {
                const TNumeroPreso n = NumeroInTurno(tr, turno, doc_.FID_NOMEDOC, serie, anno, doc_.FID_DOC, segueData, fine);
                fuoriData = segueData && ((n.prima && *n.prima > zel::DateOf(*doc_.FDATDOC)) ||
                                          (n.dopo && *n.dopo < zel::DateOf(*doc_.FDATDOC)));
                rinumera = n.n != doc_.FNUMDOC;
                doc_.FNUMDOC = n.n;
            } else if (numero == TNumero::Tenuto) {
                AttendiTurno(tr, turno, fine, [&](std::int64_t prima) {
                    if (prima < 1) return 1;
                    zel::db::Statement w(tr, "Execute Procedure ATTENDI_TURNO(:C, :T)");
                    w.Set("C", turno.corsia);
                    w.Set("T", prima);
                    w.Execute();
                    return w.Next() ? w.GetInt(0) : -1;
                });
                Attendi(
                    [&] {
                        return tr.Execute("Update NUMERAZIONE Set NUM = :P Where ID_NUM = :S And Coalesce(NUM, 1) = :A",
                                          {{"P", a + 1}, {"S", serie}, {"A", a}});
                    },
                    fine);
                fuoriData = segueData;
            }
            if (fuoriData &&
                !(salvato && salvato->first == doc_.FNUMDOC && salvato->second == zel::DateOf(*doc_.FDATDOC))) {
                const std::string motivo = MotivoNumeroFuoriData(tr, serie, doc_.FNUMDOC, *doc_.FDATDOC, doc_.FID_DOC);
                if (!motivo.empty()) {
                    doc_ = prima;
                    Attenzione(std::string(kPrefisso) + motivo);
                    return false;
                }
            }
            if (stato_ != TStatoDoc::stInsert)
                tr.Execute("Delete From DOCMAST_NUMERI Where ID_DOC = :D", {{"D", doc_.FID_DOC}});
            if (numero != TNumero::Nessuno)
                Attendi([&] { Numera(tr, trSeguente ? &*trSeguente : nullptr, doc_.FNUMDOC, rinumera, prePost, serie, anno); },
                        fine);
            Conferma(t, trSeguente ? &*trSeguente : nullptr);
            postata_ = idPn > 0 ? idPn : 0;
            for (const std::string& m : avvisiPN) Avvisa(amb_.Rec.Avviso, m);
            if (registroSenzaSerie_)
                Attenzione("Serie numerica per fitofarmaci non impostata: il documento non ha il numero del registro dei "
                           "fitofarmaci");
            if (apriPN > 0 && amb_.VerificaPrimaNota) amb_.VerificaPrimaNota(apriPN);
            if (!prova) EsportaEdiDopoPosting(amb_, doc_.FID_DOC);
            // Warnings only: the sequence of the series (when it asks for checks).
            if (doc_.FNUMDOC != prima.FNUMDOC || stato_ == TStatoDoc::stInsert) {
                std::vector<int> altri;
                bool controllo = false;
                Lettura(amb_.Rec.Connessione(), [&](zel::db::Transaction& l) {
                    controllo = ValoreIntero(LeggiImpostazione(l, {"NUMERAZIONE"},
                                                               "Select Coalesce(CONTROLLO, 0) From NUMERAZIONE Where ID_NUM = :S",
                                                               {{"S", serie}})) == 1;
                    if (!controllo) return;
                    // The highest numbers of each name of the series, read down its
                    // descending index (the dates only filter, "+ 0" keeps them off the
                    // date index): a sort of the whole year's series would make the save
                    // cost grow with the documents the company holds.
                    std::vector<int> nomi;
                    for (const auto& s : LeggiImpostazioni(l, {"NOMEDOC"}, "Select ID_NOMEDOC From NOMEDOC Where ID_NUM = :S",
                                                           {{"S", serie}}))
                        nomi.push_back(ValoreIntero(s[0]));
                    zel::db::Statement n(l,
                                         "Select First 20 D.NUMDOC From DOCMAST D Where D.ID_NOMEDOC = :N And "
                                         "D.ID_DOC <> :D And D.DATDOC + 0 >= :I And D.DATDOC + 0 < :F "
                                         "Order By D.ID_NOMEDOC Desc, D.NUMDOC Desc");
                    for (int nome : nomi) {
                        n.Set("N", nome);
                        n.Set("D", doc_.FID_DOC);
                        n.Set("I", zel::EncodeDate(anno, 1, 1));
                        n.Set("F", zel::EncodeDate(anno + 1, 1, 1));
                        while (n.Next())
                            if (!n.IsNull(0)) altri.push_back(static_cast<int>(n.GetInt64(0)));
                        n.CloseCursor();
                    }
                });
                if (controllo)
                    for (const std::string& m : ControlloSequenza(doc_.FNUMDOC, altri)) Attenzione(m);
            }
            return true;
        } catch (const zel::db::DbError& e) {
            doc_ = prima;
            if (e.Category() == zel::db::ErrorCategory::Conflict && inNumerazione) {
                // Waited for the whole bound: the series is not free.
                Attenzione(std::string(kPrefisso) +
                           "un'altra postazione sta salvando un documento della stessa serie numerica.\n"
                           "Riprovare tra qualche istante.");
                return false;
            }
            // A row of this document that another save held (the same document edited
            // twice, a typed number another save registered first): the save is done
            // again on what that one wrote, and asks again about a number now in use.
            const bool ripeti = e.Category() == zel::db::ErrorCategory::Conflict ||
                                e.Category() == zel::db::ErrorCategory::Constraint;
            if (!ripeti || Orologio::now() >= fine) {
                Avvisa(amb_.Rec.Messaggio, std::string("Errore in salvataggio Documento\r\n") + e.what());
                return false;
            }
        } catch (const std::exception& e) {
            doc_ = prima;
            Avvisa(amb_.Rec.Messaggio, std::string("Errore in salvataggio Documento\r\n") + e.what());
            return false;
        }
    }
}

void TDocumento::AggiornaCodiceUnivoco(const std::string& digitato) {
    const std::string codice = zel::UpperCase(zel::Trim(digitato));
    if (codice.empty()) return;
    std::size_t caratteri = 0;
    for (const unsigned char c : codice) caratteri += (c & 0xC0) != 0x80;
    if (caratteri != 6 && caratteri != 7) {
        Avvisa(amb_.Rec.Messaggio, "Il codice univoco deve avere una lunghezza di 6 o 7 caratteri !");
        return;
    }
    if (doc_.FID_DES < 1) return;
    try {
        TTransazioneDati t(amb_.Rec.Connessione());
        t.Tr().Execute("Update DESTINAS Set CODICE_UNIVOCO_UFFICIO = :C Where ID_DES = :D",
                       {{"C", codice}, {"D", doc_.FID_DES}});
        t.Commit();
    } catch (const std::exception& e) {
        Avvisa(amb_.Rec.Messaggio, std::string("Errore nel cambiare Codice Univoco\n") + e.what());
    }
}

bool TDocumento::Salvataggio() {
    const auto uso = UsoImpostazioni();
    postata_ = 0;
    salvaClick_ = true;
    struct Fine {
        bool& c;
        ~Fine() { c = false; }
    } fine{salvaClick_};
    switch (stato_) {
        case TStatoDoc::stBrowse: return true;  // nothing to save
        case TStatoDoc::stInsert:
            if (doc_.FDOCDET.empty()) {
                // An empty new document is discarded: nothing was written yet.
                doc_ = rDOCMAST();
                stato_ = TStatoDoc::stBrowse;
                sessione_.reset();
                return true;
            }
            break;
        case TStatoDoc::stEdit:
            if (doc_.FDOCDET.empty()) {
                if (!amb_.Domanda || !amb_.Domanda("Attenzione !", "Non è possibile salvare un documento senza dettaglio! "
                                                                   "Cancellare il documento?"))
                    return false;
                // Deleting without asking again.
                try {
                    if (!EliminaDocumento()) return false;
                } catch (const std::exception& e) {
                    Avvisa(amb_.Rec.Messaggio, std::string("Errore in salvataggio Documento\r\n") + e.what());
                    return false;
                }
                return true;
            }
            break;
    }
    // The totals and the checks read many small things, in the save's transaction
    // (its statements prepared once per connection) before it writes anything.
    if (!Scrivi([this] { return RicalcolaTotali() && Controlli(); })) return false;
    // The rows the save deleted no longer move their batches.
    for (const rDOCDET& r : lottiDaRilasciare_) RilasciaLotto(r);
    lottiDaRilasciare_.clear();
    DopoAggiornaCliente();
    if (doc_.FID_CLI > 0 && amb_.ChiediPiva) amb_.ChiediPiva(doc_.FID_CLI);
    std::string codMp;
    Lettura(amb_.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        codMp = ValoreTesto(LeggiImpostazione(tr, {"PAGAMEN"}, " SELECT COD_MP FROM PAGAMEN WHERE ID_PAG=:ID_P",
                                              {{"ID_P", doc_.FID_PAG}}));
    });
    if (const std::string m = AvvisoContanti(codMp, doc_.FTOTALEDAPAGARE); !m.empty()) Attenzione(m);
    stato_ = TStatoDoc::stBrowse;
    sessione_.reset();
    return true;
}

void TDocumento::AggiornaCliente(zel::db::Transaction& tr, std::chrono::steady_clock::time_point fine) {
    if (doc_.FID_CLI < 1 || doc_.FID_TIPODOC == 10) return;
    // The customer's next document starts from this name (and, for delivery notes,
    // accompanying invoices and orders, this carriage and transport). Two saves for
    // one customer wait for each other here; a card held past the bound is left as
    // it is and the document is saved all the same.
    const int tipo = doc_.FID_TIPODOC;
    const bool trasporto = tipo == 0 || tipo == 2 || tipo == 6;
    // The card's conditions come back with the update itself (null key: no card).
    zel::db::Statement c(tr, trasporto ? "Update CCC Set ID_NOMEDOC = :N, PORTO = :P, TRASP = :T Where ID_CLI = :C "
                                         "Returning Coalesce(ID_BAN, 0), Coalesce(ID_SPE, 0), Coalesce(ID_PAG, 0), "
                                         "Coalesce(ID_IVA, 0), Coalesce(ID_AGE, 0), Coalesce(ID_DES, 0), ID_CLI"
                                       : "Update CCC Set ID_NOMEDOC = :N Where ID_CLI = :C");
    try {
        c.Set("N", doc_.FID_NOMEDOC);
        if (trasporto) {
            c.Set("P", static_cast<int>(doc_.FPORTO));
            c.Set("T", static_cast<int>(doc_.FTRASP));
        }
        c.Set("C", doc_.FID_CLI);
        Attendi([&] { c.Execute(); }, fine);
    } catch (const zel::db::DbError& e) {
        if (e.Category() != zel::db::ErrorCategory::Conflict) throw;
        erroreCliente_ = "la scheda del cliente è in uso su un'altra postazione";
        return;
    }
    if (!trasporto || c.IsNull(6)) return;
    struct Voce {
        const char *campo, *archivio, *sql;
        int documento;
    };
    const Voce voci[] = {
        {"ID_BAN", "Banca", "Select AGE From BAN Where ID_BAN = :K", doc_.FID_BAN},
        {"ID_SPE", "Vettore", "Select RAG From SPED Where ID_SPE = :K", doc_.FID_SPE},
        {"ID_PAG", "Pagamento", "Select PAGAME From PAGAMEN Where ID_PAG = :K", doc_.FID_PAG},
        {"ID_IVA", "Iva", "Select IV_A From IVA Where ID_IVA = :K", doc_.FID_IVA},
        {"ID_AGE", "Agente", "Select RAG From AGENTI Where ID_AGE = :K", doc_.FID_AGE},
        {"ID_DES", "destinazione", "Select INDI From DESTINAS Where ID_DES = :K", doc_.FID_DES},
    };
    for (int i = 0; i < 6; ++i) {
        const int scheda = static_cast<int>(c.GetInt64(i));
        if (scheda == voci[i].documento) continue;
        auto nome = [&](int k) {
            zel::db::Statement n(tr, voci[i].sql);
            n.Set("K", k);
            return n.Next() && !n.IsNull(0) ? zel::Trim(n.GetString(0)) : std::string();
        };
        TCondizioneCliente d;
        d.Campo = voci[i].campo;
        d.VecchioID = scheda;
        d.NuovoID = voci[i].documento;
        d.Archivio = voci[i].archivio;
        d.NuovoValore = nome(d.NuovoID);
        d.VecchioValore = nome(d.VecchioID);
        condizioni_.push_back(std::move(d));
    }
}

void TDocumento::DopoAggiornaCliente() {
    if (!erroreCliente_.empty()) {
        Attenzione("Errore nell'aggiornare il cliente: " + erroreCliente_);
        return;
    }
    if (!condizioni_.empty() && amb_.CondizioniCliente) amb_.CondizioniCliente(doc_.FID_CLI, std::move(condizioni_));
    condizioni_.clear();
}

void ScriviCondizioniCliente(zel::db::Transaction& tr, int ID_CLI, const std::vector<TCondizioneCliente>& c) {
    static const char* const colonne[] = {"ID_BAN", "ID_SPE", "ID_PAG", "ID_IVA", "ID_AGE", "ID_DES"};
    for (const TCondizioneCliente& d : c) {
        if (!d.Cambia) continue;
        // Only the card's own condition columns reach the statement.
        const char* const* k = std::find_if(std::begin(colonne), std::end(colonne),
                                            [&](const char* n) { return d.Campo == n; });
        if (k == std::end(colonne)) throw std::invalid_argument("condizione del cliente sconosciuta: " + d.Campo);
        tr.Execute(std::string("Update CCC Set ") + *k + " = :V Where ID_CLI = :C", {{"V", d.NuovoID}, {"C", ID_CLI}});
    }
}

TSessioneImpostazioni::TUso TDocumento::UsoImpostazioni() const {
    return sessione_ ? sessione_->Usa() : TSessioneImpostazioni::TUso();
}

void TDocumento::Annulla() {
    lottiDaRilasciare_.clear();
    sessione_.reset();
    if (stato_ == TStatoDoc::stInsert) {
        doc_ = rDOCMAST();
        stato_ = TStatoDoc::stBrowse;
        return;
    }
    if (stato_ == TStatoDoc::stEdit && doc_.FID_DOC > 0) {
        Apri(doc_.FID_DOC);  // back to what is saved
    }
    stato_ = TStatoDoc::stBrowse;
}

void TDocumento::Conferma(TTransazioneDati& t, zel::db::Transaction* seguente) {
    // Across two databases both promise first (two-phase), then the open year commits.
    if (seguente) {
        seguente->Prepare();
        t.Tr().Prepare();
    }
    t.Commit();
    if (!seguente) return;
    try {
        seguente->Commit();
    } catch (const std::exception& e) {
        Attenzione(std::string("Scadenze non aggiornate nell'anno seguente\n") + e.what());
    }
}

}  // namespace zelvora
