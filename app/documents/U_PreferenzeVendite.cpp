/*
 * Edits the small registers behind sales documents and runs maintenance on documents and their
 * rows. TRegistro holds no code of its own per register: a TDefinizione gives the table, key,
 * query and columns, and Apri loads the rows and hooks the dataset so that posts and deletes go to
 * the database. The functions after it supply fixed code lists, find and delete documents without
 * rows or rows without documents, and recompute row totals. Reads go through Lettura and changes
 * through UnitaDiLavoro.
 */
#include "app/documents/U_PreferenzeVendite.h"

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "platform/core/Text.h"
#include "platform/db/OpenDataset.h"
#include "platform/db/Statement.h"

namespace zelvora {

namespace {

// One register as data. Columns that are in sql but not in colonne, such as CP or the joined
// description, are loaded but not saved. The names are pasted into SQL text, so they must be
// exact.
struct TDefinizione {
    const char* tabella;
    const char* chiave;
    const char* procedura;  // nullptr: rows are only edited
    bool cancella;
    const char* sql;
    std::vector<const char*> colonne;  // written back, the key first
    const char* descrizione;           // the account's description column (nullptr: none)
};

// The definitions are static, so the references handed out stay valid after the call; the delete
// hook in Apri relies on that.
const TDefinizione& Definizione(TRegistroVendite t) {
    static const TDefinizione ct{"CT", "ID_CT", "ID_CT", false,
                                 "Select ID_CT, CAUSALE_TRASPORTO, SF, CP From CT Order By ID_CT",
                                 {"ID_CT", "CAUSALE_TRASPORTO", "SF"}, nullptr};
    // The alias SOTTOCONTO must equal the descrizione entry, because Scrivi looks the field up by
    // that name. It is absent from colonne since it belongs to PDC_IT.
    static const TDefinizione spese{
        "SPESE_FATTURA", "ID_SPESE_FATTURA", nullptr, false,
        "Select S.ID_SPESE_FATTURA, S.SPESE, S.IMP_SPESE, S.PER, S.ID_IVA, S.CCO, P.DES As SOTTOCONTO From SPESE_FATTURA S "
        "Left Join PDC_IT P On P.CCO = S.CCO Order By S.ID_SPESE_FATTURA",
        {"ID_SPESE_FATTURA", "SPESE", "IMP_SPESE", "PER", "ID_IVA", "CCO"}, "SOTTOCONTO"};
    static const TDefinizione ad{
        "AD", "ID_AD", "ID_AD", true,
        "Select A.ID_AD, A.DES, A.PER, A.CCO, A.CP, A.PR, A.TIPO_RITENUTA, A.COD_TC, P.DES As PDC_DES From AD A Left Join "
        "PDC_IT P On P.CCO = A.CCO Order By A.ID_AD",
        {"ID_AD", "DES", "PER", "CCO", "PR", "TIPO_RITENUTA", "COD_TC"}, "PDC_DES"};
    static const TDefinizione rivalsa{
        "RIVALSA_CASSA", "ID_RIVALSA_CASSA", "ID_RIVALSA_CASSA", false,
        "Select R.ID_RIVALSA_CASSA, R.DES, R.PER, R.ID_IVA, R.CCO, R.COD_TC, P.DES As PDC_DES From RIVALSA_CASSA R Left "
        "Join PDC_IT P On P.CCO = R.CCO Order By R.ID_RIVALSA_CASSA",
        {"ID_RIVALSA_CASSA", "DES", "PER", "ID_IVA", "CCO", "COD_TC"}, "PDC_DES"};
    // Only the APP rows with ID up to 10 are loaded, and without a procedura none can be added.
    static const TDefinizione porto{"APP", "ID", nullptr, false, "Select ID, PORTO From APP Where ID <= 10 Order By ID",
                                    {"ID", "PORTO"}, nullptr};
    switch (t) {
        case TRegistroVendite::CausaliTrasporto: return ct;
        case TRegistroVendite::SpeseFattura: return spese;
        case TRegistroVendite::AccreditiAddebiti: return ad;
        case TRegistroVendite::RivalsaCassa: return rivalsa;
        case TRegistroVendite::Porto: break;
    }
    return porto;
}

std::string Testo(const zel::db::Statement& s, int i) { return s.IsNull(i) ? std::string() : s.GetString(i); }

}  // namespace

TRegistro::TRegistro(const TAmbienteRecord& amb, TRegistroVendite tipo) : amb_(amb), tipo_(tipo) {}

// A register accepts new rows exactly when it has a source for new keys.
bool TRegistro::Aggiunge() const { return Definizione(tipo_).procedura != nullptr; }
bool TRegistro::Cancella() const { return Definizione(tipo_).cancella; }

// No hook is in place while the rows load; they are set again afterwards. They capture this, so
// the object must stay at its address as long as they are in use.
void TRegistro::Apri() {
    const TDefinizione& d = Definizione(tipo_);
    ds_.BeforePost = nullptr;
    ds_.BeforeInsert = nullptr;
    ds_.BeforeDelete = nullptr;
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { ds_ = zel::db::OpenDataset(tr, d.sql); });
    ds_.BeforePost = [this](zel::db::Dataset& x) { Scrivi(x); };
    ds_.BeforeInsert = [this](zel::db::Dataset&) {
        if (!Aggiunge()) throw std::runtime_error("In questo archivio le righe si possono solo modificare");
    };
    // The row is deleted in the database from within the hook. A refusal or a database error
    // leaves as an exception, and DopoScrittura is then not called.
    ds_.BeforeDelete = [this, &d](zel::db::Dataset& x) {
        if (!Cancella()) throw std::runtime_error("In questo archivio le righe non si possono cancellare");
        const zel::db::Value k = x.FieldByName(d.chiave).AsValue();
        UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) {
            tr.Execute(std::string("Delete From ") + d.tabella + " Where " + d.chiave + " = :K", {{"K", k}});
        });
        if (DopoScrittura) DopoScrittura();
    };
}

