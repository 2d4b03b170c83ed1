#include "app/documents/U_Documento.h"

#include "app/core/U_CacheImpostazioni.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "app/documents/U_Numerazione.h"
#include "app/documents/internal/Documento.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"

namespace zelvora {

using namespace documento;

namespace {

const zel::Currency kLimiteContanti = zel::Currency::FromInt(5000);

// A document as its references read: name, number with its series and date
// (NOMEDOC, NUMDOC, ALFADOC, DATDOC from column i).
std::string RiferimentoDocumento(const zel::db::Statement& n, int i) {
    std::string t = n.IsNull(i) ? "" : zel::Trim(n.GetString(i));
    t += " N° " + std::to_string(n.IsNull(i + 1) ? 0 : n.GetInt64(i + 1)) +
         (n.IsNull(i + 2) ? "" : zel::Trim(n.GetString(i + 2)));
    if (!n.IsNull(i + 3)) t += " del " + zel::FormatDateTime("dd/mm/yyyy", n.GetDateTime(i + 3));
    return zel::Trim(t);
}

// Whether an invoice follows a transport reason (CT.SF); none for a reason not found.
std::optional<int> SFCausale(zel::db::Transaction& tr, int ID_CT) {
    zel::db::Statement s(tr, "Select SF From CT Where ID_CT = :C");
    s.Set("C", ID_CT);
    if (!s.Next()) return std::nullopt;
    return s.IsNull(0) ? 0 : static_cast<int>(s.GetInt64(0));
}

}  // namespace

bool StatoSdiBloccante(int s) {
    switch (s) {
        case 1: case 2: case 4: case 5: case 7: case 8: case 9: case 11: case 12: return true;
        default: return false;
    }
}

std::string MotiviBlocco(int STAMPATO, int STAMIVA, int STATOSDI, int ID_TIPODOC, int ID_NOMEDOC, int FLAG,
                         bool beta, bool autofatturaAcquisto) {
    std::vector<std::string> m;
    if (STAMPATO == 1) m.emplace_back("Impossibile modificare il documento perché è già stato stmpato il libro giornale");
    if (STAMIVA == 1) m.emplace_back("Impossibile modificare il documento perché è già stato stampato il registro iva");
    if (autofatturaAcquisto)
        m.emplace_back("Non è possibile modificare un'autofattura generata da un acquisto. Se fosse necessario apportare "
                       "modifiche a questo documento bisogna eliminarlo e cancellare le tre scritture di prima nota "
                       "associate, poi ripetere la registrazione.");
    if (StatoSdiBloccante(STATOSDI))
        m.emplace_back("Il documento è già stato inviato a SDI, non modificarlo altrimenti risulterà diverso da quello inviato!");
    if (ID_TIPODOC == 0 && ID_NOMEDOC > 0 && FLAG >= 1 && !beta)
        m.emplace_back("Non è possibile modificare il DDT perché già fatturato, per modificarlo è necessario eliminare la "
                       "fattura differita che lo contiene");
    std::string r;
    for (const std::string& s : m) r += (r.empty() ? "" : "\n") + s;
    return r;
}

bool AutofatturaDaAcquisto(const std::optional<std::string>& COD_TD, int ID_TIPODOC) {
    return ID_TIPODOC == 16 && COD_TD.value_or("0") == "0";
}

std::string MotivoNonInvio(const std::optional<zel::TDateTime>& DATDOC, const std::optional<zel::TDateTime>& inizio,
                           const std::optional<zel::TDateTime>& fine, bool autofatturaAcquisto) {
    if (DATDOC && inizio && fine &&
        (zel::DateOf(*DATDOC) > zel::DateOf(*fine) || zel::DateOf(*DATDOC) < zel::DateOf(*inizio)))
        return " la data del documento: " + zel::DateToStr(*DATDOC) + CRLF +
               "Non è compresa nell'intervallo di esercizio." + CRLF + "Inizio: " + zel::DateToStr(*inizio) +
               " Fine: " + zel::DateToStr(*fine) + " il documento non può essere spedito.";
    if (autofatturaAcquisto)
        return "Non è possibile inviare un'autofattura generata da un acquisto, l'autofattura si deve spedire da "
               "VENDITE -> INVIO/RICEZIONE DOCUMENTI";
    return {};
}

void NumeroOrdine(const std::string& testo, int& NUMORD, std::string& ALFAORD) {
    const std::string t = zel::Trim(testo);
    if (t.empty()) {
        ALFAORD.clear();
        return;
    }
    const bool intero = t.size() <= 9 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (intero)
        NUMORD = std::stoi(t);
    else
        ALFAORD = testo;
}

zel::Currency SpesaPagamento(int ID_TIPODOC, zel::Currency IMP_SPESE, int RATE) {
    if (!TipoFattura(ID_TIPODOC)) return {};
    return IMP_SPESE * RATE;
}

std::optional<std::string> ScontoQuantita(zel::Currency q, zel::Currency QUA_1, zel::Currency QUA_2,
                                          zel::Currency SCONTO1, zel::Currency SCONTO2) {
    if (SCONTO1.IsZero() && SCONTO2.IsZero()) return std::nullopt;
    const std::string s1 = SCONTO1.IsZero() ? "" : Cifra(SCONTO1);
    if (SCONTO2.IsZero()) return q >= QUA_1 ? s1 : std::string();
    if (q < QUA_1) return std::string();
    if (q < QUA_2) return s1;
    return Cifra(SCONTO2);
}

std::string ScontoConCliente(const std::string& SCONTO_CLI, zel::Currency SCONTO_CLI_MAFAT, zel::Currency TOTMERCE,
                             const std::string& r) {
    const std::string cliente = zel::Trim(SCONTO_CLI);
    if (!cliente.empty() && SCONTO_CLI_MAFAT > TOTMERCE) return cliente + "+" + r;
    return r;
}

bool ScontoLeggibile(const std::string& sconto) { return LeggiScontoComposto(sconto).has_value(); }

std::optional<std::string> OraTrasporto(const std::string& testo) {
    const std::string t = zel::Trim(testo);
    if (t.empty()) return std::string();
    const std::size_t sep = t.find_first_of(".:,");
    const std::string hh = t.substr(0, sep), mm = sep == std::string::npos ? "0" : t.substr(sep + 1);
    auto cifre = [](const std::string& v) {
        return !v.empty() && v.size() <= 2 && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!cifre(hh) || !cifre(mm)) return std::nullopt;
    const int h = std::stoi(hh), m = std::stoi(mm);
    if (h > 23 || m > 59) return std::nullopt;
    auto due = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    return due(h) + "." + due(m);
}

std::string AllarmeGiacenza(zel::Currency q, zel::Currency giacenza, zel::Currency ordCli, zel::Currency scorta,
                            zel::Currency giacenzaMagazzino) {
    if (q <= zel::Currency()) return {};
    if (q > giacenza - ordCli - scorta) return "Nel magazzino non c'è abbastanza merce";
    if (q > giacenzaMagazzino) return "Nel magazzino specifico non c'è sufficiente disponibilità";
    return {};
}

std::string AvvisoContanti(const std::string& COD_MP, zel::Currency totale) {
    if (zel::Trim(COD_MP) != "MP01" || totale < kLimiteContanti) return {};
    return "La forma di pagamento scelta ha come codice FE: MP01 contanti, Il pagamento per contanti è consentito fino "
           "ad un limite massimo inferiore a:" +
           Cifra(kLimiteContanti) + " eur.";
}

std::vector<std::string> ControlloSequenza(int n, std::vector<int> altri) {
    std::vector<std::string> r;
    if (altri.empty()) return r;
    std::sort(altri.rbegin(), altri.rend());
    if (altri.size() > 20) altri.resize(20);
    const int c = altri.front();
    if (std::abs(n - c) > 99) {
        r.emplace_back("Mancano più di 100 numeri ! cotrollare i n° dei documenti");
        return r;
    }
    std::vector<int> mancanti;
    for (int k = c + 1; k < n; ++k) mancanti.push_back(k);
    for (std::size_t i = 0; i + 1 < altri.size(); ++i)
        for (int k = altri[i + 1] + 1; k < altri[i]; ++k) mancanti.push_back(k);
    if (mancanti.size() > 10)
        r.emplace_back("Mancano più di 10 numeri nella serie numerica !");
    else if (!mancanti.empty()) {
        std::string t = "Mancano i seguenti N°:\n";
        for (int k : mancanti) t += std::to_string(k) + "\n";
        r.push_back(t);
    }
    return r;
}

TEsitoSerie ControllaSerie(std::vector<int> numeri) {
    TEsitoSerie e;
    if (numeri.empty()) return e;
    std::sort(numeri.begin(), numeri.end());
    std::map<int, int> conta;
    for (int n : numeri) ++conta[n];
    e.Prossimo = numeri.back() + 1;
    for (int k = 1; k < numeri.back(); ++k)
        if (!conta.count(k)) e.Mancanti.push_back(k);
    for (const auto& [n, c] : conta)
        if (c > 1) e.Doppi.push_back(std::to_string(n) + " (" + std::to_string(c) + ")");
    return e;
}

// ---- TDocumento

TDocumento::TDocumento(const TAmbienteDocumento& amb) : amb_(amb), totali_(amb_.Rec) {}

void TDocumento::Attenzione(const std::string& t) const { Avvisa(amb_.Attenzione, t); }

void EsportaEdiDopoPosting(const TAmbienteDocumento& amb, int ID_DOC) {
    if (!amb.EsportaEdi) return;
    try {
        amb.EsportaEdi(ID_DOC);
    } catch (const std::exception& e) {
        Avvisa(amb.Attenzione, std::string("File EDI non creato: ") + e.what());
    }
}

void TDocumento::Nuovo(int ID_NOMEDOC, zel::TDateTime data) {
    // An edit session starts: the settings it reads are those in force now.
    sessione_ = std::make_shared<TSessioneImpostazioni>(amb_.Rec.Connessione().Connessione());
    doc_ = rDOCMAST();
    ddt_.clear();
    doc_.Init(0);
    doc_.FDATDOC = zel::DateOf(data);
    // Goods leave today, at this hour, unless the user says otherwise.
    doc_.FDATACONS = zel::DateOf(data);
    doc_.FORACONS = zel::FormatDateTime("hh.nn", data);
    doc_.FID_NOMEDOC = 0;
    doc_.SetID_NOMEDOC(amb_.Rec, ID_NOMEDOC);
    // A new deferred invoice has no note's rows: all it has are in hand, and its totals
    // and its save take them from there.
    doc_.RigheFattura = doc_.FID_TIPODOC == 10;
    AddebitiDelNome({});
    numeroProposto_ = doc_.FNUMDOC;
    stato_ = TStatoDoc::stInsert;
    salvaClick_ = false;
    lottiDaRilasciare_.clear();
    pesoDigitato_ = false;
    pesoRighe_.reset();
    ImpostaRivalsa(doc_.FID_RIV);
    ImpostaCassa(doc_.FID_CASSA);
    // The default invoice expenses, by their keys 1, 2 and 3 (a missing one: nothing).
    Lettura(amb_.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        zel::Currency* sp[] = {&doc_.FSP1, &doc_.FSP2, &doc_.FSP3};
        zel::Currency* per[] = {&doc_.FSP1_PER, &doc_.FSP2_PER, &doc_.FSP3_PER};
        int* iva[] = {&doc_.FSP1_IVA, &doc_.FSP2_IVA, &doc_.FSP3_IVA};
        for (int k = 0; k < 3; ++k) {
            zel::db::Statement s(tr, "Select Coalesce(IMP_SPESE, 0), Coalesce(PER, 0), Coalesce(ID_IVA, 0) From "
                                     "SPESE_FATTURA Where ID_SPESE_FATTURA = :K");
            s.Set("K", k + 1);
            if (!s.Next()) continue;
            *per[k] = s.GetCurrency(1);
            // A percentage expense starts from the goods total, still empty.
            *sp[k] = per[k]->IsZero() ? s.GetCurrency(0) : zel::Currency();
            *iva[k] = static_cast<int>(s.GetInt64(2));
        }
    });
}

