/*
 * Hands out, checks and inspects the numbers of document series, where several document names may
 * share one series. When a number is taken, PrendiNumeroSerie draws candidates until
 * NumeroSerieUsato finds one free in the year, and RegistraNumeroSerie records it in
 * DOCMAST_NUMERI, which the same check reads. MotivoNumeroFuoriData compares a document's date
 * with its nearest neighbours in the series. The remaining functions load a series' state and list
 * its gaps and duplicates; gaps are sought within the fiscal year, whereas the number checks use
 * the calendar year.
 */
#include "app/documents/U_Numerazione.h"

#include <optional>
#include <utility>

#include "app/core/U_ObjComuni.h"
#include "app/core/U_RigheApp.h"
#include "app/documents/U_Documento.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

namespace zelvora {

namespace {

// Blank or unreadable text gives no date instead of an error; NumeriEsercizio then returns no
// numbers.
TDataNull Data(const std::string& t) {
    zel::TDateTime d{};
    if (zel::Trim(t).empty() || !zel::TryStrToDate(zel::Trim(t), d)) return std::nullopt;
    return d;
}

// The numbers of a series' documents dated within the fiscal year, ascending.
std::vector<int> NumeriEsercizio(zel::db::Transaction& tr, int ID_NUM, const TEsercizio& es) {
    std::vector<int> n;
    if (!es.Inizio || !es.Fine) return n;
    // Joined through NOMEDOC because the series belongs to the name, so documents of every name
    // sharing it are counted. Repeated numbers are kept, as ControllaSerie also looks for
    // duplicates.
    zel::db::Statement s(tr,
                         "Select D.NUMDOC From DOCMAST D Join NOMEDOC N On N.ID_NOMEDOC = D.ID_NOMEDOC Where N.ID_NUM = :S "
                         "And D.DATDOC Between :I And :F And D.NUMDOC Is Not Null Order By D.NUMDOC");
    s.Set("S", ID_NUM);
    s.Set("I", *es.Inizio);
    s.Set("F", *es.Fine);
    while (s.Next()) n.push_back(static_cast<int>(s.GetInt64(0)));
    return n;
}

}  // namespace

TEsercizio EsercizioAzienda(const TAmbienteRecord& amb) {
    TSQLQuery q(amb.Connessione());
    TEsercizio e;
    e.Inizio = Data(LeggiRigaApp(q, AppInizioEsercizio));
    e.Fine = Data(FineEsercizioApp(q));
    return e;
}

// The series and type are inner joins: a name lacking either finds no row, and the result then
// carries just ID_NOMEDOC.
TNumeratore CaricaNumeratore(const TAmbienteRecord& amb, int ID_NOMEDOC, const TEsercizio& es) {
    TNumeratore n;
    n.ID_NOMEDOC = ID_NOMEDOC;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr,
                             "Select N.ID_TIPODOC, N.ID_NUM, T.TIPODOC, N.NOMEDOC, S.NOME, S.CAR, Coalesce(S.NUM, 0) From "
                             "NOMEDOC N Join NUMERAZIONE S On S.ID_NUM = N.ID_NUM Join TIPODOC T On T.ID_TIPODOC = "
                             "N.ID_TIPODOC Where N.ID_NOMEDOC = :N");
        s.Set("N", ID_NOMEDOC);
        if (!s.Next()) return;
        auto testo = [&](int i) { return s.IsNull(i) ? std::string() : s.GetString(i); };
        n.ID_TIPODOC = s.IsNull(0) ? 0 : static_cast<int>(s.GetInt64(0));
        n.ID_NUM = s.IsNull(1) ? 0 : static_cast<int>(s.GetInt64(1));
        n.TIPODOC = testo(2);
        n.NOMEDOC = testo(3);
        n.NOME = testo(4);
        n.CAR = testo(5);
        n.NUM = static_cast<int>(s.GetInt64(6));
        s.CloseCursor();
        const std::vector<int> numeri = NumeriEsercizio(tr, n.ID_NUM, es);
        // The suggestion follows the highest number and does not fill gaps: 1, 2 and 4 suggest
        // "(5)". It comes from the documents of the fiscal year, while NUM is the counter stored
        // in the series, so the two can differ.
        n.Suggerito = numeri.empty() ? "()" : "(" + std::to_string(numeri.back() + 1) + ")";
        const TEsitoSerie e = ControllaSerie(numeri);
        for (int k : e.Mancanti) n.Buchi.push_back(std::to_string(k));
        n.Doppi = e.Doppi;
        // The other names drawing on the same series, which a change to its counter also affects.
        zel::db::Statement c(tr, "Select N.NOMEDOC, T.TIPODOC From NOMEDOC N Left Join TIPODOC T On T.ID_TIPODOC = "
                                 "N.ID_TIPODOC Where N.ID_NUM = :S And N.ID_NOMEDOC <> :N Order By N.NOMEDOC");
        c.Set("S", n.ID_NUM);
        c.Set("N", ID_NOMEDOC);
        while (c.Next())
            n.Condivisi.push_back((c.IsNull(0) ? "" : c.GetString(0)) + " (" + (c.IsNull(1) ? "" : c.GetString(1)) + ")");
    });
    return n;
}