// Saves the posted row as an insert or an update. The account lookup, the new key and the
// statement share one unit of work, and DopoScrittura runs only once that has ended without an
// exception.
void TRegistro::Scrivi(zel::db::Dataset& x) {
    const TDefinizione& d = Definizione(tipo_);
    const bool nuova = x.State() == zel::db::DataSetState::Insert;
    UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        if (d.descrizione) {
            // The account's description follows its code; an emptied code clears both.
            const std::string cco = zel::Trim(x.FieldByName("CCO").AsString());
            // A code that PDC_IT does not know leaves des empty: the description becomes NULL
            // while the typed code is kept.
            std::string des;
            if (!cco.empty()) {
                zel::db::Statement s(tr, "Select DES From PDC_IT Where CCO = :C");
                s.Set("C", cco);
                if (s.Next()) des = Testo(s, 0);
            }
            if (cco.empty()) x.FieldByName("CCO").Clear();
            x.FieldByName(d.descrizione).SetValue(des.empty() ? zel::db::Value() : zel::db::Value(des));
        }
        // A key already entered is respected; Pk is asked only when it is NULL. The procedura
        // cannot be null here, since BeforeInsert refuses new rows without one.
        if (nuova && x.FieldByName(d.chiave).IsNull()) x.FieldByName(d.chiave).SetValue(Pk(tr, d.procedura));
        std::string campi, valori, assegna;
        // For CT the insert lists "ID_CT, CAUSALE_TRASPORTO, SF" with ":ID_CT, :CAUSALE_TRASPORTO,
        // :SF", and the update sets "CAUSALE_TRASPORTO = :CAUSALE_TRASPORTO, SF = :SF". The key at
        // index 0 is left out of the assignments, which is why it must come first in colonne.
        for (std::size_t i = 0; i < d.colonne.size(); ++i) {
            const std::string c = d.colonne[i];
            campi += (i ? ", " : "") + c;
            valori += (i ? ", :" : ":") + c;
            if (i) assegna += (i > 1 ? ", " : "") + c + " = :" + c;
        }
        const std::string sql = nuova ? std::string("Insert Into ") + d.tabella + " (" + campi + ") Values (" + valori + ")"
                                      : std::string("Update ") + d.tabella + " Set " + assegna + " Where " + d.chiave +
                                            " = :" + d.chiave;
        zel::db::Statement s(tr, sql);
        // Both forms name every column, the update using the key in its Where, so one loop binds
        // either.
        for (const char* c : d.colonne) s.Set(c, x.FieldByName(c).AsValue());
        s.Execute();
        // An update that matches no row is not an error to the database, so the count is tested;
        // otherwise the edit would be lost without a word.
        if (!nuova && s.RowsAffected() != 1) throw std::runtime_error("Riga non trovata: forse cancellata da un altro utente");
    });
    if (DopoScrittura) DopoScrittura();
}

const std::vector<std::string>& CausaliPagamentoFE() {
    static const std::vector<std::string> v{"A", "B", "C",  "D",  "E",  "G", "H", "I", "L", "L1",
                                            "M", "M1", "M2", "N", "O",  "O1", "P", "Q", "R", "S",
                                            "T", "U", "V",  "V1", "W", "X",  "Y", "Z", "ZO"};
    return v;
}

// The empty first entry makes position and code agree, so index 4 is RT04; inserting or reordering
// entries breaks that.
const std::vector<std::string>& TipiRitenutaFE() {
    static const std::vector<std::string> v{"",
                                            "RT01 - ritenuta persone fisiche",
                                            "RT02 - ritenuta persone giuridiche",
                                            "RT03 - contributo INPS",
                                            "RT04 - contributo ENASARCO",
                                            "RT05 - contributo ENPAM",
                                            "RT06 - altro contributo previdenziale"};
    return v;
}