bool TDocumento::Apri(int ID_DOC) {
    rDOCMAST d;
    std::map<int, std::string> ddt;
    bool trovato = false;
    Lettura(amb_.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement h(tr, "Select * From DOCMAST Where ID_DOC = :D");
        h.Set("D", ID_DOC);
        if (!h.Next()) return;
        trovato = true;
        d.LeggiDa(h);
        zel::db::Statement t(tr, "Select PN, DA, SEGNO, CS From TIPODOC Where ID_TIPODOC = :T");
        t.Set("T", d.FID_TIPODOC);
        if (t.Next()) {
            d.FTIPODOC_pn = static_cast<std::int16_t>(t.IsNull(0) ? 0 : t.GetInt64(0));
            d.FTIPODOC_da = static_cast<std::int16_t>(t.IsNull(1) ? 0 : t.GetInt64(1));
            d.FTIPODOC_segno = t.IsNull(2) ? 0 : static_cast<int>(t.GetInt64(2));
            d.FTIPODOC_cs = t.IsNull(3) ? "" : zel::Trim(t.GetString(3));
        }
        zel::db::Statement m(tr, "Select Coalesce(ID_M, 0), Coalesce(ID_M2, 0) From NOMEDOC Where ID_NOMEDOC = :N");
        m.Set("N", d.FID_NOMEDOC);
        if (m.Next()) {
            d.Fnomedoc_id_m = static_cast<int>(m.GetInt64(0));
            d.Fnomedoc_id_m2 = static_cast<int>(m.GetInt64(1));
        }
        // A deferred invoice's rows are those it invoices, whatever note they belong to.
        d.RigheFattura = d.FID_TIPODOC == 10;
        zel::db::Statement r(tr, d.RigheFattura ? "Select * From DOCDET Where ID_FATT = :D Order By ID_DOCDET"
                                                : "Select * From DOCDET Where ID_DOC = :D Order By ORD, ID_DOCDET");
        r.Set("D", ID_DOC);
        while (r.Next()) {
            rDOCDET riga;
            riga.LeggiDa(r);
            d.FDOCDET.push_back(riga);
        }
        if (d.RigheFattura) {
            zel::db::Statement n(tr, "Select D.ID_DOC, N.NOMEDOC, D.NUMDOC, D.ALFADOC, D.DATDOC From DOCMAST D "
                                     "Left Join NOMEDOC N On N.ID_NOMEDOC = D.ID_NOMEDOC Where D.ID_DOC In "
                                     "(Select R.ID_DOC From DOCDET R Where R.ID_FATT = :D)");
            n.Set("D", ID_DOC);
            while (n.Next()) {
                ddt[static_cast<int>(n.GetInt64(0))] = RiferimentoDocumento(n, 1);
            }
        }
        zel::db::Statement c(tr, "Select * From CAST_IVA Where ID_DOC = :D Order By ID_IVA");
        c.Set("D", ID_DOC);
        while (c.Next()) {
            rCAST_IVA v;
            v.LeggiDa(c);
            d.FCAST_IVA.push_back(v);
        }
        zel::db::Statement p(tr, "Select ID_PN From PN Where ID_DOC = :D");
        p.Set("D", ID_DOC);
        if (p.Next() && !p.IsNull(0)) d.FID_PN_DOC = static_cast<int>(p.GetInt64(0));
        // "+ 0": sort the few rows the index finds, never walk the key's index from its start.
        zel::db::Statement st(tr, "Select First 1 * From SCHEDA_TRASPORTO Where ID_DOC = :D Order By ID_SC_TRASP + 0");
        st.Set("D", ID_DOC);
        if (st.Next()) d.FSCHEDA_TRASPORTO.emplace().LeggiDa(st);
        zel::db::Statement sc(tr, "Select SCONTO, SCONTO_CALC, SOGLIA From DOCMAST_SCONTI Where ID_DOC = :D "
                                  "Order By ID_DOCMAST_SCONTI");
        sc.Set("D", ID_DOC);
        while (sc.Next())
            d.FSCONTI.push_back({sc.IsNull(0) ? "" : zel::Trim(sc.GetString(0)), sc.IsNull(1) ? zel::Currency() : sc.GetCurrency(1),
                                 sc.IsNull(2) ? zel::Currency() : sc.GetCurrency(2)});
        d.FSCONTI_CARICATI = true;
    });
    if (!trovato) return false;
    doc_ = std::move(d);
    ddt_ = std::move(ddt);
    stato_ = TStatoDoc::stBrowse;
    sessione_.reset();
    lottiDaRilasciare_.clear();
    // The stored weight may be the user's: it stands until the rows change it.
    pesoDigitato_ = true;
    pesoRighe_.reset();
    return true;
}

