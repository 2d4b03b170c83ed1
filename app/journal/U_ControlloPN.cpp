/*
 * Runs the journal's consistency checks from a table of queries and offers two repairs.
 * ControlliPN holds the table, and EseguiControlloPN picks a check by its position, runs its query
 * and returns column names and raw values, so one routine serves checks with quite different
 * columns. RigeneraScritturaPN takes a document key such as the documents check returns, and
 * CancellaOrfaniPN removes the lines that the orphans check lists. A new check that fits one query
 * needs only a new element in the table.
 */
#include "app/journal/U_ControlloPN.h"

#include "app/journal/U_FaiPrimaNota.h"
#include "platform/db/Statement.h"

namespace zelvora {

// A line counts on its own side only: a line with another side is on neither.
const std::vector<TControlloPN>& ControlliPN() {
    // Built at the first call and kept, so the returned reference stays valid. The position of an
    // element is the number EseguiControlloPN receives: inserting one in the middle shifts those
    // after it. An element with empty Sql carries a form name instead and yields no rows. The
    // column names in the lists match the query's aliases, apart from VAI, which no query selects.
    // Where a query joins lines without Distinct, an entry comes back once for each line at fault.
    static const std::vector<TControlloPN> c = {
        {"Scritture che non pareggiano",
         "Select P.ID_PN, P.NREG, Sum(Iif(L.DARAV = 'D', Coalesce(L.CIFRA, 0), 0)) As DARE, "
         "Sum(Iif(L.DARAV = 'A', Coalesce(L.CIFRA, 0), 0)) As AVERE From PN P Join PNCONT L On L.ID_PN = P.ID_PN "
         "Group By P.ID_PN, P.NREG Having Sum(Iif(L.DARAV = 'D', Coalesce(L.CIFRA, 0), 0)) <> "
         "Sum(Iif(L.DARAV = 'A', Coalesce(L.CIFRA, 0), 0)) Order By P.NREG",
         "Non ci sono scritture che spareggiano!",
         {{"VAI", "Vai"}, {"NREG", "N° reg"}, {"DARE", "Dare"}, {"AVERE", "Avere"}}},
        {"Ricerca orfani",
         "Select L.ID_PNCONT, L.CCO, (Select First 1 C.DES From PDC_IT C Where C.CCO = L.CCO) As DES, "
         "Iif(L.DARAV = 'D', L.CIFRA, Iif(L.DARAV = 'A', 0, Null)) As DARE, "
         "Iif(L.DARAV = 'A', L.CIFRA, Iif(L.DARAV = 'D', 0, Null)) As AVERE From PNCONT L "
         "Where Not Exists (Select 1 From PN P Where P.ID_PN = L.ID_PN) Order By L.ID_PNCONT",
         "Non ci sono orfani!",
         {{"CCO", "Sottoconto"}, {"DES", "Descrizione"}, {"DARE", "Dare"}, {"AVERE", "Avere"}}},
        {"Ricerca scritture vuote",
         "Select P.ID_PN, P.NREG From PN P Where Not Exists (Select 1 From PNCONT L Where L.ID_PN = P.ID_PN) "
         "Order By P.NREG",
         "Non ci sono Scritture senza sottoconti", {{"VAI", "Vai"}, {"NREG", "N° reg"}}},
        {"Codici conto errati",
         "Select P.ID_PN, P.NREG, L.CCO From PNCONT L Join PN P On P.ID_PN = L.ID_PN "
         "Where Upper(L.CCO) Like '%X%' Order By P.NREG",
         "Non ci sono codici errati!", {{"VAI", "Vai"}, {"NREG", "N° reg"}, {"CCO", "Codice Sottoconto"}}},
        {"Fuori range date",
         "Select ID_PN, NREG, DATREG From PN Where DATREG < :INIZIO Or DATREG > :FINE Order By NREG",
         "Non ci sono scritture fuori dell'intervallo di esercizio",
         {{"VAI", "Vai"}, {"NREG", "N° reg"}, {"DATREG", "Data reg."}}},
        {"Registro iva errato",
         "Select P.ID_PN, P.NREG From REIV R Join PN P On P.ID_PN = R.ID_PN Where Coalesce(R.IMPONIBILE, 0) + "
         "Coalesce(R.IMPOSTA, 0) <> Coalesce(R.IMPORTO, 0) Order By P.NREG",
         "Non ci sono anomalie nel registro iva", {{"VAI", "Vai"}, {"NREG", "N° reg"}}},
        {"Sottoconti mancanti",
         "Select P.ID_PN, P.NREG, L.CCO From PNCONT L Join PN P On P.ID_PN = L.ID_PN "
         "Where Coalesce(Trim(L.CCO), '') <> '' And Not Exists (Select 1 From PDC_IT C Where C.CCO = L.CCO) "
         "Order By P.NREG",
         "Non ci sono sottoconti mancanti ", {{"VAI", "Vai"}, {"NREG", "N° reg"}, {"CCO", "Sottoconto"}}},
        {"Sottoconti vuoti",
         "Select Distinct P.ID_PN, P.NREG From PN P Join PNCONT L On L.ID_PN = P.ID_PN "
         "Where Coalesce(Trim(L.CCO), '') = '' Or Coalesce(Trim(L.DARAV), '') Not In ('D', 'A') Order By P.NREG",
         "Non ci sono sottoconti vuoti", {{"VAI", "Vai"}, {"NREG", "N° reg"}}},
        {"Sottoconti doppi", "", "", {}, "TFPianoDeiContiManutenzione"},
        {"Iva nulla",
         "Select Distinct P.ID_PN, P.NREG From PN P Where Exists (Select 1 From REIV R Where R.ID_PN = P.ID_PN "
         "And R.ID_IVA = 0) And Exists (Select 1 From PNCONT L Where L.ID_PN = P.ID_PN And Coalesce(L.CIFRA, 0) "
         "<> 0) Order By P.NREG",
         "Non ci sono ive nulle", {{"VAI", "Vai"}, {"NREG", "N°reg"}}},
        {"Scadenze mancanti",
         "Select P.ID_PN, P.NREG From PN P Where P.ID_PAG > 0 And Coalesce(P.TOTOP, 0) <> 0 And Not Exists "
         "(Select 1 From SCADFA S Where S.ID_PN = P.ID_PN And Coalesce(S.ANNO, 0) = 0) Order By P.NREG",
         "Non ci sono Fatture senza scadenze associate", {{"VAI", "<<<"}, {"NREG", "N°reg"}}},
        {"Documenti mancanti o scrittura errata",
         "Select D.ID_DOC, N.NOMEDOC, D.NUMDOC, D.DATDOC, P.ID_PN From DOCMAST D "
         "Join NOMEDOC N On N.ID_NOMEDOC = D.ID_NOMEDOC Join PN P On P.ID_DOC = D.ID_DOC "
         "Where (Select Coalesce(Sum(Iif(L.DARAV = 'D', Coalesce(L.CIFRA, 0), 0)), 0) From PNCONT L Where L.ID_PN = "
         "P.ID_PN) <> (Select Coalesce(Sum(Iif(L.DARAV = 'A', Coalesce(L.CIFRA, 0), 0)), 0) From PNCONT L "
         "Where L.ID_PN = P.ID_PN) "
         "Union All "
         "Select D.ID_DOC, N.NOMEDOC, D.NUMDOC, D.DATDOC, Cast(Null As Integer) From DOCMAST D "
         "Join NOMEDOC N On N.ID_NOMEDOC = D.ID_NOMEDOC Join TIPODOC T On T.ID_TIPODOC = D.ID_TIPODOC "
         "Where T.PN = 1 And Not Exists (Select 1 From PN P Where P.ID_DOC = D.ID_DOC)",
         "Non ci sono problemi con i documenti",
         {{"VAI", "Rigenera"}, {"NOMEDOC", "Nome Doc"}, {"NUMDOC", "N° Doc"}, {"DATDOC", "Data Doc"}, {"ID_PN", "Scrittura"}}},
        {"Controllo iva per cassa", "", "", {}, "TFControlloIncassiIvaPerCassa"},
        {"Controllo iva registri mastrini",
         "Select ID_PN, NREG, DATREG, REGISTRO, VALORE_REG, VALORE_PN, ESITO From CONTROLLO_IVA Order By NREG",
         "Non ci sono differenze tra il registro iva e i mastrini dell'iva",
         {{"VAI", "<<<"},
          {"NREG", "n° reg", true},
          {"DATREG", "Data Reg"},
          {"REGISTRO", "Reg. Iva"},
          {"VALORE_REG", "Valore Iva"},
          {"VALORE_PN", "Valore sottoconto"},
          {"ESITO", "Esito"}}},
        {"Controllo iva per cassa esig diff.",
         "Select P.ID_PN, P.NREG, R.REGISTRO, P.IVA_PER_CASSA From PN P Join REGISTRI_IVA R On R.ID_REG = P.RIVA "
         "Where R.TIPO = 4 And P.IVA_PER_CASSA = 1 Order By P.NREG",
         "Non ci sono registrazioni con esigibilità differita e iva per cassa",
         {{"VAI", "<<<"}, {"NREG", "N°reg"}, {"REGISTRO", "Registro iva"}, {"IVA_PER_CASSA", "Iva per cassa"}}},
    };
    // Some checks above complete each other. The balance check uses an inner join, so an entry
    // without lines is not in it but in the empty entries check. The documents check joins two
    // halves: documents whose entry does not balance, with its ID_PN, and documents of a type with
    // PN = 1 that have no entry, with a null cast to Integer to fit that column. No document can
    // be in both halves, so Union All repeats none across them.
    return c;
}

// A position outside the table makes at() throw. A check without Sql returns an empty result, with
// no columns either, while a query that finds nothing still fills Campi; the two cases can be told
// apart that way.
TRisultatoControllo EseguiControlloPN(const TAmbienteRecord& amb, std::size_t n, zel::TDateTime inizio,
                                      zel::TDateTime fine) {
    TRisultatoControllo r;
    const TControlloPN& c = ControlliPN().at(n);
    if (!*c.Sql) return r;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, c.Sql);
        // FINE is set only when INIZIO exists, so a query must use both or neither. In the date
        // check the bounds are strict: an entry dated exactly INIZIO or FINE is within the year.
        if (st.HasParam("INIZIO")) st.Set("INIZIO", inizio).Set("FINE", fine);
        for (int i = 0; i < st.FieldCount(); ++i) r.Campi.push_back(st.Field(i).name);
        while (st.Next()) {
            std::vector<zel::db::Value> riga;
            // Values keep the order of the fields, so riga[i] belongs to Campi[i]; nulls are
            // passed on as the statement gives them.
            for (int i = 0; i < st.FieldCount(); ++i) riga.push_back(st.Get(i));
            r.Righe.push_back(std::move(riga));
        }
    });
    return r;
}

int RigeneraScritturaPN(const TAmbienteRecord& amb, int idDoc) {
    // Keys start at 1 here: 0 or less returns 0 without touching the journal.
    if (idDoc < 1) return 0;
    return FAIPRIMA_NOTA(TAmbienteFaiPrimaNota{amb, {}, nullptr}, idDoc);
}

int CancellaOrfaniPN(const TAmbienteRecord& amb) {
    int n = 0;
    UnitaDiLavoro(amb.Connessione(), [&](zel::db::Transaction& tr) {
        // The condition is the one of the orphans check, evaluated anew, so the count can differ
        // from a list shown earlier. A line with a null ID_PN matches no entry and is deleted too.
        zel::db::Statement st(tr, "Delete From PNCONT L Where Not Exists (Select 1 From PN P Where P.ID_PN = L.ID_PN)");
        st.Execute();
        // Taken inside the unit of work because the statement lives only there; n carries the
        // count out.
        n = static_cast<int>(st.RowsAffected());
    });
    return n;
}

}  // namespace zelvora