void SalvaNumeratore(const TAmbienteRecord& amb, int ID_NUM, int NUM) {
    TTransazioneDati t(amb.Connessione());
    t.Tr().Execute("Update NUMERAZIONE Set NUM = :N Where ID_NUM = :S", {{"N", NUM}, {"S", ID_NUM}});
    t.Commit();
}

std::vector<TSerieNumerazione> SerieNumerazione(const TAmbienteRecord& amb) {
    std::vector<TSerieNumerazione> r;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr, "select ID_NUM, NOME, NUM from NUMERAZIONE");
        while (s.Next())
            r.push_back({static_cast<int>(s.GetInt64(0)), s.IsNull(1) ? "" : s.GetString(1),
                         s.IsNull(2) ? 0 : static_cast<int>(s.GetInt64(2))});
    });
    return r;
}

// No date limit applies: the count spans all years, so a series restarted each year lists number
// 12 as soon as two years have used it. Documents without a number form one group, returned as 0.
std::vector<TDoppio> DoppiSerie(const TAmbienteRecord& amb, int ID_NUM) {
    std::vector<TDoppio> r;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr,
                             "Select D.NUMDOC, Count(*) From DOCMAST D Join NOMEDOC N On N.ID_NOMEDOC = D.ID_NOMEDOC Where "
                             "N.ID_NUM = :S Group By D.NUMDOC Having Count(*) > 1 Order By D.NUMDOC");
        s.Set("S", ID_NUM);
        while (s.Next())
            r.push_back({s.IsNull(0) ? 0 : static_cast<int>(s.GetInt64(0)), static_cast<int>(s.GetInt64(1))});
    });
    return r;
}

std::vector<TDocumentoDoppio> DocumentiDoppio(const TAmbienteRecord& amb, int ID_NUM, int NUMDOC) {
    std::vector<TDocumentoDoppio> r;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr,
                             "Select N.NOMEDOC, D.NUMDOC, D.DATDOC, D.ID_DOC From DOCMAST D Join NOMEDOC N On N.ID_NOMEDOC = "
                             "D.ID_NOMEDOC Where N.ID_NUM = :S And D.NUMDOC = :D Order By D.DATDOC, D.ID_DOC");
        s.Set("S", ID_NUM);
        s.Set("D", NUMDOC);
        while (s.Next()) {
            TDocumentoDoppio d;
            d.NOMEDOC = s.IsNull(0) ? "" : s.GetString(0);
            d.NUMDOC = static_cast<int>(s.GetInt64(1));
            if (!s.IsNull(2)) d.DATDOC = s.GetDateTime(2);
            d.ID_DOC = static_cast<int>(s.GetInt64(3));
            r.push_back(d);
        }
    });
    return r;
}