bool TDocumento::ModificaDocumento() {
    if (stato_ != TStatoDoc::stBrowse) return true;
    if (doc_.FID_DOC < 1) return false;
    int stampato = 0, stamiva = 0, statosdi = 0;
    const bool autofattura = AutofatturaAcquisto();
    Lettura(amb_.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement p(tr, "Select STAMPATO, STAMIVA, STATOSDI From PN Where ID_DOC = :D");
        p.Set("D", doc_.FID_DOC);
        if (p.Next()) {
            stampato = p.IsNull(0) ? 0 : static_cast<int>(p.GetInt64(0));
            stamiva = p.IsNull(1) ? 0 : static_cast<int>(p.GetInt64(1));
            statosdi = p.IsNull(2) ? 0 : static_cast<int>(p.GetInt64(2));
        }
    });
    const std::string motivi =
        MotiviBlocco(stampato, stamiva, statosdi, doc_.FID_TIPODOC, doc_.FID_NOMEDOC, doc_.FFLAG, amb_.Beta, autofattura);
    if (!motivi.empty()) {
        Attenzione(motivi);
        return false;
    }
    stato_ = TStatoDoc::stEdit;
    sessione_ = std::make_shared<TSessioneImpostazioni>(amb_.Rec.Connessione().Connessione());
    return true;
}