// As in TipiRitenutaFE, the empty first entry aligns index and code: index 22 is TC22.
const std::vector<std::string>& TipiCassaFE() {
    static const std::vector<std::string> v{
        "",
        "TC01 - Cassa nazionale previdenza e assistenza avvocati e procuratori legali",
        "TC02 - Cassa previdenza dottori commercialisti",
        "TC03 - Cassa previdenza e assistenza geometri",
        "TC04 - Cassa nazionale previdenza e assistenza ingegneri e architetti liberi professionisti",
        "TC05 - Cassa nazionale del notariato",
        "TC06 - Cassa nazionale previdenza e assistenza ragionieri e periti commerciali",
        "TC07 - Ente nazionale assistenza agenti e rappresentanti di commercio (ENASARCO)",
        "TC08 - Ente nazionale previdenza e assistenza consulenti del lavoro (ENPACL)",
        "TC09 - Ente nazionale previdenza e assistenza medici (ENPAM)",
        "TC10 - Ente nazionale previdenza e assistenza farmacisti (ENPAF)",
        "TC11 - Ente nazionale previdenza e assistenza veterinari (ENPAV)",
        "TC12 - Ente nazionale previdenza e assistenza impiegati dell'agricoltura (ENPAIA)",
        "TC13 - Fondo previdenza impiegati imprese di spedizione e agenzie marittime",
        "TC14 - Istituto nazionale previdenza giornalisti italiani (INPGI)",
        "TC15 - Opera nazionale assistenza orfani sanitari italiani (ONAOSI)",
        "TC16 - Cassa autonoma assistenza integrativa giornalisti italiani (CASAGIT)",
        "TC17 - Ente previdenza periti industriali e periti industriali laureati (EPPI)",
        "TC18 - Ente previdenza e assistenza pluricategoriale (EPAP)",
        "TC19 - Ente nazionale previdenza e assistenza biologi (ENPAB)",
        "TC20 - Ente nazionale previdenza e assistenza professione infermieristica (ENPAPI)",
        "TC21 - Ente nazionale previdenza e assistenza psicologi (ENPAP)",
        "TC22 - INPS"};
    return v;
}

// A NULL D counts as 0, so such codes are offered too. Codes with ID_IVA up to 6 are left out.
zel::db::Dataset CodiciIvaDefault(const TAmbienteRecord& amb) {
    zel::db::Dataset d;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        d = zel::db::OpenDataset(tr, "Select ID_IVA, IV_A From IVA Where ID_IVA > 6 And Coalesce(D, 0) = 0 Order By IV_A");
    });
    return d;
}

// ---- maintenance

std::vector<TDocumentoSenzaRighe> DocumentiSenzaRighe(const TAmbienteRecord& amb) {
    // Heads of type 10 are excluded because rows refer to them through ID_FATT, as
    // CancellaRigheOrfane shows, and a search by ID_DOC would not find those rows. A NULL type
    // counts as 0 and is included. The inner join drops heads whose ID_NOMEDOC has no match.
    std::vector<TDocumentoSenzaRighe> r;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr,
                             "Select D.ID_DOC, N.NOMEDOC, D.DATDOC, D.NUMDOC, D.ALFADOC, D.TOTALEDAPAGARE From DOCMAST D "
                             "Join NOMEDOC N On N.ID_NOMEDOC = D.ID_NOMEDOC Where Coalesce(D.ID_TIPODOC, 0) <> 10 And Not "
                             "Exists (Select 1 From DOCDET R Where R.ID_DOC = D.ID_DOC) Order By D.ID_DOC");
        while (s.Next()) {
            TDocumentoSenzaRighe d;
            d.ID_DOC = s.GetInt(0);
            d.NOMEDOC = Testo(s, 1);
            if (!s.IsNull(2)) d.DATDOC = s.GetDateTime(2);
            d.NUMDOC = s.IsNull(3) ? 0 : s.GetInt(3);
            d.ALFADOC = Testo(s, 4);
            if (!s.IsNull(5)) d.TOTALEDAPAGARE = s.GetCurrency(5);
            r.push_back(std::move(d));
        }
    });
    return r;
}

