/*
 * Holds journal entries in memory while they are edited, loads them from the database of a given
 * year and saves them back. Most methods act on the current entry, which Append, Vai, Load and a
 * save select. A setter changes the underlying record, then refreshes what depends on it:
 * descriptions, the copies kept in instalments, or the instalments themselves. While onLoad_ is
 * set these reactions are held back, so stored data are not recalculated. SalvaScrittureDB works
 * on copies, year by year, and replaces the entries in memory after the commit.
 */
#include "app/journal/U_ModelloPN.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include "app/core/U_FunzioniGlobali.h"
#include "app/journal/U_ScadenzeAnni.h"
#include "app/records/recCCC.h"

namespace zelvora {

namespace {

// A null reads as 0; the left joins of CaricaPN give nulls when an entry has no causal, payment
// term or register.
int Int(const zel::db::Statement& st, std::string_view c) {
    return st.IsNull(c) ? 0 : static_cast<int>(st.GetInt64(c));
}
std::string Txt(const zel::db::Statement& st, std::string_view c) { return st.IsNull(c) ? "" : st.GetString(c); }
zel::Currency Cur(const zel::db::Statement& st, std::string_view c) {
    return st.IsNull(c) ? zel::Currency() : st.GetCurrency(c);
}

// A VAT number as compared: letters and digits only, upper case, without the
// Italian country prefix.
std::string PivaNormale(std::string_view v) {
    std::string s;
    for (unsigned char c : v)
        if (std::isalnum(c)) s += static_cast<char>(std::toupper(c));
    // The prefix goes when a digit follows it: "it 012.345" becomes "IT012345", then "012345",
    // while "ITALIA1" stays whole.
    if (s.size() > 2 && s.compare(0, 2, "IT") == 0 && std::isdigit(static_cast<unsigned char>(s[2]))) s.erase(0, 2);
    return s;
}

std::string Maiuscolo(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// Text that is empty or not a date gives no date instead of raising, so a badly filled setting
// does not block SetANNO.
TDataNull DataTesto(const std::string& t) {
    zel::TDateTime d;
    if (!t.empty() && zel::TryStrToDate(t, d)) return d;
    return std::nullopt;
}

}  // namespace

std::string TIvaModelloPN::TestoIVA() const {
    // Trimming after the join removes the joining space when either part is empty; two empty parts
    // give an empty text.
    std::string s = IVA_IV_A + " " + IVA_ESTESA;
    const auto a = s.find_first_not_of(' ');
    const auto b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Sums the DARE column kept beside the record, not CIFRA. ControlloScrittura compares this total
// with S_AVERE.
zel::Currency TScritturaModelloPN::S_DARE() const {
    zel::Currency t;
    for (const auto& r : PNCONT) t += r.DARE;
    return t;
}
zel::Currency TScritturaModelloPN::S_AVERE() const {
    zel::Currency t;
    for (const auto& r : PNCONT) t += r.AVERE;
    return t;
}
zel::Currency TScritturaModelloPN::S_IMPONIBILE() const {
    zel::Currency t;
    for (const auto& r : REIV) t += r.R.IMPONIBILE();
    return t;
}
zel::Currency TScritturaModelloPN::S_IMPOSTA() const {
    zel::Currency t;
    for (const auto& r : REIV) t += r.R.IMPOSTA();
    return t;
}
zel::Currency TScritturaModelloPN::S_IMPORTO() const {
    zel::Currency t;
    for (const auto& r : REIV) t += r.R.IMPORTO();
    return t;
}

// Builds a full record from a copy of Pn and the lists kept beside it. The order of the lines is
// preserved, and SalvaScrittureDB depends on that to match the saved rows back by index. DARE and
// AVERE are not carried over as such: SetDARE and SetAVERE have already put them in the line's
// CIFRA and DARAV.
rPN TScritturaModelloPN::Record() const {
    rPN r = Pn;
    std::vector<rPNCONT> righe;
    for (const auto& x : PNCONT) righe.push_back(x.R);
    std::vector<rREIV> iva;
    for (const auto& x : REIV) iva.push_back(x.R);
    std::vector<rSCADFA> scad;
    for (const auto& x : SCADFA) scad.push_back(x.R);
    r.SetPNCONT(std::move(righe));
    r.SetREIV(std::move(iva));
    r.SetSCADFA(std::move(scad));
    return r;
}

TModelloPN::TModelloPN(const TAmbienteRecord& amb, int ivaPerCassa, CConnessioneAnno connessione)
    : amb_(amb), ivaPerCassa_(ivaPerCassa), connessione_(std::move(connessione)) {}

// Without a connection callback, all years share the environment's connection.
TSQLConnection& TModelloPN::Conn(int anno) { return connessione_ ? connessione_(anno) : amb_.Connessione(); }

TScritturaModelloPN& TModelloPN::Append() {
    TScritturaModelloPN s;
    s.ID_M = prossimoM_++;
    // A new entry gets its defaults here; while loading they are skipped, because CaricaPN fills
    // the record from its row straight afterwards.
    if (!onLoad_) {
        s.Pn.SetSTAMPATO(0);
        s.Pn.SetSTAMIVA(0);
        s.Pn.SetID_PN_PADRE(0);
        s.Pn.SetIVA_PER_CASSA(static_cast<std::int16_t>(ivaPerCassa_));
        s.Pn.SetDATREG(zel::Date());
    }
    pn_.push_back(std::move(s));
    corrente_ = static_cast<int>(pn_.size()) - 1;
    return pn_.back();
}

// Raises when there is no entry, so the setters that start from it cannot write to a missing
// element.
TScritturaModelloPN& TModelloPN::Corrente() {
    if (corrente_ < 0) throw std::logic_error("TModelloPN: nessuna scrittura corrente");
    return pn_[static_cast<std::size_t>(corrente_)];
}

const TScritturaModelloPN& TModelloPN::Corrente() const {
    if (corrente_ < 0) throw std::logic_error("TModelloPN: nessuna scrittura corrente");
    return pn_[static_cast<std::size_t>(corrente_)];
}

// An index out of range leaves the current entry as it is and fires no event.
void TModelloPN::Vai(int i) {
    if (i < 0 || i >= NumeroScritture()) return;
    corrente_ = i;
    if (!onLoad_ && OnAfterScroll) OnAfterScroll();
}

// The counters behind ID_M and ID_D are not reset, so entries added later do not reuse the keys of
// the cleared ones.
void TModelloPN::Clear() {
    pn_.clear();
    corrente_ = -1;
}

void TModelloPN::ClearPNCONT() { Corrente().PNCONT.clear(); }

// Choosing a causal rebuilds the entry: existing lines, VAT rows and instalments are discarded,
// and one line without amount is made for each row of the causal. During loading just the key is
// stored, since the lines come from the database.
void TModelloPN::SetID_CAUS(int id) {
    auto& s = Corrente();
    if (onLoad_) {
        s.Pn.FID_CAUS = id;
        return;
    }
    s.Pn.FID_CAUS = 0;  // the causal's copies are always read again
    s.Pn.SetID_CAUS(amb_, id);
    TdbCausale c(amb_, id);
    s.CAUS_ID_CAUS = c.ID_CAUS();
    s.CAUS_CP = c.CP();
    s.CAUS_N = c.N();
    SetTSOGG(s.Pn.TSOGG());  // the label and the register's copy follow the causal's
    SetRIVA(s.Pn.RIVA());
    s.PNCONT.clear();
    s.CAUSCOL.clear();
    for (const TRigaCausale& r : c.Righe()) {
        AggiungiRiga(r.CCO(), r.DA());
        // The template rows are kept apart from the lines because GeneraScritturaDaFattura clears
        // PNCONT and then needs their sides and accounts.
        s.CAUSCOL.push_back(r);
    }
    s.REIV.clear();
    s.SCADFA.clear();
}

void TModelloPN::SetTSOGG(int v) {
    auto& s = Corrente();
    s.Pn.SetTSOGG(v);
    if (onLoad_) return;
    // A value outside 0 to 2 leaves the previous label in place.
    s.LAB_SOGGETTO = v == 0 ? "Cliente" : v == 1 ? "Fornitore" : v == 2 ? "Sottoconto" : s.LAB_SOGGETTO;
    RipetiSuScadenze(s);
}

// Instalments carry copies of header data. A setter that changes such data calls this afterwards,
// otherwise the instalments would keep the old values.
void TModelloPN::RipetiSuScadenze(TScritturaModelloPN& s) {
    const TScritturaScadenze dati = DatiScrittura(s.Pn);
    for (auto& d : s.SCADFA) DatiScritturaInScadenza(d.R, dati);
}

// Fills the name and accounts for the subject in TSOGG and NSOGG. With another kind of subject, or
// a key that is not found, the three texts are cleared so that those of the previous subject do
// not remain.
void TModelloPN::LeggiSoggetto(TScritturaModelloPN& s) {
    const int tsogg = s.Pn.TSOGG(), id = s.Pn.NSOGG();
    if (tsogg != 0 && tsogg != 1) {
        s.CF_SOGGETTO.clear();
        s.CF_CCON.clear();
        s.CONTROPARTITA_CCO.clear();
        return;
    }
    Lettura(Conn(s.ANNO), [&](zel::db::Transaction& tr) {
        // The customer query returns an empty CCO so that both queries have the same columns; a
        // counterpart account is read for suppliers alone.
        zel::db::Statement st(tr, tsogg == 0 ? "Select RAG, CCON, '' As CCO From CCC Where ID_CLI = :ID"
                                             : "Select RAG, CCON, CCO From FORN Where ID_FOR = :ID");
        st.Set("ID", id);
        if (st.Next()) {
            s.CF_SOGGETTO = Txt(st, "RAG");
            s.CF_CCON = Txt(st, "CCON");
            s.CONTROPARTITA_CCO = tsogg == 1 ? Txt(st, "CCO") : "";
        } else {
            s.CF_SOGGETTO.clear();
            s.CF_CCON.clear();
            s.CONTROPARTITA_CCO.clear();
        }
    });
}

void TModelloPN::SetNSOGG(int v) {
    auto& s = Corrente();
    s.Pn.SetNSOGG(v);
    LeggiSoggetto(s);
    if (onLoad_) return;
    RipetiSuScadenze(s);
}

void TModelloPN::SetNPROT(int v) {
    auto& s = Corrente();
    s.Pn.SetNPROT(v);
    if (onLoad_) return;
    RipetiSuScadenze(s);
}

void TModelloPN::SetNDOCALFA(const std::string& v) {
    auto& s = Corrente();
    s.Pn.SetNDOCALFA(v);
    if (onLoad_) return;
    RipetiSuScadenze(s);
}

void TModelloPN::SetDATDOC(TDataNull v) {
    Corrente().Pn.SetDATDOC(v);
    // The document date is the base of the due dates, so the instalments are regenerated, not
    // merely updated as for the protocol or document number.
    if (!onLoad_) GeneraScadenze();
}

// A new payment term changes the number and dates of the instalments, hence the regeneration;
// GeneraScadenze refuses it when one is already settled.
void TModelloPN::SetID_PAG(int v) {
    auto& s = Corrente();
    s.Pn.SetID_PAG(v);
    s.PAGAMEN_PAGAME = LeggiTesto(amb_, "Select PAGAME From PAGAMEN Where ID_PAG = :ID", {{"ID", v}});
    if (!onLoad_) GeneraScadenze();
}

void TModelloPN::SetRIVA(int v) {
    auto& s = Corrente();
    s.Pn.SetRIVA(v);
    if (onLoad_) return;
    Lettura(Conn(s.ANNO), [&](zel::db::Transaction& tr) {
        const TRegistroIvaPN r = LeggiRegistroIva(tr, v);
        s.REGISTRI_IVA_REGISTRO = r.REGISTRO;
        s.REGISTRI_IVA_NPROT = r.NPROT;
        s.REGISTRI_IVA_TIPO = r.TIPO;
        s.REGISTRI_IVA_P_NPROT = r.P_NPROT;
    });
}

void TModelloPN::SetANNO(int v) {
    auto& s = Corrente();
    s.ANNO = v;
    Lettura(Conn(v), [&](zel::db::Transaction& tr) {
        // The VARIE text of row 8 holds the start of the financial year, that of row 82 its end.
        zel::db::Statement st(tr, "Select ID, VARIE From APP Where ID In (8, 82)");
        while (st.Next()) {
            (Int(st, "ID") == 8 ? s.INIZIO_ES : s.FINE_ES) = DataTesto(Txt(st, "VARIE"));
        }
    });
    // When the start is known and the end is missing or unreadable, the end is derived from the
    // start.
    if (s.INIZIO_ES && !s.FINE_ES) s.FINE_ES = FineEsercizioDa(*s.INIZIO_ES);
}

void TModelloPN::SetIVA_PER_CASSA(int v) {
    auto& s = Corrente();
    s.Pn.SetIVA_PER_CASSA(static_cast<std::int16_t>(v));
    if (onLoad_) return;
    RipetiSuScadenze(s);
}

TRigaModelloPN& TModelloPN::AggiungiRiga(const std::string& cco, const std::string& darav) {
    auto& s = Corrente();
    TRigaModelloPN r;
    r.ID_D = prossimoD_++;
    r.R.SetDARAV(darav);
    s.PNCONT.push_back(r);
    // The line must already be in the list, because SetCCO finds it by index and sets its account
    // and description there.
    SetCCO(static_cast<int>(s.PNCONT.size()) - 1, cco);
    return s.PNCONT.back();
}

TRigaModelloPN& TModelloPN::InserisciRiga(int prima, const std::string& cco, const std::string& darav) {
    auto& s = Corrente();
    const int n = static_cast<int>(s.PNCONT.size());
    // A position that is negative or past the end means append. With three lines, 1 inserts before
    // the second, while -1 or 7 adds at the end. The reference returned points into the list, so a
    // later insertion or removal can leave it dangling.
    const int i = prima < 0 || prima > n ? n : prima;
    TRigaModelloPN r;
    r.ID_D = prossimoD_++;
    r.R.SetDARAV(darav);
    s.PNCONT.insert(s.PNCONT.begin() + i, r);
    SetCCO(i, cco);
    return s.PNCONT[static_cast<std::size_t>(i)];
}

void TModelloPN::EliminaRiga(int riga) {
    auto& righe = Corrente().PNCONT;
    righe.at(static_cast<std::size_t>(riga));  // out of range raises
    righe.erase(righe.begin() + riga);
}

void TModelloPN::SetCCO(int riga, const std::string& cco) {
    auto& r = Corrente().PNCONT.at(static_cast<std::size_t>(riga));
    r.R.SetCCO(cco);
    if (onLoad_) return;
    // When several rows share the code, the one with the lowest ID_PDC gives the description.
    r.PDC_IT_DES =
        LeggiTesto(amb_, "Select First 1 DES From PDC_IT Where CCO = :C Order By ID_PDC", {{"C", cco}});
}

// A line has one side: setting the debit clears the credit and rewrites CIFRA and DARAV, which are
// what gets saved. During loading just the DARE column changes.
void TModelloPN::SetDARE(int riga, zel::Currency v) {
    auto& r = Corrente().PNCONT.at(static_cast<std::size_t>(riga));
    r.DARE = v;
    if (onLoad_) return;
    r.AVERE = zel::Currency();
    r.R.SetCIFRA(v);
    r.R.SetDARAV("D");
}

// The mirror of SetDARE: the debit is cleared and the line's side becomes "A".
void TModelloPN::SetAVERE(int riga, zel::Currency v) {
    auto& r = Corrente().PNCONT.at(static_cast<std::size_t>(riga));
    r.AVERE = v;
    if (onLoad_) return;
    r.DARE = zel::Currency();
    r.R.SetCIFRA(v);
    r.R.SetDARAV("A");
}

void TModelloPN::LeggiIva(TIvaModelloPN& r) {
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              "Select IVA.ID_IVA, IVA.IV_A, IVA.ESTESA, IVA.ALIVA, IVA.IVAINDETR, IVA.SOSTITUZ1, "
                              "IVA.SOSTITUZ2, IVA.TIVA, IVA.DBI, APP.TIPOIVA From IVA Left Join APP On APP.ID = "
                              "IVA.TIVA Where IVA.ID_IVA = :ID");
        st.Set("ID", r.R.ID_IVA());
        // An unknown VAT code leaves the fields of r as they were.
        if (!st.Next()) return;
        r.IVA_ID_IVA = Int(st, "ID_IVA");
        r.IVA_IV_A = Txt(st, "IV_A");
        r.IVA_ESTESA = Txt(st, "ESTESA");
        r.IVA_ALIVA = Cur(st, "ALIVA");
        r.IVA_IVAINDETR = Cur(st, "IVAINDETR");
        r.IVA_SOSTITUZ1 = Int(st, "SOSTITUZ1");
        r.IVA_SOSTITUZ2 = Int(st, "SOSTITUZ2");
        r.IVA_TIVA = Cur(st, "TIVA");
        r.IVA_DBI = Txt(st, "DBI");
        r.APP_TIPOIVA = Txt(st, "TIPOIVA");
    });
}