bool TDocumento::AutofatturaAcquisto() const {
    std::optional<std::string> td;
    int tipo = 0;
    Lettura(amb_.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr, "Select COD_TD, ID_TIPODOC From NOMEDOC Where ID_NOMEDOC = :N");
        s.Set("N", doc_.FID_NOMEDOC);
        if (s.Next()) {
            if (!s.IsNull(0)) td = s.GetString(0);
            tipo = s.IsNull(1) ? 0 : static_cast<int>(s.GetInt64(1));
        }
    });
    return AutofatturaDaAcquisto(td, tipo);
}

bool DocumentoBloccato(int ID_TIPODOC, int FLAG, std::optional<int> SF) {
    if (ID_TIPODOC != 0 && ID_TIPODOC != 13) return false;
    return FLAG > 0 || SF.value_or(0) != 1;
}

bool TDocumento::Bloccato() const {
    if (doc_.FID_DOC < 1 || (doc_.FID_TIPODOC != 0 && doc_.FID_TIPODOC != 13)) return false;
    if (doc_.FFLAG > 0) return true;
    std::optional<int> sf;
    Lettura(amb_.Rec.Connessione(), [&](zel::db::Transaction& tr) { sf = SFCausale(tr, doc_.FID_CT); });
    return DocumentoBloccato(doc_.FID_TIPODOC, doc_.FFLAG, sf);
}