// Takes the list in a read of its own, then deletes in a unit of work. The delete adds conditions
// the list does not have, FE_SPEDITA at 0 and no PN entry, so listed documents may end up in
// Saltati.
TEsitoSenzaRighe CancellaDocumentiSenzaRighe(const TAmbienteRecord& amb) {
    TEsitoSenzaRighe e;
    const std::vector<TDocumentoSenzaRighe> lista = DocumentiSenzaRighe(amb);
    if (lista.empty()) return e;
    UnitaDiLavoro(amb.Connessione(), [&](zel::db::Transaction& tr) {
        // Starts the counts afresh with the block, so that running it again would not add to an
        // earlier result.
        e = {};
        // Each head is checked again as it goes: a row added or an entry posted meanwhile keeps it.
        zel::db::Statement s(tr,
                             "Delete From DOCMAST D Where D.ID_DOC = :ID And Coalesce(D.ID_TIPODOC, 0) <> 10 And "
                             "Coalesce(D.FE_SPEDITA, 0) = 0 And Not Exists (Select 1 From DOCDET R Where R.ID_DOC = "
                             ":ID) And Not Exists (Select 1 From PN P Where P.ID_DOC = :ID)");
        for (const TDocumentoSenzaRighe& d : lista) {
            s.Set("ID", d.ID_DOC);
            s.Execute();
            // No affected row means one of the conditions held the document back, or it was
            // already gone.
            if (s.RowsAffected() > 0) ++e.Cancellati;
            else e.Saltati.push_back(d.ID_DOC);
        }
    });
    return e;
}

// A row is deleted only when both links fail: no head with its ID_DOC and no head of type 10 with
// its ID_FATT. One valid link keeps it.
int CancellaRigheOrfane(const TAmbienteRecord& amb) {
    int n = 0;
    UnitaDiLavoro(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr,
                             "Delete From DOCDET R Where Not Exists (Select 1 From DOCMAST D Where D.ID_DOC = R.ID_DOC) "
                             "And Not Exists (Select 1 From DOCMAST F Where F.ID_DOC = R.ID_FATT And F.ID_TIPODOC = 10)");
        s.Execute();
        n = static_cast<int>(s.RowsAffected());
    });
    return n;
}

// Returns the ID_DOC of each failing row, not the row's key, so a document with two wrong rows
// appears twice in succession. The left join also checks rows without a head, treating their type
// and IVAINC as 0.
std::vector<int> ControlloTotaliRighe(const TAmbienteRecord& amb, int decimali) {
    std::vector<int> errati;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr,
                             "Select R.ID_DOCDET, D.ID_TIPODOC, D.IVAINC, R.ID_DOC, R.PREZZO, R.QUANTITA, R.SCONTOCAL, "
                             "R.IMPONIBILE, R.PREZZOIVATO, R.IMPORTO From DOCDET R Left Join DOCMAST D On D.ID_DOC = "
                             "R.ID_DOC Order By R.ID_DOC, R.ID_DOCDET");
        const auto val = [&](int i) { return s.IsNull(i) ? zel::Currency() : s.GetCurrency(i); };
        while (s.Next()) {
            const int ivaInc = s.IsNull(2) ? 0 : s.GetInt(2);
            // Rows with an IVAINC other than 0 or 1 are not checked.
            if (ivaInc != 0 && ivaInc != 1) continue;
            // The price and the total compared must be of the same kind: PREZZOIVATO with IMPORTO
            // when IVAINC is 1, otherwise PREZZO with IMPONIBILE.
            const zel::Currency prezzo = ivaInc == 1 ? val(8) : val(4);
            const zel::Currency riferimento = ivaInc == 1 ? val(9) : val(7);
            const int tipo = s.IsNull(1) ? 0 : s.GetInt(1);
            // Type 11 uses two decimals whatever the setting: with decimali 3 a price of 1.2346
            // becomes 1.235, but 1.23 for type 11.
            const zel::Currency p = Arrotonda(prezzo, tipo == 11 ? 2 : decimali);
            // price x quantity x (1 - discount / 100) on four-decimal fixed point, then to cents
            const zel::Currency lordo = p * val(5);
            // Price 10, quantity 3 and discount 10 give 30 - 300 / 100 = 27. The discount is
            // multiplied before the division because 12.3456 / 100 would not fit in four decimals.
            const zel::Currency netto = lordo - lordo * val(6) / zel::Currency::FromInt(100);
            if (Arrotonda(netto, 2) != riferimento) errati.push_back(s.IsNull(3) ? 0 : s.GetInt(3));
        }
    });
    return errati;
}

// Turns {12, 15} into "12,15", repeats included.
std::string TestoControlloTotali(const std::vector<int>& errati) {
    if (errati.empty()) return "Totali righe OK!";
    std::string t;
    for (std::size_t i = 0; i < errati.size(); ++i) t += (i ? "," : "") + std::to_string(errati[i]);
    return t;
}

void OrdinamentoDefaultVendita(const TAmbienteRecord& amb) {
    UnitaDiLavoro(amb.Connessione(), [](zel::db::Transaction& tr) { tr.Execute("Execute Procedure ORDINA_DOCMAST"); });
}

}  // namespace zelvora
