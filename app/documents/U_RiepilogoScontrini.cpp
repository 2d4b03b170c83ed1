/*
 * Gathers the receipts of each customer, DOCMAST rows of type 1, under a summary number kept in
 * their FLAG, where 0 or null means still open. GeneraRiepiloghi takes ids such as
 * ScontriniDaRiepilogare lists, marks them as trial or final through PROVA and reads the totals
 * back with Riepiloghi. A trial run draws no number from the series and can be undone by
 * LiberaRiepiloghiProva, while RecuperaScontrino reopens a single receipt.
 */
#include "app/documents/U_RiepilogoScontrini.h"

#include <algorithm>
#include <stdexcept>

#include "platform/core/DateTime.h"
#include "platform/core/Text.h"

namespace zelvora {

namespace {

std::string T(zel::db::Statement& s, int i) { return s.IsNull(i) ? std::string() : zel::Trim(s.GetString(i)); }
int I(zel::db::Statement& s, int i) { return s.IsNull(i) ? 0 : static_cast<int>(s.GetInt64(i)); }
std::string D(zel::db::Statement& s, int i) {
    return s.IsNull(i) ? std::string() : zel::FormatDateTime("dd/mm/yyyy", s.GetDateTime(i));
}

// The document name of type 12 whose series numbers the summaries.
int NomeRiepilogo(zel::db::Transaction& tr, int* ID_NUM = nullptr) {
    // The lowest ID_NOMEDOC wins when several names have type 12; ReportRiepilogo sorts the same
    // way and so reads the report of the same name.
    zel::db::Statement s(tr, "Select First 1 ID_NOMEDOC, Coalesce(ID_NUM, 0) From NOMEDOC Where ID_TIPODOC = 12 "
                             "Order By ID_NOMEDOC");
    if (!s.Next()) throw std::runtime_error("Manca il nome documento dei riepiloghi degli scontrini (tipo 12)");
    if (ID_NUM) *ID_NUM = I(s, 1);
    return I(s, 0);
}

}  // namespace

std::vector<TDdtDaFatturare> ScontriniDaRiepilogare(const TAmbienteRecord& amb, zel::TDateTime finoAl) {
    std::vector<TDdtDaFatturare> v;
    Lettura(*amb.Dati, [&](zel::db::Transaction& tr) {
        // Takes open receipts up to and including finoAl; the plain Join leaves out a document
        // without its CCC row.
        zel::db::Statement s(tr, "Select D.ID_DOC, D.ID_CLI, C.RAG, D.NUMDOC, D.ALFADOC, D.DATDOC, D.TOTALEFATTURA, "
                                 "D.TOTIMPONIBILE From DOCMAST D Join CCC C On C.ID_CLI = D.ID_CLI "
                                 "Where D.ID_TIPODOC = 1 And Coalesce(D.FLAG, 0) = 0 And D.DATDOC <= :D "
                                 "Order By C.URAG, D.DATDOC, D.NUMDOC");
        s.Set("D", finoAl);
        while (s.Next()) {
            TDdtDaFatturare d;
            d.ID_DOC = I(s, 0), d.ID_CLI = I(s, 1), d.Cliente = T(s, 2);
            d.Descrizione = std::to_string(I(s, 3)) + " " + T(s, 4) + " " + D(s, 5);
            if (!s.IsNull(6)) d.Totale = s.GetCurrency(6);
            if (!s.IsNull(7)) d.TotImp = s.GetCurrency(7);
            v.push_back(std::move(d));
        }
    });
    return v;
}

std::vector<TRiepilogo> GeneraRiepiloghi(const TAmbienteRecord& amb,
                                         const std::vector<std::pair<int, std::vector<int>>>& perCliente, bool prova) {
    std::vector<TRiepilogo> fatti;
    // A trial reads the counter without changing it and counts on in memory, starting from 1 if
    // the series has no row.
    int prossimoProva = 0;
    if (prova)
        Lettura(*amb.Dati, [&](zel::db::Transaction& tr) {
            int idNum = 0;
            NomeRiepilogo(tr, &idNum);
            zel::db::Statement s(tr, "Select Coalesce(NUM, 1) From NUMERAZIONE Where ID_NUM = :N");
            s.Set("N", idNum);
            prossimoProva = s.Next() ? I(s, 0) : 1;
        });
    for (const auto& [cli, scontrini] : perCliente) {
        if (scontrini.empty()) continue;
        // Each customer has a transaction of its own: if a later one throws, the summaries
        // committed before it stay.
        TTransazioneDati t(*amb.Dati);
        zel::db::Transaction& tr = t.Tr();
        TRiepilogo r;
        r.ID_CLI = cli;
        if (prova) {
            r.Numero = prossimoProva;
        } else {
            zel::db::Statement n(tr, "Select N From NUM_DOC(:N)");
            n.Set("N", NomeRiepilogo(tr));
            if (!n.Next()) throw std::runtime_error("Serie numerica inesistente");
            r.Numero = I(n, 0);
        }
        for (int id : scontrini) {
            // The conditions test the receipt again at the moment of writing: one taken since the
            // list was read, of another customer, or repeated in scontrini changes 0 rows and is
            // not recorded in r.
            const std::uint64_t k = tr.Execute(
                "Update DOCMAST Set FLAG = :F, PROVA = :P Where ID_DOC = :D And ID_TIPODOC = 1 And ID_CLI = :C "
                "And Coalesce(FLAG, 0) = 0",
                {{"F", r.Numero}, {"P", prova ? 1 : 0}, {"D", id}, {"C", cli}});
            if (k > 0) r.Scontrini.push_back(id);
        }
        // A number is spent only on a summary that holds receipts.
        if (r.Scontrini.empty()) continue;
        t.Commit();
        // Moves on only after a commit: from 41, with customers A, B and C of whom B has nothing
        // open, A gets 41 and C gets 42.
        if (prova) ++prossimoProva;
        fatti.push_back(std::move(r));
    }
    std::vector<int> numeri;
    for (const TRiepilogo& r : fatti) numeri.push_back(r.Numero);
    // Totals and names as the preview shows them.
    const std::vector<TRiepilogo> letti = Riepiloghi(amb, numeri);
    // Number and customer must both agree, because Riepiloghi can return several customers for one
    // number. Without a match Cliente and Totale stay at their defaults.
    for (TRiepilogo& r : fatti)
        for (const TRiepilogo& l : letti)
            if (l.Numero == r.Numero && l.ID_CLI == r.ID_CLI) r.Cliente = l.Cliente, r.Totale = l.Totale;
    return fatti;
}

void LiberaRiepiloghiProva(const TAmbienteRecord& amb, const std::vector<TRiepilogo>& riepiloghi) {
    TTransazioneDati t(*amb.Dati);
    // PROVA = 1 and the number are tested again, so a receipt since made final or moved to another
    // number is left as it is.
    for (const TRiepilogo& r : riepiloghi)
        for (int id : r.Scontrini)
            t.Tr().Execute("Update DOCMAST Set FLAG = 0, PROVA = 0 Where ID_DOC = :D And ID_TIPODOC = 1 And PROVA = 1 "
                           "And FLAG = :F",
                           {{"D", id}, {"F", r.Numero}});
    t.Commit();
}

std::vector<TScontrinoEmesso> ScontriniEmessi(const TAmbienteRecord& amb) {
    std::vector<TScontrinoEmesso> v;
    Lettura(*amb.Dati, [&](zel::db::Transaction& tr) {
        // PROVA is not looked at, so receipts under a trial number are listed as well, highest
        // number first.
        zel::db::Statement s(tr, "Select D.ID_DOC, D.ID_CLI, D.FLAG, C.RAG, D.NUMDOC, D.ALFADOC, D.DATDOC, "
                                 "D.TOTALEFATTURA From DOCMAST D Join CCC C On C.ID_CLI = D.ID_CLI "
                                 "Where D.ID_TIPODOC = 1 And D.FLAG > 0 Order By D.FLAG Desc, C.URAG, D.DATDOC, D.NUMDOC");
        while (s.Next()) {
            TScontrinoEmesso e;
            e.ID_DOC = I(s, 0), e.ID_CLI = I(s, 1), e.FLAG = I(s, 2), e.Cliente = T(s, 3);
            e.Scontrino = "n° " + std::to_string(I(s, 4)) + T(s, 5) + " Del: " + D(s, 6);
            if (!s.IsNull(7)) e.Totale = s.GetCurrency(7);
            v.push_back(std::move(e));
        }
    });
    return v;
}

std::vector<TRiepilogo> Riepiloghi(const TAmbienteRecord& amb, const std::vector<int>& numeri) {
    std::vector<TRiepilogo> v;
    Lettura(*amb.Dati, [&](zel::db::Transaction& tr) {
        for (int n : numeri) {
            // Totals come from the DOCDET rows, not from TOTALEFATTURA, and only for documents
            // that pass the CS test. A number without such rows gives no entry; one used by two
            // customers gives two.
            zel::db::Statement s(tr, "Select D.ID_CLI, C.RAG, Sum(R.IMPORTO) From DOCMAST D "
                                     "Join CCC C On C.ID_CLI = D.ID_CLI Join DOCDET R On R.ID_DOC = D.ID_DOC "
                                     "Where D.ID_TIPODOC = 1 And D.FLAG = :F And Trim(D.CS) In ('S', 'S1') "
                                     "Group By D.ID_CLI, C.RAG");
            s.Set("F", n);
            while (s.Next()) {
                TRiepilogo r;
                r.Numero = n, r.ID_CLI = I(s, 0), r.Cliente = T(s, 1);
                if (!s.IsNull(2)) r.Totale = s.GetCurrency(2);
                v.push_back(std::move(r));
            }
        }
    });
    return v;
}

std::string ReportRiepilogo(const TAmbienteRecord& amb) {
    std::string r;
    Lettura(*amb.Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr, "Select First 1 REPORT From NOMEDOC Where ID_TIPODOC = 12 Order By ID_NOMEDOC");
        if (s.Next()) r = T(s, 0);
    });
    return r;
}

void RecuperaScontrino(const TAmbienteRecord& amb, int ID_DOC) {
    TTransazioneDati t(*amb.Dati);
    // Unlike LiberaRiepiloghiProva, this reopens trial and final receipts alike; the other
    // receipts of the summary keep their number.
    t.Tr().Execute("Update DOCMAST Set FLAG = 0, PROVA = 0 Where ID_DOC = :D And ID_TIPODOC = 1", {{"D", ID_DOC}});
    t.Commit();
}

}  // namespace zelvora