std::string TDocumento::RiferimentoFattura() const {
    if (doc_.FID_DOC < 1 || (doc_.FID_TIPODOC != 0 && doc_.FID_TIPODOC != 13)) return "";
    std::string fattura;
    std::optional<int> sf;
    Lettura(amb_.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        if (doc_.FFLAG < 1) {
            sf = SFCausale(tr, doc_.FID_CT);
            return;
        }
        zel::db::Statement n(tr, "Select N.NOMEDOC, D.NUMDOC, D.ALFADOC, D.DATDOC From DOCMAST D "
                                 "Left Join NOMEDOC N On N.ID_NOMEDOC = D.ID_NOMEDOC Where D.ID_DOC = :F");
        n.Set("F", doc_.FFLAG);
        if (n.Next()) fattura = RiferimentoDocumento(n, 0);
    });
    if (doc_.FFLAG > 0) return fattura;
    return DocumentoBloccato(doc_.FID_TIPODOC, 0, sf) ? "Non segue fattura" : "";
}

std::string TDocumento::MotivoNonInvio() const {
    const TEsercizio es = EsercizioAzienda(amb_.Rec);
    return zelvora::MotivoNonInvio(doc_.FDATDOC, es.Inizio, es.Fine, AutofatturaAcquisto());
}

}  // namespace zelvora