// A fiscal year missing either date gives every series an empty list of numbers to examine.
std::vector<TBuco> CercaBuchi(const TAmbienteRecord& amb, const TEsercizio& es) {
    std::vector<TBuco> r;
    const std::vector<TSerieNumerazione> serie = SerieNumerazione(amb);
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        for (const TSerieNumerazione& s : serie)
            for (int k : ControllaSerie(NumeriEsercizio(tr, s.ID_NUM, es)).Mancanti) r.push_back({s.ID_NUM, k});
    });
    return r;
}

// ID_NUM must be the series of ID_NOMEDOC, since the number is drawn by name but checked by
// series. The loop relies on NUM_DOC giving a different number at each call. With a year below 1
// the check finds nothing used and the first number is accepted.
int PrendiNumeroSerie(zel::db::Transaction& tr, int ID_NOMEDOC, int ID_NUM, int anno) {
    auto prendi = [&] {
        zel::db::Statement n(tr, "Select N From NUM_DOC(:N)");
        n.Set("N", ID_NOMEDOC);
        if (!n.Next() || n.IsNull(0)) throw std::runtime_error("Serie numerica inesistente");
        return n.GetInt(0);
    };
    int n = prendi();
    while (NumeroSerieUsato(tr, ID_NUM, anno, n)) n = prendi();
    return n;
}

// `numero` is SQL text placed in the condition twice, such as the parameter ":N" that
// NumeroSerieUsato passes. The other parameters are bound by ParametriNumeroUsato, and the two
// must be kept in step.
std::string CondizioneNumeroUsato(std::string_view numero) {
    // Another document of the series in that year, not a test, or a number the register holds.
    // Each name of the series is looked up by its number's index (the dates only filter,
    // "+ 0" keeps them off the date index, which would read the whole year).
    const std::string n(numero);
    return "(Exists (Select 1 From NOMEDOC N Where N.ID_NUM = :S And Exists (Select 1 From DOCMAST D Where "
           "D.ID_NOMEDOC = N.ID_NOMEDOC And D.NUMDOC = " + n + " And Coalesce(D.PROVA, 0) = 0 And D.ID_DOC <> :D And "
           "D.DATDOC + 0 >= :I And D.DATDOC + 0 < :F)) "
           "Or Exists (Select 1 From DOCMAST_NUMERI R Where R.ID_NUM = :S And R.ANNO = :A And R.NUMDOC = " + n +
           " And R.ID_DOC <> :D))";
}

void ParametriNumeroUsato(zel::db::Statement& s, int ID_NUM, int anno, int ID_DOC) {
    s.Set("S", ID_NUM);
    s.Set("D", ID_DOC);
    // The year is a half-open interval, from 1 January up to but excluding the next 1 January, so
    // a document of 31 December carrying a time still falls inside.
    s.Set("I", zel::EncodeDate(anno, 1, 1));
    s.Set("F", zel::EncodeDate(anno + 1, 1, 1));
    s.Set("A", anno);
}

// ID_DOC names the document being checked, which must not count as a use of its own number.
bool NumeroSerieUsato(zel::db::Transaction& tr, int ID_NUM, int anno, int NUMDOC, int ID_DOC) {
    if (anno < 1) return false;  // no date, no year to be unique in
    zel::db::Statement s(tr, "Select 1 From RDB$DATABASE Where " + CondizioneNumeroUsato(":N"));
    ParametriNumeroUsato(s, ID_NUM, anno, ID_DOC);
    s.Set("N", NUMDOC);
    return s.Next();
}

// Covers the four types that TipoFatturaNuovoNome gives a code (2, 4, 5, 10) plus 3 and 9.
bool NumeroSegueData(int ID_TIPODOC) {
    switch (ID_TIPODOC) {
        case 2: case 3: case 4: case 5: case 9: case 10: return true;
        default: return false;
    }
}