TIvaModelloPN& TModelloPN::AggiungiIva(int idIva, zel::Currency imponibile, zel::Currency imposta,
                                       zel::Currency importo) {
    auto& s = Corrente();
    TIvaModelloPN r;
    r.ID_D = prossimoD_++;
    // The amounts go in before SetID_IVA, which works out the non-deductible VAT from IMPOSTA; in
    // the opposite order it would come out as 0.
    r.R.SetIMPONIBILE(imponibile);
    r.R.SetIMPOSTA(imposta);
    r.R.SetIMPORTO(importo);
    s.REIV.push_back(r);
    SetID_IVA(static_cast<int>(s.REIV.size()) - 1, idIva);
    return s.REIV.back();
}

void TModelloPN::SetID_IVA(int riga, int idIva) {
    auto& r = Corrente().REIV.at(static_cast<std::size_t>(riga));
    r.R.SetID_IVA(idIva);
    if (onLoad_) return;
    LeggiIva(r);
    // With IMPOSTA 22.00 and IVAINDETR 40 this gives 22 * 40 / 100 = 8.80.
    r.IMPOSTA_INDET = Arrotonda(r.R.IMPOSTA() * r.IVA_IVAINDETR / zel::Currency::FromInt(100), 2);
}

TScadenzaModelloPN& TModelloPN::AggiungiScadenza() { return InserisciScadenza(-1); }

