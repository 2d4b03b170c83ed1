/*
 * Loads and saves customers and suppliers together with the rows that hang from them. A load
 * clears the record, then takes either the values of a new subject or the stored row followed by
 * its children. A save runs in one transaction: a new subject first draws its key, progressive
 * number and sub-account, then the head is written, removed children are deleted and the remaining
 * ones written with the subject's key. Contacts of both kinds of subject pass through the same
 * templates, told apart by a letter.
 */
#include "app/records/recCCC.h"

#include "app/core/U_RiferimentiAzienda.h"
#include "app/records/U_ObjClienteDefault.h"
#include "app/records/recPNCONT.h"

namespace zelvora {

void rDESTINAS::Carica(const TAmbienteRecord& amb, int ID) { CaricaRecord(*this, amb, "DESTINAS", "ID_DES", ID); }
int rDESTINAS::SalvaIn(zel::db::Transaction& tr) {
    return ScriviRecord(*this, FID_DES, tr, "DESTINAS", "ID_DES", "ID_DES", "Destinazione");
}
int rDESTINAS::Salva(const TAmbienteRecord& amb) { return SalvaSemplice(*this, amb, "Destinazione"); }

void rEMAIL::Carica(const TAmbienteRecord& amb, int ID) { CaricaRecord(*this, amb, "EMAIL", "ID_EMAIL", ID); }
int rEMAIL::SalvaIn(zel::db::Transaction& tr) {
    return ScriviRecord(*this, FID_EMAIL, tr, "EMAIL", "ID_EMAIL", "ID_EMAIL", "E-Mail");
}
int rEMAIL::Salva(const TAmbienteRecord& amb) { return SalvaSemplice(*this, amb, "E-Mail"); }

void rTELEFONI::Carica(const TAmbienteRecord& amb, int ID) { CaricaRecord(*this, amb, "TELEFONI", "ID_TEL", ID); }
int rTELEFONI::SalvaIn(zel::db::Transaction& tr) {
    return ScriviRecord(*this, FID_TEL, tr, "TELEFONI", "ID_TEL", "ID_TEL", "Telefono");
}
int rTELEFONI::Salva(const TAmbienteRecord& amb) { return SalvaSemplice(*this, amb, "Telefono"); }

// The key sits at the right end and zeros fill the gap: "7000xx" with key 123 gives "7000" + "000"
// + "123" = "7000000123". With a four-character prefix the key can have at most five digits;
// 100000 throws.
std::string CalcolaCCON(std::string_view CodiceConto, int chiave) {
    std::string s(CodiceConto.substr(0, std::min<std::size_t>(4, CodiceConto.size())));
    const std::string k = std::to_string(chiave);
    // The prefix, one "0" at least, the key: ten characters in all.
    if (s.size() + 1 + k.size() > 10)
        throw ECodiceConto("Il codice " + k + " non entra nel sottoconto di 10 caratteri con il prefisso \"" + s + "\"");
    s += std::string(10 - s.size() - k.size(), '0');
    return s + k;
}

namespace {
// Appends the rows without clearing the list, so the caller empties it first. Table and key column
// are joined into the SQL text because names cannot be bound as parameters; the callers here pass
// fixed names.
template <class L>
void CaricaRighe(std::vector<L>& lista, zel::db::Transaction& tr, const char* tabella, const char* chiave, int id,
                 const char* chi) {
    zel::db::Statement st(tr, "select * from " + std::string(tabella) + " where CHI = :CHI and ID_CHI = :ID order by " + chiave);
    st.Set("CHI", std::string(chi));
    st.Set("ID", id);
    while (st.Next()) {
        L r;
        r.LeggiDa(st);
        lista.push_back(r);
    }
}
// Removes the rows the user took away; only the subject's own rows can go.
void Togli(zel::db::Transaction& tr, const std::vector<int>& chiavi, const std::string& sql, int id, const char* chi) {
    for (const int k : chiavi) {
        zel::db::Statement st(tr, sql);
        st.Set("K", k);
        st.Set("ID", id);
        // A null chi is for a table whose statement has no :CHI parameter, as with DESTINAS.
        if (chi) st.Set("CHI", std::string(chi));
        st.Execute();
    }
}
template <class L>
void ScriviRighe(std::vector<L>& lista, zel::db::Transaction& tr, int chiave, const char* chi) {
    // Rows are taken by reference so that a key assigned by SalvaIn stays in the list. Only a row
    // with no owner gets this subject's key, while the letter is set on each one.
    for (L& r : lista) {
        if (r.FID_CHI == 0) r.FID_CHI = chiave;
        r.FCHI = chi;
        r.SalvaIn(tr);
    }
}
}  // namespace

void CaricaContatti(const TAmbienteRecord& amb, std::vector<rEMAIL>& email, std::vector<rTELEFONI>& telefoni, int id,
                    const char* chi) {
    email.clear();
    telefoni.clear();
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        CaricaRighe(email, tr, "EMAIL", "ID_EMAIL", id, chi);
        CaricaRighe(telefoni, tr, "TELEFONI", "ID_TEL", id, chi);
    });
}

void SalvaContatti(zel::db::Transaction& tr, std::vector<rEMAIL>& email, std::vector<rTELEFONI>& telefoni,
                   const std::vector<int>& emailTolte, const std::vector<int>& telefoniTolti, int id, const char* chi) {
    Togli(tr, emailTolte, "delete from EMAIL where ID_EMAIL = :K and ID_CHI = :ID and CHI = :CHI", id, chi);
    Togli(tr, telefoniTolti, "delete from TELEFONI where ID_TEL = :K and ID_CHI = :ID and CHI = :CHI", id, chi);
    ScriviRighe(telefoni, tr, id, chi);
    ScriviRighe(email, tr, id, chi);
}