namespace {

// The series' document of that year nearest below (precedente) or above `numero`,
// tests and the document itself left out. Each name's nearest is read down its
// number's index (a read in the number's order across the names would go by the
// date index and sort the whole year), the nearest of them taken.
std::string VicinoNumero(bool precedente, std::string_view colonne, std::string_view numero) {
    const std::string verso = precedente ? " Desc" : "";
    // For number 12, if one name of the series has 8 as its nearest below and another has 11, the
    // inner query finds both and the outer order picks 11. A name with no neighbour on that side
    // joins to nulls and is dropped by the "Is Not Null" test. `colonne` can refer to N and D, the
    // aliases of the outer query.
    return "Select First 1 " + std::string(colonne) + " From NOMEDOC N Left Join DOCMAST D On D.ID_DOC = (Select First 1 "
           "E.ID_DOC From DOCMAST E Where E.ID_NOMEDOC = N.ID_NOMEDOC And E.NUMDOC " + (precedente ? "<" : ">") + " " +
           std::string(numero) + " And Coalesce(E.PROVA, 0) = 0 And E.ID_DOC <> :D And E.DATDOC + 0 >= :I And "
           "E.DATDOC + 0 < :F Order By E.ID_NOMEDOC" + verso + ", E.NUMDOC" + verso + ") Where N.ID_NUM = :S And "
           "D.ID_DOC Is Not Null Order By D.NUMDOC" + verso;
}

}  // namespace

std::string DateViciniNumero(std::string_view numero) {
    return "(" + VicinoNumero(true, "D.DATDOC", numero) + "), (" + VicinoNumero(false, "D.DATDOC", numero) + ")";
}

// Returns an empty text when the date fits. Only the nearest number on each side within the same
// calendar year is compared, so the first and last of a year have a single limit.
std::string MotivoNumeroFuoriData(zel::db::Transaction& tr, int ID_NUM, int NUMDOC, zel::TDateTime DATDOC, int ID_DOC) {
    // Times are removed here and from the neighbours, so documents of the same day are in order
    // whatever their hour.
    const zel::TDateTime data = zel::DateOf(DATDOC);
    const int anno = zel::YearOf(data);
    // Both neighbours in one statement.
    zel::db::Statement s(tr, "Select 1, P.NUMDOC, P.DATDOC From (" + VicinoNumero(true, "D.NUMDOC, D.DATDOC", ":N") +
                                 ") P Union All Select 0, Q.NUMDOC, Q.DATDOC From (" +
                                 VicinoNumero(false, "D.NUMDOC, D.DATDOC", ":N") + ") Q");
    s.Set("S", ID_NUM);
    s.Set("N", NUMDOC);
    s.Set("D", ID_DOC);
    s.Set("I", zel::EncodeDate(anno, 1, 1));
    s.Set("F", zel::EncodeDate(anno + 1, 1, 1));
    // The leading 1 or 0 of each row tells the previous neighbour from the next one, as the union
    // may return either, both or none.
    std::optional<std::pair<int, zel::TDateTime>> p, q;
    while (s.Next())
        if (!s.IsNull(2)) (s.GetInt(0) == 1 ? p : q) = std::make_pair(s.GetInt(1), zel::DateOf(s.GetDateTime(2)));
    const std::string questo = "il N° " + std::to_string(NUMDOC) + " del " + zel::DateToStr(data);
    // Strictly later, so equal dates pass: number 12 of 5 March is refused if number 11 is of 7
    // March and accepted if 11 is also of 5 March.
    if (p && p->second > data)
        return questo + " segue il N° " + std::to_string(p->first) + " del " + zel::DateToStr(p->second) +
               " della stessa serie: la sua data non può essere precedente";
    if (q && q->second < data)
        return questo + " precede il N° " + std::to_string(q->first) + " del " + zel::DateToStr(q->second) +
               " della stessa serie: la sua data non può essere successiva";
    return {};
}

// Uses the caller's transaction, so the entry is kept or undone together with the caller's other
// writes. `anno` should be the year used when checking the number, because CondizioneNumeroUsato
// looks the register up by series, year and number.
void RegistraNumeroSerie(zel::db::Transaction& tr, int ID_NUM, int anno, int NUMDOC, int ID_DOC) {
    tr.Execute("Insert Into DOCMAST_NUMERI (ID_NUM, ANNO, NUMDOC, ID_DOC) Values (:S, :A, :N, :D)",
               {{"S", ID_NUM}, {"A", anno}, {"N", NUMDOC}, {"D", ID_DOC}});
}

}  // namespace zelvora