TScadenzaModelloPN& TModelloPN::InserisciScadenza(int prima) {
    auto& s = Corrente();
    const int n = static_cast<int>(s.SCADFA.size());
    const int i = prima < 0 || prima > n ? n : prima;
    TScadenzaModelloPN d;
    d.ID_D = prossimoD_++;
    // CaricaPN reads instalments with ANNO = 0, so a new one needs this value to be found again
    // after a save.
    d.R.SetANNO(0);
    d.R.SetPAGATO(0);
    d.R.SetRIF("");
    // The header's data are copied at creation, as RipetiSuScadenze does for the instalments
    // already there.
    DatiScritturaInScadenza(d.R, DatiScrittura(s.Pn));
    s.SCADFA.insert(s.SCADFA.begin() + i, d);
    return s.SCADFA[static_cast<std::size_t>(i)];
}

bool TModelloPN::EliminaScadenza(int riga) {
    auto& s = Corrente();
    const rSCADFA& d = s.SCADFA.at(static_cast<std::size_t>(riga)).R;
    // A settled instalment keeps the collection that settled it.
    bool pagata = ScadenzaPagata(d);
    // An instalment with a key above 0 is already stored, so payments may exist outside its own
    // record; Anni lets the check reach the following year's database as well.
    if (!pagata && d.ID_SCADFA() > 0)
        Anni(s.ANNO, [&](TAnnoSeguente& a) { pagata = a.Pagata(d) || a.PagatoScadenza(d.ID_SCADFA()) == 1; });
    if (pagata) {
        Avvisa(amb_.Avviso, "Scadenza già pagata: impossibile cancellarla");
        return false;
    }
    s.SCADFA.erase(s.SCADFA.begin() + riga);
    return true;
}

