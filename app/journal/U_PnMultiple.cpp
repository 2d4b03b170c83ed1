/*
 * Turns a multi-step causal (CAUS_W with its CAUSM steps) into a group of journal entries. Named
 * markers link the parts: Carica loads them with the data to ask for and the amount rows, the
 * setters fill them, and Genera resolves each step's template lines against them. Genera only
 * builds entries in memory with provisional numbers, so they can be reviewed and adjusted. Salva
 * then writes the whole group, including a self-invoice document when a step asks for one, in a
 * single transaction. The calls must follow that order, since Carica and Genera discard the
 * entries generated before.
 */
#include "app/journal/U_PnMultiple.h"

#include <algorithm>
#include <cctype>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "app/core/U_ZelFunctionIva.h"
#include "app/journal/U_CausaliContabili.h"
#include "app/journal/U_NumerazionePN.h"
#include "app/journal/U_Scadenze.h"
#include "app/records/U_CassettoClienti.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

namespace zelvora {

using zel::Currency;

namespace {

// These three readers turn a null column into empty text or zero, so the callers need no null
// test.
std::string Testo(const zel::db::Statement& st, int i) { return st.IsNull(i) ? std::string() : st.GetString(i); }
int Intero(const zel::db::Statement& st, int i) { return st.IsNull(i) ? 0 : static_cast<int>(st.GetInt64(i)); }
Currency Valuta(const zel::db::Statement& st, int i) { return st.IsNull(i) ? Currency() : st.GetCurrency(i); }

// Name given to the request row of a self-invoice's description. It matches no loaded marker, so
// the text lives in richiesti_ alone.
const char* const kDesAutofattura = "DES-AUTOFATTURA";

// Maps a marker type to the subject kind used by entries: 1 becomes 0 (customer), 2 becomes 1
// (supplier), and the rest become 2, no subject.
int TipoSoggetto(int tipo) { return tipo == 1 ? 0 : tipo == 2 ? 1 : 2; }

// Text that is empty, not numeric or too large gives 0, which callers treat as no subject.
// std::stoi stops at the first non-digit, so "12abc" gives 12; SoggettoEsiste therefore checks the
// digits itself.
int Chiave(const std::string& s) {
    try {
        return s.empty() ? 0 : std::stoi(s);
    } catch (...) {
        return 0;
    }
}

// Text that does not parse as a date gives no value, never an exception.
TDataNull DataDi(const std::string& s) {
    zel::TDateTime d{};
    if (!s.empty() && zel::TryStrToDate(zel::Trim(s), d)) return d;
    return std::nullopt;
}

// The account of a generic template row: "3…" the customer's, "7…" the supplier's.
std::string ContoSoggetto(zel::db::Transaction& tr, int chiave, const std::string& cco) {
    // Other accounts pass through unchanged. The template's account also remains when the subject
    // has no account of its own.
    if (chiave <= 0 || cco.empty() || (cco[0] != '3' && cco[0] != '7')) return cco;
    zel::db::Statement st(tr, cco[0] == '3' ? "Select CCON From CCC Where ID_CLI = :K"
                                           : "Select CCON From FORN Where ID_FOR = :K");
    st.Set("K", chiave);
    if (st.Next() && !Testo(st, 0).empty()) return Testo(st, 0);
    return cco;
}

// Empty for kinds above 1, for keys not above zero and for a key with no row, so an empty name
// also serves as the sign that the subject does not exist.
std::string NomeSoggetto(zel::db::Transaction& tr, int tsogg, int chiave) {
    if (chiave <= 0 || tsogg > 1) return {};
    zel::db::Statement st(tr, tsogg == 0 ? "Select RAG From CCC Where ID_CLI = :K" : "Select RAG From FORN Where ID_FOR = :K");
    st.Set("K", chiave);
    return st.Next() ? Testo(st, 0) : std::string();
}

}  // namespace

// Raw() counts ten-thousandths, so after rounding to two decimals a division by 100 gives cents:
// 1234.5 is raw 12345000, 123450 cents, "1234,50". The sign is written separately because -5 cents
// divided by 100 is 0 and would lose it; the result is "-0,05".
std::string TestoImporto(Currency v) {
    const std::int64_t c = Arrotonda(v, 2).Raw() / 100;
    const std::int64_t a = c < 0 ? -c : c;
    std::string d = std::to_string(a % 100);
    return (c < 0 ? "-" : "") + std::to_string(a / 100) + "," + (d.size() < 2 ? "0" + d : d);
}

// Reads Italian notation: "1.234,56" loses its point and becomes 1234.56. With a point and no
// comma the point is the decimal separator, so "12.5" is twelve and a half and "1.234" is not a
// thousand. Text that cannot be read gives zero.
Currency TPnMultiple::Importo(const std::string& testo) {
    std::string s = zel::Trim(testo);
    s.erase(std::remove(s.begin(), s.end(), '.'), s.end());  // thousands
    std::replace(s.begin(), s.end(), ',', '.');
    if (s.empty()) return Currency();
    // A value already written with a point as decimal separator and no comma.
    if (testo.find(',') == std::string::npos && testo.find('.') != std::string::npos) s = zel::Trim(testo);
    return Currency::TryParse(s).value_or(Currency());
}

// Rebuilds the whole state for one causal. The order matters: markers are read first because the
// request rows copy their alias and type, and the registration date marker must be known before
// any suggested value is set through SetValoreMarcatore.
void TPnMultiple::Carica(int idCausW) {
    id_ = idCausW;
    marcatori_.clear();
    richiesti_.clear();
    valori_.clear();
    scritture_.clear();
    descrizione_.clear();
    marcatoreDataReg_.clear();
    aliasDataReg_.clear();
    tipoAutofattura_.clear();
    DataRegistrazione = zel::Date();
    TTransazioneDati t(dati_);
    auto& tr = t.Tr();
    {
        zel::db::Statement st(tr, "Select ID_CAUSM_TIPO_M, MARCATORE, ALIAS, VALORE From CAUSM_MARCATORI "
                                  "Where ID_CAUS_W = :ID Order By ID_CAUSM_MARCATORI");
        st.Set("ID", id_);
        while (st.Next()) {
            TMarcatoreMultiplo m;
            m.TIPO = Intero(st, 0);
            m.MARCATORE = Testo(st, 1);
            m.ALIAS = Testo(st, 2);
            // Markers of type 6 start at "0" whatever value is stored for them.
            m.VALORE = m.TIPO == 6 ? "0" : Testo(st, 3);
            marcatori_.push_back(m);
        }
    }
    {
        zel::db::Statement st(tr, "Select DESCRIZIONE, DATA_REGISTRAZIONE From CAUS_W Where ID_CAUS_W = :ID");
        st.Set("ID", id_);
        if (st.Next()) {
            descrizione_ = Testo(st, 0);
            marcatoreDataReg_ = Testo(st, 1);
        }
    }
    for (const auto& m : marcatori_)
        if (!marcatoreDataReg_.empty() && m.MARCATORE == marcatoreDataReg_) aliasDataReg_ = m.ALIAS;
    int nomeDoc = 0, td = 0;  // the document type and the numbering kind of the step being walked
    // Adds a marker to the request list once, at the first step that names it; a name without a
    // marker is ignored. nomeDoc and td are captured by reference, so the suggested number or date
    // depends on the step being walked at that moment. A suggestion is also copied to the marker,
    // so it counts even if the user never touches the field.
    const auto aggiungi = [&](const std::string& nome) {
        if (nome.empty()) return;
        for (const auto& r : richiesti_)
            if (r.MARCATORE == nome) return;
        for (const auto& m : marcatori_) {
            if (m.MARCATORE != nome) continue;
            TDatoRichiesto r;
            r.MARCATORE = nome;
            r.DESCRIZIONE = m.ALIAS;
            r.TIPO = m.TIPO;
            r.TSOGG = TipoSoggetto(m.TIPO);
            if (m.TIPO == 1 || m.TIPO == 2) r.VALORE = m.VALORE;
            // Only a suggestion: ProssimoNumeroDocumento does not move the counter, which advances
            // in Salva.
            if (m.TIPO == 5 && nomeDoc > 0) r.VALORE = ProssimoNumeroDocumento(tr, nomeDoc);
            if (td >= 17 && td <= 19 && (nome == "Data_Doc" || nome == "Data_Doc1"))
                r.VALORE = zel::DateToStr(zel::Date());
            richiesti_.push_back(r);
            if (!r.VALORE.empty()) SetValoreMarcatore(nome, r.VALORE);
            return;
        }
    };
    {
        // Steps are walked by ORD, the same order Genera uses. This keeps the n-th self-invoice
        // description paired with the n-th self-invoice step.
        zel::db::Statement st(tr, "Select M.SOGGETTO, M.NDOC, M.DATDOC, Coalesce(M.ID_NOMEDOC, 0), "
                                  "Coalesce(M.AUTOFATTURA, 0), Coalesce(C.ID_NUM, 0) From CAUSM M "
                                  "Left Join CAUS C On C.ID_CAUS = M.ID_CAUS Where M.ID_CAUS_W = :ID Order By M.ORD");
        st.Set("ID", id_);
        while (st.Next()) {
            nomeDoc = Intero(st, 3);
            td = Intero(st, 5);
            const bool autofattura = Intero(st, 4) == 1;
            // Kept for the whole run, so 17 gives "TD17". A non-empty value makes SetDatoRichiesto
            // create the mirror customer and makes Salva mark the entries.
            if (autofattura && td >= 17 && td <= 19) tipoAutofattura_ = "TD" + std::to_string(td);
            aggiungi(Testo(st, 0));
            aggiungi(Testo(st, 1));
            aggiungi(Testo(st, 2));
            if (autofattura) {
                // The text the self-invoice's lines open with; no marker bears it.
                TDatoRichiesto r;
                r.MARCATORE = kDesAutofattura;
                r.DESCRIZIONE = "Descrizione autofattura";
                r.TIPO = 7;
                if (td >= 17 && td <= 19) r.VALORE = descrizione_;
                richiesti_.push_back(r);
            }
        }
    }
    {
        // One amount row for each distinct taxable marker used by the template lines. When several
        // lines use the same marker, the first one by ID_CAUSCOLM supplies the VAT code.
        zel::db::Statement st(tr, "Select M.VALORE, K.ALIAS, C.ID_IVA From CAUSCOLM M "
                                  "Inner Join CAUSCOL C On (M.ID_CAUSCOL = C.ID_CAUSCOL) "
                                  "Inner Join CAUSM_MARCATORI K On (M.VALORE = K.MARCATORE And M.ID_CAUS_W = K.ID_CAUS_W) "
                                  "Where M.ID_CAUS_W = :ID And M.VALORE Starting With 'Imp' Order By M.ID_CAUSCOLM");
        st.Set("ID", id_);
        while (st.Next()) {
            const std::string nome = Testo(st, 0);
            if (std::any_of(valori_.begin(), valori_.end(), [&](const TRigaValori& v) { return v.M_Imponibile == nome; }))
                continue;
            TRigaValori v;
            v.DESCRIZIONE = Testo(st, 1);
            v.M_Imponibile = nome;
            // Imp gives Iva, Imp1 gives Iva1: one character after the prefix only.
            const std::string cifra = nome.size() > 3 ? nome.substr(3, 1) : std::string();
            // "Imp1" leads to "Iva1", "Iva_ind1" and "Tot1"; plain "Imp" leads to the names
            // without a digit, which Totali also writes.
            v.M_Imposta = "Iva" + cifra;
            v.M_ImpostaInd = "Iva_ind" + cifra;
            v.M_Importo = "Tot" + cifra;
            valori_.push_back(v);
            const int iva = Intero(st, 2);
            if (iva > 0) {
                zel::db::Statement q(tr, "Select ALIVA, IVAINDETR From IVA Where ID_IVA = :I");
                q.Set("I", iva);
                if (q.Next()) {
                    valori_.back().ID_IVA = iva;
                    valori_.back().ALIVA = Valuta(q, 0);
                    valori_.back().IVAINDETR = Valuta(q, 1);
                }
            }
        }
    }
}

// An unknown name gives empty text, the same as a marker not yet filled.
std::string TPnMultiple::ValoreMarcatore(const std::string& nome) const {
    for (const auto& m : marcatori_)
        if (m.MARCATORE == nome) return m.VALORE;
    return {};
}

// Updates every marker with that name and keeps DataRegistrazione in step when the name is the
// registration date's. Text that is no date resets the date, and DatiMancanti then lists it as
// missing if its value is not above zero.
void TPnMultiple::SetValoreMarcatore(const std::string& nome, const std::string& valore) {
    if (nome.empty()) return;
    for (auto& m : marcatori_)
        if (m.MARCATORE == nome) m.VALORE = valore;
    if (!marcatoreDataReg_.empty() && nome == marcatoreDataReg_)
        DataRegistrazione = DataDi(valore).value_or(zel::TDateTime{});
}

// Stores the value in both the request row and its marker, since the screen data and Genera read
// different copies. The result is true when choosing a supplier also filled the "Cliente" row,
// which tells the caller that a second row has changed.
bool TPnMultiple::SetDatoRichiesto(std::size_t i, const std::string& valore) {
    if (i >= richiesti_.size()) return false;
    richiesti_[i].VALORE = valore;
    SetValoreMarcatore(richiesti_[i].MARCATORE, valore);
    // A self-invoice is issued to a customer mirroring the supplier chosen.
    const int fornitore = Chiave(valore);
    if (richiesti_[i].TSOGG != 1 || fornitore <= 0 || tipoAutofattura_.empty()) return false;
    for (std::size_t j = 0; j < richiesti_.size(); ++j)
        if (richiesti_[j].MARCATORE == "Cliente") {
            const int cliente = ClienteTransitorio(fornitore);
            if (cliente <= 0) return false;
            // The nested call writes the customer's key to its row and marker together.
            SetDatoRichiesto(j, std::to_string(cliente));
            return true;
        }
    return false;
}

// The customer "<supplier> (transitorio)" with the supplier's VAT number, made
// once from the supplier's data and the defaults of new customers; 0 when the
// supplier is not there.
int TPnMultiple::ClienteTransitorio(int idFor) {
    const TClientiDefault def = LeggiDefaultClienti(dati_);
    TTransazioneDati t(dati_);
    auto& tr = t.Tr();
    zel::db::Statement f(tr, "Select RAG, PIVA, INDI, CAP, LOCALITA, PROV, NAZIONE, CFIS, ID_BAN, ID_PAG "
                             "From FORN Where ID_FOR = :IDF And Coalesce(D, 0) = 0");
    f.Set("IDF", idFor);
    if (!f.Next()) return 0;
    std::string rag = Testo(f, 0) + " (transitorio)";
    // The name is cut before the search below, because the stored name is the cut one. Searching
    // with the full text would miss a long name and create another customer at each choice.
    if (rag.size() > 80) rag.resize(80);
    // A null VAT number reads as "", which matches the Coalesce in the search.
    const std::string piva = Testo(f, 1);
    {
        zel::db::Statement c(tr, "Select ID_CLI From CCC Where Coalesce(PIVA, '') = :PI And RAG = :RS "
                                 "And Coalesce(D, 0) = 0 Order By ID_CLI");
        c.Set("PI", piva);
        c.Set("RS", rag);
        if (c.Next()) return Intero(c, 0);
    }
    const int k = MyDB::newID_CLI(tr);
    // A key of 0 means "none" and is stored as null; `testo` likewise passes the supplier's null
    // columns on as null.
    const auto chiave = [](int v) { return v > 0 ? zel::db::Value(v) : zel::db::Value(); };
    const auto testo = [&](int i) { return f.IsNull(i) ? zel::db::Value() : zel::db::Value(f.GetString(i)); };
    // The account is "30" followed by the key plus 10000000: customer 42 gets "3010000042", always
    // ten characters for keys below 90000000.
    tr.Execute("Insert Into CCC (ID_CLI, RAG, INDI, CAP, LOCALITA, PROV, NAZIONE, CFIS, PIVA, ID_BAN, ID_PAG, N, "
               "CCON, ID_IVA, ID_VAL, ID_NOMEDOC, ID_LISTINO, ID_LISTINO2, D) Values (:K, :RAG, :INDI, :CAP, :LOC, "
               ":PROV, :NAZ, :CFIS, :PIVA, :BAN, :PAG, :N, :CCON, :IVA, :VAL, :NOMEDOC, :L1, :L2, 0)",
               {{"K", k}, {"RAG", rag}, {"INDI", testo(2)}, {"CAP", testo(3)}, {"LOC", testo(4)},
                {"PROV", testo(5)}, {"NAZ", testo(6)}, {"CFIS", testo(7)}, {"PIVA", testo(1)},
                {"BAN", chiave(Intero(f, 8))}, {"PAG", chiave(Intero(f, 9))}, {"N", MyDB::newN(tr, "CCC")},
                {"CCON", "30" + std::to_string(k + 10000000)}, {"IVA", chiave(def.ID_IVA)},
                {"VAL", chiave(def.ID_VAL)}, {"NOMEDOC", chiave(def.ID_NOMEDOC)}, {"L1", chiave(def.ID_LISTINO)},
                {"L2", chiave(def.ID_LISTINO2)}});
    // Committed at once in its own transaction, so the customer remains even if the entries are
    // never saved.
    t.Commit();
    return k;
}

// Counts only rows of type 7. The test on `k` runs, and decrements it, just for those rows, so k =
// 1 skips the first description and returns the second.
std::string TPnMultiple::DescrizioneAutofattura(std::size_t k) const {
    for (const auto& r : richiesti_)
        if (r.TIPO == 7 && k-- == 0) return r.VALORE;
    return {};
}

// All characters must be digits, since Chiave alone would accept a number followed by other text.
// The key must also lead to a subject with a name.
bool TPnMultiple::SoggettoEsiste(int tsogg, const std::string& testo) const {
    const std::string t = zel::Trim(testo);
    if (tsogg > 1 || t.empty() || !std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    TTransazioneDati tr(dati_);
    return !NomeSoggetto(tr.Tr(), tsogg, Chiave(t)).empty();
}

std::string TPnMultiple::NomeDatoRichiesto(std::size_t i) const {
    if (i >= richiesti_.size() || richiesti_[i].TSOGG > 1) return {};
    TTransazioneDati t(dati_);
    return NomeSoggetto(t.Tr(), richiesti_[i].TSOGG, Chiave(richiesti_[i].VALORE));
}

// Recomputes a row from its gross amount or from its taxable amount, whichever was typed. With
// rate 22 and 40 percent non-deductible, a taxable 100 gives VAT 22, gross 122 and a
// non-deductible part of 8.80. The row's four markers are then refreshed, so template lines see
// the new figures.
void TPnMultiple::Ricalcola(TRigaValori& r, bool daLordo) {
    // A percentage has raw value rate times 10000, so dividing by 1000000 gives the fraction: 22
    // is raw 220000, giving 0.22.
    const long double aliq = static_cast<long double>(r.ALIVA.Raw()) / 1000000.0L;
    const long double ind = static_cast<long double>(r.IVAINDETR.Raw()) / 1000000.0L;
    Currency iva;
    if (daLordo) {
        // The rate is passed as a Currency fraction: raw 220000 divided by 100 is raw 2200, which
        // is 0.22.
        iva = ScorporoIVA(r.IMPORTO, Currency::FromRaw(r.ALIVA.Raw() / 100));
        // The taxable amount is what remains after the VAT, so the two add up to the gross typed.
        r.IMPONIBILE = Arrotonda(r.IMPORTO - iva, 2);
    } else {
        iva = Arrotonda2(static_cast<long double>(r.IMPONIBILE.Raw()) / 10000.0L * aliq);
        r.IMPORTO = r.IMPONIBILE + iva;
    }
    r.IMPOSTA = Arrotonda(iva, 2);
    r.IMPOSTAind = Arrotonda2(static_cast<long double>(iva.Raw()) / 10000.0L * ind);
    r.IMPORTO = Arrotonda(r.IMPORTO, 2);
    SetValoreMarcatore(r.M_Imponibile, TestoImporto(r.IMPONIBILE));
    SetValoreMarcatore(r.M_Imposta, TestoImporto(r.IMPOSTA));
    SetValoreMarcatore(r.M_ImpostaInd, TestoImporto(r.IMPOSTAind));
    SetValoreMarcatore(r.M_Importo, TestoImporto(r.IMPORTO));
    // Must come after the row's own markers. A row named plain "Imp" shares its marker names with
    // the totals, and the totals have to be the values left there: with rows of 100 and 50, "Imp"
    // ends as 150.
    Totali();
}

// Sums the rows themselves, not the marker texts. The totals feed the zero check in DatiMancanti,
// the default due-date base in Genera and the credit-note test in Salva.
void TPnMultiple::Totali() {
    Currency imp, iva, tot, ind;
    for (const auto& v : valori_) {
        imp += v.IMPONIBILE;
        iva += v.IMPOSTA;
        tot += v.IMPORTO;
        ind += v.IMPOSTAind;
    }
    SetValoreMarcatore("Imp", TestoImporto(imp));
    SetValoreMarcatore("Iva", TestoImporto(iva));
    SetValoreMarcatore("Tot", TestoImporto(tot));
    SetValoreMarcatore("Iva_ind", TestoImporto(ind));
    // The marker form names the non-deductible total IndIva: both names carry it.
    SetValoreMarcatore("IndIva", TestoImporto(ind));
}

void TPnMultiple::SetImporto(std::size_t i, Currency lordo) {
    if (i >= valori_.size()) return;
    valori_[i].IMPORTO = lordo;
    Ricalcola(valori_[i], true);
}

void TPnMultiple::SetImponibile(std::size_t i, Currency imponibile) {
    if (i >= valori_.size()) return;
    valori_[i].IMPONIBILE = imponibile;
    Ricalcola(valori_[i], false);
}

// The taxable amount is kept, and VAT and gross follow the new rate. A code not found leaves both
// percentages at zero.
void TPnMultiple::SetIva(std::size_t i, int idIva) {
    if (i >= valori_.size()) return;
    auto& r = valori_[i];
    r.ID_IVA = idIva;
    r.ALIVA = r.IVAINDETR = Currency();
    TTransazioneDati t(dati_);
    zel::db::Statement q(t.Tr(), "Select ALIVA, IVAINDETR From IVA Where ID_IVA = :I");
    q.Set("I", idIva);
    if (q.Next()) {
        r.ALIVA = Valuta(q, 0);
        r.IVAINDETR = Valuta(q, 1);
    }
    Ricalcola(r, false);
}

// Lists what is missing by the names the user sees. The flag is true only when the zero taxable
// total is the sole item, the one case in which Genera continues.
std::vector<std::string> TPnMultiple::DatiMancanti(bool& soloImponibileZero) const {
    std::vector<std::string> v;
    bool altri = false;
    for (const auto& m : marcatori_)
        if ((m.TIPO == 1 || m.TIPO == 2 || m.TIPO == 4 || m.TIPO == 5) && m.VALORE.empty()) {
            v.push_back(m.ALIAS);
            altri = true;
        }
    // Entries without a registration date would be written on no day at all.
    if (DataRegistrazione.Val <= 0) {
        v.push_back("Data Registrazione");
        altri = true;
    }
    const bool zero = Importo(ValoreMarcatore("Imp")) == Currency();
    if (zero) v.push_back("IMPONIBILE, verrà creata un'autofattura e le registrazioni in Prima Nota a zero.");
    // A row with no amount needs no VAT code. Rows are numbered from 1 in the message.
    for (std::size_t i = 0; i < valori_.size(); ++i)
        if (valori_[i].IMPONIBILE != Currency() && valori_[i].ID_IVA <= 0) {
            v.push_back("Manca Aliquota iva su riga n° " + std::to_string(i + 1));
            altri = true;
        }
    soloImponibileZero = zero && !altri;
    return v;
}

// The self-invoice document of a step, built from its entry: the customer's
// defaults, the document type's kind, one line per VAT line.
TDocumentoAutofattura TPnMultiple::DocumentoAutofattura(zel::db::Transaction& tr, const rPN& pn, int idNomeDoc,
                                                        const std::string& descrizione) const {
    // Takes the customer and the VAT lines from the entry, so Genera calls it after the subject
    // and REIV are set. Nothing is written here; key and number are assigned by ScriviAutofattura
    // during the save.
    TDocumentoAutofattura d;
    d.Presente = true;
    d.ID_CLI = pn.NSOGG();
    d.ID_NOMEDOC = idNomeDoc;
    d.DATDOC = pn.DATDOC();
    {
        zel::db::Statement st(tr, "Select Coalesce(ID_IVA, 0), Coalesce(ID_AGE, 0), Coalesce(ID_BAN, 0), "
                                  "Coalesce(ID_DES, 0), Coalesce(ID_SPE, 0), Coalesce(ID_PAG, 0), Coalesce(ID_VAL, 0), "
                                  "Coalesce(ID_LISTINO, 0) From CCC Where ID_CLI = :K");
        st.Set("K", d.ID_CLI);
        if (st.Next()) {
            d.ID_IVA = Intero(st, 0);
            d.ID_AGE = Intero(st, 1);
            d.ID_BAN = Intero(st, 2);
            d.ID_DES = Intero(st, 3);
            d.ID_SPE = Intero(st, 4);
            d.ID_PAG = Intero(st, 5);
            d.ID_VAL = Intero(st, 6);
            d.ID_LISTINO = Intero(st, 7);
        }
    }
    {
        zel::db::Statement st(tr, "Select Coalesce(ID_TIPODOC, 0) From NOMEDOC Where ID_NOMEDOC = :N");
        st.Set("N", idNomeDoc);
        if (st.Next()) d.ID_TIPODOC = Intero(st, 0);
    }
    // Refers to the supplier's invoice through the "N_Doc" and "Data_Doc" markers. Without a
    // readable date the text stops after "del".
    std::string collegata = " Fattura collegata n° " + ValoreMarcatore("N_Doc") + " del ";
    if (const TDataNull dd = DataDi(ValoreMarcatore("Data_Doc"))) collegata += zel::FormatDateTime("dd-mm-yyyy", *dd);
    const std::string memo = zel::Trim(descrizione + collegata);
    // Each VAT line becomes one document line, and the totals are the sums of those same lines, so
    // header and lines agree.
    for (const rREIV& r : pn.REIV()) {
        d.Righe.push_back({r.ID_IVA(), memo, r.IMPONIBILE(), r.IMPOSTA(), r.IMPORTO()});
        d.TOTIMPONIBILE += r.IMPONIBILE();
        d.TOTIVA += r.IMPOSTA();
        d.TOTALEFATTURA += r.IMPORTO();
    }
    return d;
}

// Builds the step entries first and the collections after them, replacing any previous result.
// False means that data are missing and no entry was made. The notice can be non-empty even on
// true, for a zero taxable total or a marker that cannot carry due dates.
bool TPnMultiple::Genera(std::string& avviso) {
    scritture_.clear();
    avviso.clear();
    bool soloZero = false;
    const std::vector<std::string> mancanti = DatiMancanti(soloZero);
    if (!mancanti.empty()) {
        avviso = mancanti.size() == 1 ? "Manca il valore per il dato:" : "Manca il valore per i seguenti dati:";
        for (const auto& s : mancanti) avviso += "\n" + s;
        // A zero taxable total alone lets the run go on with zero amounts.
        if (!soloZero) return false;
    }
    TTransazioneDati t(dati_);
    auto& tr = t.Tr();
    // One below the provisional number, because each entry increments before use; the first entry
    // therefore shows exactly NREGProvvisorio.
    int nreg = NREGProvvisorio(tr) - 1;
    struct Passo {
        int ID_CAUSM, ID_CAUS, AUTOFATTURA;
        std::string SOGGETTO, NDOC, DATDOC;
        int SCAD_PAGATO, SCAD_ID_CAUS, ID_NOMEDOC;
    };
    std::vector<Passo> passi;
    {
        zel::db::Statement st(tr, "Select ID_CAUSM, ID_CAUS, Coalesce(AUTOFATTURA, 0), SOGGETTO, NDOC, DATDOC, "
                                  "Coalesce(SCAD_PAGATO, 0), Coalesce(SCAD_ID_CAUS, 0), Coalesce(ID_NOMEDOC, 0) "
                                  "From CAUSM Where ID_CAUS_W = :ID Order By ORD");
        st.Set("ID", id_);
        while (st.Next())
            passi.push_back({Intero(st, 0), Intero(st, 1), Intero(st, 2), Testo(st, 3), Testo(st, 4), Testo(st, 5),
                             Intero(st, 6), Intero(st, 7), Intero(st, 8)});
    }
    // One collection or payment entry per due date born paid, after the step entries.
    struct Incasso {
        int ID_CAUS, NSOGG, TSOGG, NPROT, Origine;
        Currency CIFRA;
        std::string NDOC, CCON;
        TDataNull DATDOC;
    };
    std::vector<Incasso> incassi;
    std::size_t autofatture = 0;  // self-invoice steps before this one
    for (const Passo& p : passi) {
        TScritturaMultipla s;
        rPN& pn = s.Pn;
        int tpag = 0;
        s.AUTOFATTURA = p.AUTOFATTURA;
        s.ID_NOMEDOC = p.ID_NOMEDOC;
        pn.SetNREG(++nreg);
        pn.FID_CAUS = p.ID_CAUS;  // the causal's copies are read just below
        {
            // A causal without a subject kind counts as 2, so the entry gets no customer or
            // supplier. RIVA above zero later brings the VAT lines, and TPAG 1 the due dates.
            zel::db::Statement st(tr, "Select DESCON, Coalesce(SOGG, 2), Coalesce(REIVA, 0), Coalesce(TPAG, 0) "
                                      "From CAUS Where ID_CAUS = :C");
            st.Set("C", p.ID_CAUS);
            if (st.Next()) {
                s.DESCON = Testo(st, 0);
                pn.SetCAUSALE(s.DESCON);
                pn.SetTSOGG(Intero(st, 1));
                pn.SetRIVA(Intero(st, 2));
                tpag = Intero(st, 3);
            }
        }
        pn.SetNSOGG(pn.TSOGG() <= 1 ? Chiave(ValoreMarcatore(p.SOGGETTO)) : 0);
        s.SOGGETTO = NomeSoggetto(tr, pn.TSOGG(), pn.NSOGG());
        pn.SetNDOCALFA(ValoreMarcatore(p.NDOC));
        pn.SetDATDOC(DataDi(ValoreMarcatore(p.DATDOC)));
        pn.SetDATREG(DataRegistrazione);
        // The taxable markers named by this step's lines; they decide which amount rows become its
        // VAT lines.
        std::vector<std::string> imponibili;
        std::vector<rPNCONT> righe;
        zel::db::Statement st(tr, "Select M.VALORE, M.SOGGETTO, C.CCO, C.DA From CAUSCOLM M "
                                  "Inner Join CAUSCOL C On (M.ID_CAUSCOL = C.ID_CAUSCOL) "
                                  "Where M.ID_CAUSM = :S Order By C.ID_CAUSCOL, M.ID_CAUSCOLM");
        st.Set("S", p.ID_CAUSM);
        while (st.Next()) {
            const std::string nome = Testo(st, 0), sogg = Testo(st, 1), cco = Testo(st, 2);
            std::string lato = zel::UpperCase(Testo(st, 3));
            if (nome.rfind("Imp", 0) == 0) imponibili.push_back(nome);
            rPNCONT r;
            const std::string testo = ValoreMarcatore(nome);
            Currency v = Importo(testo);
            // For example -100 on "D" becomes 100 on "A". Empty text is excluded, so a marker
            // never filled leaves its line on the template's side with zero.
            if (!testo.empty() && v <= Currency()) {
                // A negative amount (or zero) goes to the other side, positive.
                v = Currency() - v;
                lato = lato == "D" ? "A" : "D";
            }
            r.SetDARAV(lato);
            r.SetCIFRA(v);
            // A line that names a subject marker posts to that subject's own account; the others
            // keep the template's.
            r.SetCCO(sogg.empty() ? cco : ContoSoggetto(tr, Chiave(ValoreMarcatore(sogg)), cco));
            righe.push_back(r);
        }
        pn.SetPNCONT(std::move(righe));
        if (pn.RIVA() > 0) {
            const TRegistroIvaPN reg = LeggiRegistroIva(tr, pn.RIVA());
            // A protocol is shown for a purchases register alone. It is not consumed, so two steps
            // on the same register show the same number until Salva assigns the real ones.
            pn.SetNPROT(reg.TIPO == static_cast<int>(riAcquisti) ? ProtocolloProvvisorio(tr, pn.RIVA()) : 0);
            std::vector<rREIV> iva;
            for (const auto& v : valori_) {
                // Rows whose taxable marker this step does not use belong to other steps.
                if (std::find(imponibili.begin(), imponibili.end(), v.M_Imponibile) == imponibili.end()) continue;
                rREIV r;
                r.SetID_IVA(v.ID_IVA);
                r.SetIMPONIBILE(v.IMPONIBILE);
                r.SetIMPOSTA(v.IMPOSTA);
                r.SetIMPORTO(v.IMPORTO);
                iva.push_back(r);
            }
            pn.SetREIV(std::move(iva));
            if (p.AUTOFATTURA == 1)
                s.Documento = DocumentoAutofattura(tr, pn, p.ID_NOMEDOC, DescrizioneAutofattura(autofatture));
        }
        if (tpag == 1) {
            // Due dates on the amounts the step names, else on the whole taxable and VAT.
            s.TPAG = 1;
            Currency base, iva;
            bool nominati = false;
            zel::db::Statement q(tr, "Select CAUSM_PAG From CAUSM_PAG Where ID_CAUSM = :S Order By ID_CAUSM_PAG");
            q.Set("S", p.ID_CAUSM);
            while (q.Next()) {
                nominati = true;
                const std::string m = Testo(q, 0);
                // "Iva_ind" markers also begin with "Iva" and are added to the VAT part. Any other
                // prefix, such as "Tot", adds nothing and is reported in the notice, while the run
                // goes on.
                if (m.rfind("Iva", 0) == 0) iva += Importo(ValoreMarcatore(m));
                else if (m.rfind("Imp", 0) == 0) base += Importo(ValoreMarcatore(m));
                else avviso += (avviso.empty() ? "" : "\n") + ("Marcatore: " + m + " non valido");
                s.SCADENZE_SU += (s.SCADENZE_SU.empty() ? "" : " + ") + m;
            }
            // Applies when the step names no marker at all, not when those it names are invalid.
            if (!nominati) {
                base = Importo(ValoreMarcatore("Imp"));
                iva = Importo(ValoreMarcatore("Iva"));
                s.SCADENZE_SU = "Imp + Iva";
            }
            int idPag = 0;
            // The payment terms are those of the entry's own customer or supplier; without any,
            // idPag stays 0.
            if (pn.TSOGG() <= 1 && pn.NSOGG() > 0) {
                zel::db::Statement c(tr, pn.TSOGG() == 0 ? "Select ID_PAG From CCC Where ID_CLI = :K"
                                                         : "Select ID_PAG From FORN Where ID_FOR = :K");
                c.Set("K", pn.NSOGG());
                if (c.Next()) idPag = Intero(c, 0);
            }
            pn.SetID_PAG(idPag);
            if (idPag > 0) {
                zel::db::Statement c(tr, "Select PAGAME From PAGAMEN Where ID_PAG = :P");
                c.Set("P", idPag);
                if (c.Next()) s.FORMA_PAGAMENTO = Testo(c, 0);
            }
            // Due dates need both a non-zero amount and a document date to count from. Otherwise
            // the list stays empty and no collection arises.
            std::vector<rSCADFA> scad;
            if (base + iva != Currency() && pn.DATDOC())
                for (const TRata& r : CalcolaScadenzePagamento(tr, idPag, iva, base, *pn.DATDOC())) {
                    rSCADFA d;
                    d.SetIMPOR(r.Importo);
                    d.SetSCAD(r.Data);
                    d.SetCF(static_cast<std::int16_t>(pn.TSOGG()));
                    d.SetID_CHI(pn.NSOGG());
                    d.SetPAGATO(static_cast<std::int16_t>(p.SCAD_PAGATO ? 1 : 0));
                    d.SetNDOC(pn.NDOCALFA());
                    d.SetDATDOC(*pn.DATDOC());
                    d.SetID_PAG(idPag);
                    scad.push_back(d);
                    // Origine is the index this entry will have once it is pushed below. The
                    // collection takes the account of the entry's first line, so the lines must
                    // already be set.
                    if (p.SCAD_PAGATO)
                        incassi.push_back({p.SCAD_ID_CAUS, pn.NSOGG(), pn.TSOGG(), pn.NPROT(),
                                           static_cast<int>(scritture_.size()), r.Importo, pn.NDOCALFA(),
                                           pn.PNCONT().empty() ? std::string() : pn.PNCONT().front().CCO(),
                                           pn.DATDOC()});
                }
            pn.SetSCADFA(std::move(scad));
        }
        // Counts every self-invoice step, even one without a VAT register and hence without a
        // document. Carica made a description row for each, and skipping one here would shift the
        // descriptions that follow.
        if (p.AUTOFATTURA == 1) ++autofatture;
        scritture_.push_back(std::move(s));
    }
    for (const Incasso& c : incassi) {
        TScritturaMultipla s;
        s.Incasso = true;
        s.Origine = c.Origine;
        rPN& pn = s.Pn;
        pn.SetNREG(++nreg);
        pn.FID_CAUS = c.ID_CAUS;
        zel::db::Statement st(tr, "Select DESCON From CAUS Where ID_CAUS = :C");
        st.Set("C", c.ID_CAUS);
        if (st.Next()) s.DESCON = Testo(st, 0);
        pn.SetCAUSALE(s.DESCON);
        pn.SetTSOGG(c.TSOGG);
        pn.SetNSOGG(c.NSOGG);
        s.SOGGETTO = NomeSoggetto(tr, c.TSOGG, c.NSOGG);
        pn.SetNPROT(c.NPROT);
        pn.SetNDOCALFA(c.NDOC);
        pn.SetDATDOC(c.DATDOC);
        // A collection is registered on the document date of its invoice, not on the run's
        // registration date.
        pn.SetDATREG(c.DATDOC);
        // The subject's account on the first template row's side, the second row's account.
        std::vector<rPNCONT> righe;
        zel::db::Statement t2(tr, "Select CCO, DA From CAUSCOL Where ID_CAUS = :C Order By ID_CAUSCOL");
        t2.Set("C", c.ID_CAUS);
        // At most two lines, both with the full instalment: the first takes the subject's account,
        // the second the template's. Further template rows are ignored.
        while (righe.size() < 2 && t2.Next()) {
            rPNCONT r;
            r.SetDARAV(zel::UpperCase(Testo(t2, 1)));
            r.SetCCO(righe.empty() ? c.CCON : Testo(t2, 0));
            r.SetCIFRA(c.CIFRA);
            righe.push_back(r);
        }
        pn.SetPNCONT(std::move(righe));
        scritture_.push_back(std::move(s));
    }
    return true;
}

void TPnMultiple::SetDescrizione(std::size_t scrittura, const std::string& testo) {
    if (scrittura >= scritture_.size()) return;
    std::string t = testo;
    // The same limit of 120 bytes that Salva applies after adding its own suffixes.
    if (t.size() > 120) t.resize(120);
    scritture_[scrittura].Pn.SetCAUSALE(t);
}

std::string TPnMultiple::DescrizioneConto(const std::string& cco) const {
    if (zel::Trim(cco).empty()) return {};
    TTransazioneDati t(dati_);
    // The qualified name is needed because the member function of the same name hides the free
    // one.
    return zelvora::DescrizioneConto(t.Tr(), zel::Trim(cco));
}

// Accepts an account only when it has a description, and stores the code trimmed. The lines are
// copied, changed and handed back as a whole through SetPNCONT.
bool TPnMultiple::SetConto(std::size_t scrittura, std::size_t riga, const std::string& cco) {
    if (scrittura >= scritture_.size() || riga >= scritture_[scrittura].Pn.PNCONT().size()) return false;
    if (DescrizioneConto(cco).empty()) return false;
    auto righe = scritture_[scrittura].Pn.PNCONT();
    righe[riga].SetCCO(zel::Trim(cco));
    scritture_[scrittura].Pn.SetPNCONT(std::move(righe));
    return true;
}

bool TPnMultiple::SetCompetenza(std::size_t scrittura, std::size_t riga, TDataNull dal, TDataNull al) {
    if (scrittura >= scritture_.size() || riga >= scritture_[scrittura].Pn.PNCONT().size()) return false;
    // Only a reversed period is refused; either end, or both, may be empty.
    if (dal && al && al->Val < dal->Val) return false;
    auto righe = scritture_[scrittura].Pn.PNCONT();
    righe[riga].SetDAL(dal);
    righe[riga].SetAL(al);
    scritture_[scrittura].Pn.SetPNCONT(std::move(righe));
    return true;
}

void TPnMultiple::SetMemoAutofattura(std::size_t scrittura, std::size_t riga, const std::string& testo) {
    if (scrittura >= scritture_.size() || riga >= scritture_[scrittura].Documento.Righe.size()) return;
    std::string t = testo;
    if (t.size() > 1000) t.resize(1000);
    scritture_[scrittura].Documento.Righe[riga].MEMO = t;
}

// Writes every generated entry as one group and returns the key of the first. Any exception leaves
// before the commit, so counters, document and entries are undone together. The members describing
// the result change only after the commit.
int TPnMultiple::Salva() {
    const bool nc = Importo(ValoreMarcatore("Tot")) < Currency();
    TTransazioneDati t(dati_);
    auto& tr = t.Tr();
    // The group row goes in first because each entry carries its key.
    const int gruppo = Pk(tr, "ID_GRUPPO");
    {
        zel::db::Statement st(tr, "Insert Into GRUPPO (ID_GRUPPO, ID_CAUS_W) Values (:G, :W)");
        st.Set("G", gruppo);
        st.Set("W", id_);
        st.Execute();
    }
    // These carry from one entry to the next. `fornitore` is the latest supplier written, and
    // `documento` stays 0 until the self-invoice exists, after which all later entries are linked
    // to it.
    int primo = 0, fornitore = 0, documento = 0;
    TAutofatturaSalvata autofattura;
    bool mancata = false;
    std::vector<rPN> scritte;
    std::vector<int> pagate;
    // "TD17" becomes "-17", stored as the number -17 on each entry; a run without a self-invoice
    // stores 0.
    const std::string statoSdi = tipoAutofattura_.empty() ? std::string("0") : "-" + tipoAutofattura_.substr(2);
    for (std::size_t i = 0; i < scritture_.size(); ++i) {
        // A copy, so the reviewed entry keeps its provisional numbers if a write fails.
        rPN pn = scritture_[i].Pn;
        std::string rif;
        if (scritture_[i].AUTOFATTURA == 1) {
            // The self-invoice needs the supplier of an entry written before it.
            if (fornitore > 0 && scritture_[i].Documento.Presente) {
                TDocumentoAutofattura d = scritture_[i].Documento;
                documento = ScriviAutofattura(tr, d, pn.FID_CAUS);
                scritture_[i].Documento = d;
                autofattura.ID_DOC = documento;
                autofattura.ID_FOR = fornitore;
                autofattura.TD = tipoAutofattura_;
                autofattura.NDocOrig = ValoreMarcatore("N_Doc");
                if (const TDataNull dd = DataDi(ValoreMarcatore("Data_Doc")))
                    autofattura.DDocOrig = zel::FormatDateTime("yyyy-mm-dd", *dd);
                autofattura.NDOC = ValoreMarcatore("N_Doc1");
                autofattura.DATDOC = d.DATDOC.value_or(zel::TDateTime{});
                autofattura.TOTALE = d.TOTALEFATTURA;
                rif = " rif. fat. n°" + autofattura.NDocOrig + " del " +
                      (d.DATDOC ? zel::FormatDateTime("dd/mm/yyyy", *d.DATDOC) : std::string()) + " " +
                      NomeSoggetto(tr, 1, fornitore);
            } else {
                // The entries are still written without the document; AvvisoAutofattura reports it
                // afterwards.
                mancata = true;
            }
        }
        pn.SetID_DOC(documento);
        // The numbers shown on review were provisional: the save takes its own.
        pn.SetID_PN(0);
        pn.SetNREG(0);
        pn.SetNPROT(0);
        pn.SetID_GRUPPO(gruppo);
        // Still 0 for the first entry, which is made its own parent below once its key is known.
        pn.SetID_PN_PADRE(primo);
        std::string des = pn.CAUSALE() + rif + (nc ? " (NC)" : "");
        if (des.size() > 120) des.resize(120);
        pn.SetCAUSALE(des);
        TOpzioniScrittura opz;
        // A collection keeps the invoice's protocol; it takes none of its own.
        opz.NumeraProtocollo = !scritture_[i].Incasso;
        const int o = scritture_[i].Origine;
        // Step entries precede all collections, so the invoice at index Origine has already been
        // written and holds its definitive protocol.
        if (scritture_[i].Incasso && o >= 0 && o < static_cast<int>(scritte.size())) pn.SetNPROT(scritte[o].NPROT());
        try {
            ScriviScrittura(tr, pn, opz);
            zel::db::Statement st(tr, "Update PN Set STATOSDI = :S Where ID_PN = :P");
            st.Set("S", std::stoi(statoSdi));
            st.Set("P", pn.ID_PN());
            st.Execute();
        } catch (const EScritturaPN& e) {
            // Adds which entry was refused, counting from 1, and lets the exception end the
            // transaction uncommitted.
            throw EScritturaPN("Scrittura " + std::to_string(i + 1) + " (" + scritture_[i].DESCON + "): " + e.what() +
                               "\nNessuna scrittura è stata salvata.");
        }
        // A self-invoice run numbers its document itself; otherwise the typed number moves the counter.
        if (tipoAutofattura_.empty() && scritture_[i].ID_NOMEDOC > 0)
            AvanzaNumerazioneDocumento(tr, scritture_[i].ID_NOMEDOC, pn.NDOCALFA());
        if (primo == 0) {
            primo = pn.ID_PN();
            zel::db::Statement st(tr, "Update PN Set ID_PN_PADRE = :P Where ID_PN = :P");
            st.Set("P", primo);
            st.Execute();
        }
        // Read after ScriviScrittura, because the link below needs the keys of the stored due
        // dates.
        for (const rSCADFA& d : pn.SCADFA())
            if (d.PAGATO() == 1) pagate.push_back(d.ID_SCADFA());
        // Genera queues collections in the order of their due dates, so the front of the list
        // always belongs to the next collection. With paid dates A, B and C, the first collection
        // takes A and leaves B in front.
        if (scritture_[i].Incasso && !pagate.empty()) {
            // Paid due dates and their collections pair in the order they were made.
            zel::db::Statement st(tr, "Update SCADFA Set ID_PN_SCADFA = :K Where ID_SCADFA = :S");
            st.Set("K", pn.ID_PN());
            st.Set("S", pagate.front());
            st.Execute();
            pagate.erase(pagate.begin());
        }
        // Recorded after the entry is written, so a self-invoice step sees suppliers of earlier
        // entries only.
        if (pn.TSOGG() == 1 && pn.NSOGG() > 0) fornitore = pn.NSOGG();
        scritte.push_back(pn);
    }
    t.Commit();
    autofattura_ = autofattura;
    autofatturaMancata_ = mancata;
    // The reviewed entries now show their real keys, registration numbers and protocols.
    for (std::size_t i = 0; i < scritte.size(); ++i) scritture_[i].Pn = scritte[i];
    return primo;
}

std::string TPnMultiple::AvvisoAutofattura() const {
    if (!autofatturaMancata_) return {};
    return "Le scritture sono in Prima Nota, ma l'autofattura non è stata creata: nessuna scrittura di un "
           "fornitore la precede.";
}

// The document takes the next number of its type; its lines and VAT summary follow.
int TPnMultiple::ScriviAutofattura(zel::db::Transaction& tr, TDocumentoAutofattura& d, int idCaus) const {
    // Key, number and series are written back into `d`, from which Salva takes them for the
    // entries and the result.
    d.ID_DOC = Pk(tr, "ID_DOCMAST");
    {
        zel::db::Statement st(tr, "Select Coalesce(N.NUM, 0), N.CAR From NOMEDOC D Inner Join NUMERAZIONE N "
                                  "On D.ID_NUM = N.ID_NUM Where D.ID_NOMEDOC = :N");
        st.Set("N", d.ID_NOMEDOC);
        if (st.Next()) {
            d.NUMDOC = Intero(st, 0);
            d.ALFADOC = zel::Trim(Testo(st, 1));
        }
    }
    // Runs in the same transaction as the insert, so a failed save also gives the number back.
    // With 12 read above, the counter moves to 13.
    AvanzaNumerazioneDocumento(tr, d.ID_NOMEDOC, std::to_string(d.NUMDOC));
    // Optional references of 0 are stored as null.
    auto chiave = [](int k) { return k > 0 ? zel::db::Value(k) : zel::db::Value(); };
    tr.Execute("INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, ID_IVA, ID_AGE, ID_BAN, ID_DES, ID_SPE, "
               "ID_PAG, ID_VAL, NUMDOC, ALFADOC, DATDOC, TOTMERCE, TOTSCONTO, TOTIMPONIBILE, TOTSPESE, TOTIVA, "
               "TOTALEDAPAGARE, TOTALEFATTURA, IVAINC, ID_LISTINO, CS, ID_CAUS, CAMBIO) VALUES (:ID_DOC, :ID_TIPODOC, "
               ":ID_NOMEDOC, :ID_CLI, :ID_IVA, :ID_AGE, :ID_BAN, :ID_DES, :ID_SPE, :ID_PAG, :ID_VAL, :NUMDOC, :ALFADOC, "
               ":DATDOC, :TOTMERCE, 0, :TOTIMPONIBILE, 0, :TOTIVA, :TOTALEDAPAGARE, :TOTALEFATTURA, 0, :ID_LISTINO, "
               "'S', :ID_CAUS, 1)",
               {{"ID_DOC", d.ID_DOC}, {"ID_TIPODOC", d.ID_TIPODOC}, {"ID_NOMEDOC", d.ID_NOMEDOC}, {"ID_CLI", d.ID_CLI},
                {"ID_IVA", chiave(d.ID_IVA)}, {"ID_AGE", chiave(d.ID_AGE)}, {"ID_BAN", chiave(d.ID_BAN)},
                {"ID_DES", chiave(d.ID_DES)}, {"ID_SPE", chiave(d.ID_SPE)}, {"ID_PAG", chiave(d.ID_PAG)},
                {"ID_VAL", chiave(d.ID_VAL)}, {"NUMDOC", d.NUMDOC}, {"ALFADOC", d.ALFADOC},
                {"DATDOC", d.DATDOC ? zel::db::Value(*d.DATDOC) : zel::db::Value()}, {"TOTMERCE", d.TOTIMPONIBILE},
                {"TOTIMPONIBILE", d.TOTIMPONIBILE}, {"TOTIVA", d.TOTIVA}, {"TOTALEDAPAGARE", d.TOTALEFATTURA},
                {"TOTALEFATTURA", d.TOTALEFATTURA}, {"ID_LISTINO", chiave(d.ID_LISTINO)}, {"ID_CAUS", idCaus}});
    // Each line has quantity 1, so its unit price equals its taxable amount. ORD starts from 1 and
    // follows the order of the VAT lines.
    int ord = 0;
    for (const TRigaAutofattura& r : d.Righe)
        tr.Execute("INSERT INTO DOCDET (ID_DOC, ID_AAA, ID_M, ID_IVA, CS, PREZZO, PREZZOIVATO, IMPONIBILE, IMPORTO, "
                   "MEMO, QUANTITA, ORD) VALUES (:ID_DOC, -1, 1, :ID_IVA, 'S', :PREZZO, :PREZZOIVATO, :IMPONIBILE, "
                   ":IMPORTO, :MEMO, 1, :ORD)",
                   {{"ID_DOC", d.ID_DOC}, {"ID_IVA", r.ID_IVA}, {"PREZZO", r.IMPONIBILE}, {"PREZZOIVATO", r.IMPORTO},
                    {"IMPONIBILE", r.IMPONIBILE}, {"IMPORTO", r.IMPORTO}, {"MEMO", r.MEMO}, {"ORD", ++ord}});
    // Clears the document's VAT summary first, so that it ends with exactly one row per line of
    // `d`.
    tr.Execute("delete from CAST_IVA where ID_DOC = :D", {{"D", d.ID_DOC}});
    for (const TRigaAutofattura& r : d.Righe)
        tr.Execute("Insert Into CAST_IVA (ID_DOC, ID_IVA, IMPONIBILE, IMPORTO, IMPOSTA) Values (:D, :I, :B, :T, :V)",
                   {{"D", d.ID_DOC}, {"I", r.ID_IVA}, {"B", r.IMPONIBILE}, {"T", r.IMPORTO}, {"V", r.IMPOSTA}});
    return d.ID_DOC;
}

}  // namespace zelvora