void rFORN::CalcolaCCON() { FCCON = zelvora::CalcolaCCON(FCodiceConto, FID_FOR); }

void rFORN::SetID_FOR(zel::db::Transaction& tr, int valore) {
    // The key must be set before CalcolaCCON, which builds the sub-account from it.
    FID_FOR = valore;
    FN = MyDB::newN(tr, "FORN");
    CalcolaCCON();
}

void rFORN::Carica(const TAmbienteRecord& amb, int ID) {
    *this = rFORN{};
    // A new supplier has no key and no sub-account yet; SalvaIn assigns both.
    if (ID < 1) {
        FCodiceConto = GruppoFornitori;
        FID_PAG = 1;
        return;
    }
    CaricaRecord(*this, amb, "FORN", "ID_FOR", ID);
    CaricaContatti(amb, FEMAIL, FTELEFONI, ID, "F");
}

int rFORN::SalvaIn(zel::db::Transaction& tr) {
    // This must come before Parametri collects the values, or the row would be written without its
    // key, number and sub-account. A stored supplier keeps the ones it has.
    if (FID_FOR < 1) SetID_FOR(tr, MyDB::newID_FOR(tr));
    zel::db::Params p;
    Parametri(p);
    ScriviRiga(tr, "FORN", "ID_FOR", NomiCampi(), p, "Fornitore");
    SalvaContatti(tr, FEMAIL, FTELEFONI, EmailTolte, TelefoniTolti, FID_FOR, "F");
    return FID_FOR;
}

int rFORN::Salva(const TAmbienteRecord& amb) {
    // SalvaIn changes the record in memory, keys of new children included, so the copy lets the
    // second callback put everything back.
    const rFORN prima = *this;
    return SalvaRecord(amb, "Fornitore", [this](zel::db::Transaction& tr) { return SalvaIn(tr); },
                       [this, &prima] { *this = prima; });
}

void rCCC::CalcolaCCON() { FCCON = zelvora::CalcolaCCON(FCodiceConto, FID_CLI); }

void rCCC::Carica(const TAmbienteRecord& amb, int ID) {
    *this = rCCC{};
    if (ID < 1) {
        TdbClienteDefault d(amb);
        // Cut to the ten characters of CodiceConto; SalvaIn later builds the sub-account from the
        // first four.
        FCodiceConto = Taglia(d.GetCODCONTO(), 10);
        FID_IVA = d.GetID_IVA();
        FID_VAL = d.GetID_VAL();
        FID_PAG = d.GetID_PAG();
        FID_NOMEDOC = d.GetID_NOMEDOC();
        FID_LISTINO2 = d.GetID_LISTINO2();
        FID_LISTINO = d.GetID_LISTINO();
        FRAGGB = static_cast<std::int16_t>(d.GetRAGGB());
        FALARMPN = static_cast<std::int16_t>(d.GetALARMPN());
        FALARM = static_cast<std::int16_t>(d.GetALARM());
        FPRINBOL = static_cast<std::int16_t>(d.GetPRINBOL());
        FESCLUDI = static_cast<std::int16_t>(d.GetESCLUDI());
        FID_PAG30 = d.GetID_PAG30();
        FFIDO_ROSSO = d.GetFIDO_ROSSO();
        FFIDO_GIALLO = d.GetFIDO_GIALLO();
        FFIDO_ATTIVA = static_cast<std::int16_t>(d.GetFIDO_ATTIVA());
        FFIDO_BLOCCANTE = static_cast<std::int16_t>(d.GetFIDO_BLOCCANTE());
        return;
    }
    CaricaRecord(*this, amb, "CCC", "ID_CLI", ID);
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, SelectRiga("DESTINAS", "ID_CLI", rDESTINAS::NomiCampi()));
        st.Set("ID", ID);
        while (st.Next()) {
            rDESTINAS d;
            d.LeggiDa(st);
            FDESTINAS.push_back(d);
        }
    });
    CaricaContatti(amb, FEMAIL, FTELEFONI, ID, "C");
}

int rCCC::SalvaIn(zel::db::Transaction& tr) {
    // Only a new customer takes a key, a number and a sub-account; changing FCodiceConto on a
    // stored one does not alter its FCCON here.
    if (FID_CLI < 1) {
        FID_CLI = MyDB::newID_CLI(tr);
        FN = MyDB::newN(tr, "CCC");
        CalcolaCCON();
    }
    zel::db::Params p;
    Parametri(p);
    ScriviRiga(tr, "CCC", "ID_CLI", NomiCampi(), p, "cliente");
    Togli(tr, DestinazioniTolte, "delete from DESTINAS where ID_DES = :K and ID_CLI = :ID", FID_CLI, nullptr);
    for (rDESTINAS& d : FDESTINAS) {
        // A destination that already names a customer keeps it; only a new one is linked, which
        // needs the key assigned above.
        if (d.FID_CLI == 0) d.FID_CLI = FID_CLI;
        d.SalvaIn(tr);
    }
    SalvaContatti(tr, FEMAIL, FTELEFONI, EmailTolte, TelefoniTolti, FID_CLI, "C");
    return FID_CLI;
}

int rCCC::Salva(const TAmbienteRecord& amb) {
    const rCCC prima = *this;
    return SalvaRecord(amb, "cliente", [this](zel::db::Transaction& tr) { return SalvaIn(tr); },
                       [this, &prima] { *this = prima; });
}

}  // namespace zelvora