// Adds an amount to the running totals of one cost account, creating the entry the first time the
// account appears.
void TModelloPN::AddCosto(const std::string& Cco, zel::Currency Cifra, zel::Currency Sconto) {
    auto& s = Corrente();
    auto it = std::find_if(s.COSTI.begin(), s.COSTI.end(), [&](const TCostoModelloPN& c) { return c.CCO == Cco; });
    if (it == s.COSTI.end()) {
        TCostoModelloPN c;
        c.ID_D = prossimoD_++;
        c.CCO = Cco;
        s.COSTI.push_back(c);
        it = s.COSTI.end() - 1;
    }
    // Negative amounts are gathered apart as positive figures: 100.00 then -30.00 leaves CIFRA_P
    // 100.00 and CIFRA_N 30.00.
    if (Cifra >= zel::Currency()) it->CIFRA_P += Cifra;
    else it->CIFRA_N -= Cifra;
    it->SCONTO += Sconto;
}

// Builds the whole entry from the invoice data in TOTALI, COSTI and CAST_IVA. The causal must be
// set first: its first three rows give the sides for subject, costs and VAT, and SetID_CAUS also
// empties REIV, to which the VAT rows are added here. With fewer than three rows it warns and
// changes nothing.
bool TModelloPN::GeneraScritturaDaFattura() {
    auto& s = Corrente();
    if (s.CAUSCOL.size() < 3) {
        Avvisa(amb_.Avviso, "La causale contabile deve avere almeno tre righe (soggetto, costi, iva) per generare la "
                            "scrittura dalla fattura");
        return false;
    }
    const std::string da1 = s.CAUSCOL[0].DA(), da2 = s.CAUSCOL[1].DA(), da3 = s.CAUSCOL[2].DA();
    const std::string cco3 = s.CAUSCOL[2].CCO();
    // A side other than D or A leaves the line without amount: the balance check reports it.
    auto importo = [&](int riga, const std::string& lato, zel::Currency v) {
        if (lato == "D") SetDARE(riga, v);
        else if (lato == "A") SetAVERE(riga, v);
    };
    auto opposto = [](const std::string& lato) { return lato == "D" ? std::string("A") : lato == "A" ? "D" : lato; };
    s.PNCONT.clear();
    auto ultima = [&] { return static_cast<int>(s.PNCONT.size()) - 1; };

    AggiungiRiga(s.CF_CCON).PDC_IT_DES = s.CF_SOGGETTO;
    importo(ultima(), da1, s.TOTALI.IMPORTO);
    for (const TCostoModelloPN& c : s.COSTI) {
        AggiungiRiga(c.CCO);
        // Net of its negative lines, on the cost side, or on the other side when
        // the negatives prevail: a line keeps one side.
        const zel::Currency netto = c.CIFRA_P - c.CIFRA_N;
        // With da2 = "D", 100.00 less 30.00 gives 70.00 in debit, while 20.00 less 50.00 gives
        // 30.00 in credit.
        if (netto >= zel::Currency()) importo(ultima(), da2, netto);
        else importo(ultima(), opposto(da2), -netto);
    }
    // An invoice without VAT gets no VAT line, although its VAT rows are still added below.
    if (!s.TOTALI.IMPOSTA.IsZero()) {
        AggiungiRiga(cco3);
        importo(ultima(), da3, s.TOTALI.IMPOSTA);
    }
    for (const TCastIvaModelloPN& c : s.CAST_IVA) AggiungiIva(c.ID_IVA, c.IMPONIBILE, c.IMPOSTA, c.IMPORTO);
    // The totals must be ready before GeneraScadenze, which splits them into instalments.
    CalcolaTotaliScadenze();
    GeneraScadenze();
    return true;
}

void TModelloPN::CalcolaTotaliScadenze() {
    auto& s = Corrente();
    zel::Currency imponibile, iva;
    for (const TIvaModelloPN& r : s.REIV) {
        imponibile += r.R.IMPONIBILE();
        // VAT of rows with TIVA 6 stays out of the amount to be paid, but their taxable amount
        // counts: 100.00 + 22.00 and a TIVA 6 row of 50.00 + 11.00 give 150.00 and 22.00.
        if (r.IVA_TIVA != zel::Currency::FromInt(6)) iva += r.R.IMPOSTA();
    }
    s.IMPONIBILE_SCADENZE = imponibile;
    s.IVA_SCADENZE = iva;
}

TSQLConnection* TModelloPN::Seguente(int anno) {
    // The following year's database is the current year's, and only for the previous year.
    if (anno != cdAnno1 || !connessione_) return nullptr;
    TSQLConnection& c = Conn(cdDati);
    // When both years lie on the same connection there is no second database to consult, and the
    // null result tells the callers to use one transaction.
    return &c == &Conn(anno) ? nullptr : &c;
}

// Runs leggi with a reader over the entry's year and, if Seguente finds one, the following year.
// The reader refers to transactions local to this call, so it must not be kept after leggi
// returns.
void TModelloPN::Anni(int anno, const std::function<void(TAnnoSeguente&)>& leggi) {
    Lettura(Conn(anno), [&](zel::db::Transaction& tr) {
        TSQLConnection* seguente = Seguente(anno);
        if (!seguente) {
            TAnnoSeguente a(tr, nullptr);
            leggi(a);
            return;
        }
        Lettura(*seguente, [&](zel::db::Transaction& ts) {
            TAnnoSeguente a(tr, &ts);
            leggi(a);
        });
    });
}

// Replaces all instalments with those the payment rule yields. It needs up-to-date totals from
// CalcolaTotaliScadenze, since it does not compute them itself.
void TModelloPN::GeneraScadenze() {
    auto& s = Corrente();
    // A settled instalment is never replaced by an unpaid one.
    bool pagata = false;
    Anni(s.ANNO, [&](TAnnoSeguente& a) { pagata = a.ScritturaPagata(s.Pn.ID_PN(), s.Record().SCADFA()); });
    if (pagata) {
        Avvisa(amb_.Avviso, "Sono presenti delle scadenze già pagate: le scadenze non sono state rigenerate");
        return;
    }
    // The registration date stands in for a missing document date. With neither date, or no rule
    // for the payment term, nuove stays empty and the entry ends up without instalments.
    const TDataNull base = s.Pn.DATDOC() ? s.Pn.DATDOC() : s.Pn.DATREG();
    std::vector<rSCADFA> nuove;
    if (base)
        Lettura(Conn(s.ANNO), [&](zel::db::Transaction& tr) {
            if (const std::optional<TRegolaPagamento> regola = LeggiRegolaPagamento(tr, s.Pn.ID_PAG()))
                nuove = ScadenzeScrittura(*regola, *base, s.IVA_SCADENZE, s.IMPONIBILE_SCADENZE, DatiScrittura(s.Pn));
        });
    s.SCADFA.clear();
    // AggiungiScadenza supplies the place in the list and the ID_D; its default record is then
    // replaced by the generated one.
    for (rSCADFA& r : nuove) AggiungiScadenza().R = std::move(r);
}

void TModelloPN::CaricaPN(zel::db::Transaction& tr, int id, int anno) {
    zel::db::Statement st(
        tr,
        "Select PN.ID_PN, PN.NREG, PN.ID_BAN, PN.ID_DOC, PN.ID_CAUS, PN.CAUSALE, PN.TSOGG, PN.NSOGG, PN.NPROT, PN.RIVA, "
        "PN.DATREG, PN.NDOCALFA, PN.DATDOC, PN.STAMPATO, PN.STAMIVA, PN.TOTOP, PN.ID_PAG, PN.DATA_IN, PN.DATA_FIN, "
        "PN.ID_PN_PADRE, PN.CP, PN.ID_CONTRATTI, PN.EXP, PN.IVA_PER_CASSA, Coalesce(PN.BLOCCO, 0) As BLOCCO, "
        "PN.ID_GRUPPO, PN.COMPETENZADF, CAUS.ID_CAUS As CAUS_ID_CAUS, CAUS.DESCON As CAUS_DESCON, CAUS.SOGG As "
        "CAUS_SOGG, CAUS.REIVA As CAUS_REIVA, CAUS.TNUMPRO As CAUS_TNUMPRO, CAUS.TNUMDOC As CAUS_TNUMDOC, CAUS.TPAG "
        "As CAUS_TPAG, CAUS.CP As CAUS_CP, CAUS.TRATEI As CAUS_TRATEI, CAUS.TINC_PAG As CAUS_TINC_PAG, CAUS.N As "
        "CAUS_N, CAUS.ACC As CAUS_ACC, CAUS.BLOCCO As CAUS_BLOCCO, CAUS.ID_TC As CAUS_ID_TC, CAUS.ID_NUM As "
        "CAUS_ID_NUM, CAUS.VELOCE As CAUS_VELOCE, PAGAMEN.PAGAME As PAGAMEN_PAGAME, REGISTRI_IVA.REGISTRO As "
        "REGISTRI_IVA_REGISTRO, REGISTRI_IVA.NPROT As REGISTRI_IVA_NPROT, REGISTRI_IVA.TIPO As REGISTRI_IVA_TIPO, "
        "REGISTRI_IVA.P_NPROT As REGISTRI_IVA_P_NPROT From PN Left Join CAUS On CAUS.ID_CAUS = PN.ID_CAUS Left Join "
        "PAGAMEN On PAGAMEN.ID_PAG = PN.ID_PAG Left Join REGISTRI_IVA On PN.RIVA = REGISTRI_IVA.ID_REG Where "
        "PN.ID_PN = :ID");
    st.Set("ID", id);
    // A key that is not found is skipped without a message, and no empty entry is appended.
    if (!st.Next()) return;
    auto& s = Append();
    s.Pn.LeggiDa(st);
    // The causal's data come from the joined row and go straight into the record's fields, so no
    // further query is needed and the lines are not rebuilt.
    s.Pn.FCAUS_descon = Txt(st, "CAUS_DESCON");
    s.Pn.FCAUS_sogg = static_cast<std::int16_t>(Int(st, "CAUS_SOGG"));
    s.Pn.FCAUS_reiva = static_cast<std::int16_t>(Int(st, "CAUS_REIVA"));
    s.Pn.FCAUS_tnumpro = static_cast<std::int16_t>(Int(st, "CAUS_TNUMPRO"));
    s.Pn.FCAUS_tnumdoc = static_cast<std::int16_t>(Int(st, "CAUS_TNUMDOC"));
    s.Pn.FCAUS_tpag = static_cast<std::int16_t>(Int(st, "CAUS_TPAG"));
    s.Pn.FCAUS_tratei = static_cast<std::int16_t>(Int(st, "CAUS_TRATEI"));
    s.Pn.FCAUS_tinc_pag = static_cast<std::int16_t>(Int(st, "CAUS_TINC_PAG"));
    s.Pn.FCAUS_acc = static_cast<std::int16_t>(Int(st, "CAUS_ACC"));
    s.Pn.FCAUS_blocco = static_cast<std::int16_t>(Int(st, "CAUS_BLOCCO"));
    s.Pn.FCAUS_id_tc = Int(st, "CAUS_ID_TC");
    s.Pn.FCAUS_id_num = Int(st, "CAUS_ID_NUM");
    s.Pn.FCAUS_veloce = static_cast<std::int16_t>(Int(st, "CAUS_VELOCE"));
    s.CAUS_ID_CAUS = Int(st, "CAUS_ID_CAUS");
    s.CAUS_CP = Int(st, "CAUS_CP");
    s.CAUS_N = Int(st, "CAUS_N");
    s.PAGAMEN_PAGAME = Txt(st, "PAGAMEN_PAGAME");
    s.REGISTRI_IVA_REGISTRO = Txt(st, "REGISTRI_IVA_REGISTRO");
    s.REGISTRI_IVA_NPROT = Int(st, "REGISTRI_IVA_NPROT");
    s.REGISTRI_IVA_TIPO = Int(st, "REGISTRI_IVA_TIPO");
    s.REGISTRI_IVA_P_NPROT = Int(st, "REGISTRI_IVA_P_NPROT");
    // The year is set before LeggiSoggetto, which chooses its connection by it.
    s.ANNO = anno;
    if (s.Pn.TSOGG() == 0 || s.Pn.TSOGG() == 1) {
        s.LAB_SOGGETTO = s.Pn.TSOGG() == 0 ? "Cliente" : "Fornitore";
        LeggiSoggetto(s);
    } else if (s.Pn.TSOGG() == 2) {
        s.LAB_SOGGETTO = "Sottoconto";
    }
    SetANNO(anno);

    zel::db::Statement r(tr,
                         "Select PNCONT.ID_PNCONT, PNCONT.ID_PN, PNCONT.DARAV, PNCONT.CIFRA, PNCONT.CCO, PNCONT.CP, "
                         "PNCONT.A, PNCONT.DAL, PNCONT.AL, PNCONT.ID_SCADFA, PNCONT.ID_PN_O, PNCONT.NOTE, (Select "
                         "First 1 DES From PDC_IT Where PDC_IT.CCO = PNCONT.CCO Order By ID_PDC) As PDC_IT_DES From "
                         "PNCONT Where ID_PN = :ID Order By ID_PNCONT");
    r.Set("ID", id);
    while (r.Next()) {
        TRigaModelloPN x;
        x.ID_D = prossimoD_++;
        x.R.LeggiDa(r);
        // The stored amount and side are spread over two columns: CIFRA 50.00 with DARAV "D" gives
        // DARE 50.00 and AVERE 0.
        x.DARE = x.R.DARAV() == "D" ? x.R.CIFRA() : zel::Currency();
        x.AVERE = x.R.DARAV() == "A" ? x.R.CIFRA() : zel::Currency();
        x.PDC_IT_DES = Txt(r, "PDC_IT_DES");
        s.PNCONT.push_back(std::move(x));
    }
    zel::db::Statement v(tr, "Select ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO, CP From REIV Where ID_PN = :ID Order By ID_REIV");
    v.Set("ID", id);
    while (v.Next()) {
        TIvaModelloPN x;
        x.ID_D = prossimoD_++;
        x.R.LeggiDa(v);
        s.REIV.push_back(std::move(x));
    }
    // The VAT code's data and the non-deductible share are not columns of the REIV query, so they
    // are filled in once its rows have been read.
    for (auto& x : s.REIV) {
        LeggiIva(x);
        x.IMPOSTA_INDET = Arrotonda(x.R.IMPOSTA() * x.IVA_IVAINDETR / zel::Currency::FromInt(100), 2);
    }
    zel::db::Statement d(tr, SelectRiga("SCADFA", "ANNO = 0 And ID_PN", rSCADFA::NomiCampi()) + " Order By SCAD, ID_SCADFA");
    d.Set("ID", id);
    while (d.Next()) {
        TScadenzaModelloPN x;
        x.ID_D = prossimoD_++;
        x.R.LeggiDa(d);
        s.SCADFA.push_back(std::move(x));
    }
}

// Adds the listed entries to those already in memory; call Clear first to replace them. The last
// one found becomes the current entry, with no scroll event.
void TModelloPN::Load(const std::vector<int>& ListaID_PN, int Anno) {
    onLoad_ = true;
    // The destructor lowers the flag even when a query raises; left up, it would keep later edits
    // from updating the data that depend on them.
    struct Fine {
        bool& f;
        ~Fine() { f = false; }
    } fine{onLoad_};
    Lettura(Conn(Anno), [&](zel::db::Transaction& tr) {
        for (int id : ListaID_PN) CaricaPN(tr, id, Anno);
    });
}

bool TModelloPN::ControlloScrittura() {
    const auto& s = Corrente();
    std::string testi;
    // The test covers equality alone, so an entry without lines, 0 against 0, passes.
    if (s.S_AVERE() != s.S_DARE()) testi += "la scrittura non pareggia!!!";
    if (testi.empty()) return true;
    Avvisa(amb_.Avviso, testi);
    return false;
}

namespace {

// The customer (CCC, ID_CLI) or supplier (FORN, ID_FOR) of an invoice: by VAT
// number, then by fiscal code; 0 when there is none.
int CercaSoggetto(zel::db::Transaction& tr, const std::string& tabella, const std::string& chiave,
                  const TTotaliModelloPN& t) {
    const std::string piva = PivaNormale(t.PIVA), cf = Maiuscolo(t.CFIS);
    if (!piva.empty()) {
        // Containing is a first filter that also returns longer numbers: "123" matches "91234".
        // The normalized comparison below then demands equality, and the order makes the lowest
        // key win among duplicates.
        zel::db::Statement st(tr, "Select " + chiave + ", PIVA From " + tabella + " Where PIVA Containing :P Order By " +
                                      chiave);
        st.Set("P", piva);
        while (st.Next())
            if (PivaNormale(Txt(st, "PIVA")) == piva) return Int(st, chiave);
    }
    // Also tried when a VAT number was given but matched nobody.
    if (!cf.empty()) {
        zel::db::Statement st(tr, "Select First 1 " + chiave + " From " + tabella + " Where Upper(CFIS) = :C Order By " +
                                      chiave);
        st.Set("C", cf);
        if (st.Next()) return Int(st, chiave);
    }
    return 0;
}

// A new customer or supplier with the invoice's name, address and codes; its key.
template <class R>
int NuovoSoggetto(zel::db::Transaction& tr, const TAmbienteRecord& amb, const TTotaliModelloPN& t) {
    R r;
    r.Carica(amb, 0);
    r.SetRAG(t.RAG);
    r.SetLOCALITA(t.LOCALITA);
    r.SetCAP(t.CAP);
    r.SetINDI(t.INDI);
    r.SetPROV(t.PROV);
    r.SetNAZIONE(t.NAZIONE);
    r.SetPIVA(t.PIVA);
    r.SetCFIS(t.CFIS);
    // Saved in the caller's transaction, so if the invoice fails the new subject is rolled back
    // with it.
    return r.SalvaIn(tr);
}

}  // namespace

// With neither VAT number nor fiscal code the search finds nobody and a new subject is created at
// each call, so callers that do not want this must check the codes first.
int CercaOCreaSoggetto(zel::db::Transaction& tr, const TAmbienteRecord& amb, bool cliente, const TTotaliModelloPN& t) {
    const std::string tabella = cliente ? "CCC" : "FORN", chiave = cliente ? "ID_CLI" : "ID_FOR";
    const int id = CercaSoggetto(tr, tabella, chiave, t);
    if (id != 0) return id;
    return cliente ? NuovoSoggetto<rCCC>(tr, amb, t) : NuovoSoggetto<rFORN>(tr, amb, t);
}

void TModelloPN::AssegnaSoggetto(zel::db::Transaction& tr, TScritturaModelloPN& s) {
    const bool cliente = s.Pn.TSOGG() == 0;
    const std::string tabella = cliente ? "CCC" : "FORN", chiave = cliente ? "ID_CLI" : "ID_FOR";
    const int id = CercaOCreaSoggetto(tr, amb_, cliente, s.TOTALI);
    s.Pn.SetNSOGG(id);
    zel::db::Statement st(tr, "Select RAG, CCON" + std::string(cliente ? "" : ", CCO") + " From " + tabella + " Where " +
                                  chiave + " = :ID");
    st.Set("ID", id);
    if (st.Next()) {
        s.CF_SOGGETTO = Txt(st, "RAG");
        s.CF_CCON = Txt(st, "CCON");
        if (!cliente) s.CONTROPARTITA_CCO = Txt(st, "CCO");
    }
    for (std::size_t k = 0; k < s.PNCONT.size(); ++k)
        if (k == 0 || s.PNCONT[k].Soggetto) s.PNCONT[k].R.SetCCO(s.CF_CCON);
}

// Saves the entries in one transaction per year. A year that fails is reported and left as it was
// in memory while the others go on, so false can mean that part of the entries has been written.
// The callback principale joins the transaction of the main database when an entry goes there.
bool TModelloPN::SalvaScrittureDB(const std::function<void(zel::db::Transaction&)>& principale) {
    std::map<int, std::vector<std::size_t>> perAnno;
    for (std::size_t i = 0; i < pn_.size(); ++i) perAnno[pn_[i].ANNO].push_back(i);
    bool ok = true, fatto = false;
    for (const auto& [anno, indici] : perAnno) {
        std::vector<TScritturaModelloPN> copie;
        try {
            TTransazioneDati t(Conn(anno));
            std::optional<zel::db::Transaction> ts;
            // The second transaction exists when the following year has its own database, and must
            // stay open for as long as the reader built on it.
            if (TSQLConnection* c = Seguente(anno)) ts.emplace(c->Connessione());
            TAnnoSeguente anni(t.Tr(), ts ? &*ts : nullptr);
            TOpzioniScrittura opz;
            opz.Anni = &anni;
            for (std::size_t i : indici) {
                TScritturaModelloPN s = pn_[i];
                // Customers and suppliers still without a key are resolved now, inside the
                // transaction that writes the entry.
                if (s.Pn.NSOGG() == 0 && (s.Pn.TSOGG() == 0 || s.Pn.TSOGG() == 1)) AssegnaSoggetto(t.Tr(), s);
                rPN r = s.Record();
                ScriviScrittura(t.Tr(), r, opz);
                s.Pn = r;
                // The lists go back beside the record, their place in memory; leaving them in Pn
                // as well would keep two copies of each line.
                s.Pn.SetPNCONT({});
                s.Pn.SetREIV({});
                s.Pn.SetSCADFA({});
                // ScriviScrittura worked on r, so the rows are copied back by position, leaving
                // the columns kept beside them untouched.
                for (std::size_t k = 0; k < s.PNCONT.size(); ++k) s.PNCONT[k].R = r.PNCONT()[k];
                for (std::size_t k = 0; k < s.REIV.size(); ++k) s.REIV[k].R = r.REIV()[k];
                for (std::size_t k = 0; k < s.SCADFA.size(); ++k) s.SCADFA[k].R = r.SCADFA()[k];
                copie.push_back(std::move(s));
            }
            // Runs once, after this year's entries are written and before the commit, so the
            // entries and the callback's work stand or fall together.
            if (principale && !fatto && &Conn(anno) == &amb_.Connessione()) {
                principale(t.Tr());
                fatto = true;
            }
            if (ts) ConfermaDueAnni(t.Tr(), &*ts);
            else t.Commit();
        } catch (const std::exception& e) {
            Avvisa(amb_.Avviso, e.what());
            ok = false;
            // If principale ran in this year, its work was not committed either, so it no longer
            // counts as done; ok = false keeps the final step from running it.
            fatto = false;
            continue;
        }
        // Reached after the commit, so entries in memory take on the saved data just when the
        // database holds them.
        for (std::size_t k = 0; k < indici.size(); ++k) pn_[indici[k]] = std::move(copie[k]);
    }
    if (!pn_.empty()) corrente_ = 0;
    // No entry went to the main database: its own work follows once they all are written.
    if (ok && principale && !fatto) {
        // Reached when all years were committed and none of them used the main connection, or when
        // there was no entry at all.
        try {
            UnitaDiLavoro(amb_.Connessione(), principale);
        } catch (const std::exception& e) {
            Avvisa(amb_.Avviso, e.what());
            ok = false;
        }
    }
    return ok;
}

}  // namespace zelvora
