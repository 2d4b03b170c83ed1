#include "app/documents/U_Documento.h"

#include "app/stock/U_DistintaBase.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include "app/core/U_RigheApp.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "app/core/U_ZelFunctionIva.h"
#include "app/documents/U_Numerazione.h"
#include "app/documents/U_RecordLaterali.h"
#include "app/records/U_ObjAAA_DEFAULT.h"
#include "app/records/U_ObjAD.h"
#include "app/records/U_ObjVettori.h"
#include "app/records/U_ObjArticolo.h"
#include "app/records/U_ObjIva.h"
#include "app/records/U_ObjCliente.h"
#include "app/records/U_ObjUm.h"
#include "app/journal/U_FaiPrimaNota.h"
#include "app/journal/U_ScadenzeAnni.h"
#include "platform/core/DateTime.h"
#include "platform/core/Errors.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"

namespace zelvora {

namespace {

const char* const kPrefisso = "Impossibile salvare il documento di vendita perchè \n";
const zel::Currency kLimiteContanti = zel::Currency::FromInt(5000);

bool TipoFattura(int t) { return t == 2 || t == 3 || t == 4 || t == 5 || t == 7 || t == 10; }

int AnnoDi(const TDataNull& d) { return d ? zel::YearOf(*d) : 0; }

std::string Cifra(zel::Currency c) {
    std::string s = c.ToString();
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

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

void TDocumento::ImpostaSpesa(int k, zel::Currency importo) {
    zel::Currency* sp[] = {&doc_.FSP1, &doc_.FSP2, &doc_.FSP3};
    if (k < 1 || k > 3) return;
    *sp[k - 1] = importo;
    RicalcolaTotali();
}

void TDocumento::ImpostaPercentualeSpesa(int k, zel::Currency perc) {
    zel::Currency* sp[] = {&doc_.FSP1, &doc_.FSP2, &doc_.FSP3};
    zel::Currency* per[] = {&doc_.FSP1_PER, &doc_.FSP2_PER, &doc_.FSP3_PER};
    if (k < 1 || k > 3) return;
    *per[k - 1] = perc;
    if (!perc.IsZero())
        *sp[k - 1] = Arrotonda(perc * doc_.FTOTMERCE / 100, DecimaliAzienda(5, 2));
    RicalcolaTotali();
}

void TDocumento::ImpostaIvaSpesa(int k, int ID_IVA) {
    int* iva[] = {&doc_.FSP1_IVA, &doc_.FSP2_IVA, &doc_.FSP3_IVA};
    if (k < 1 || k > 3 || !IvaEsistente(ID_IVA)) return;
    *iva[k - 1] = ID_IVA;
    RicalcolaTotali();
}

void TDocumento::ImpostaSconto(const std::string& SCONTO) {
    doc_.FSCONTO = Taglia(zel::Trim(SCONTO), 5);
    RicalcolaTotali();
}

void TDocumento::ImpostaScontoCliente(const std::string& sconto, zel::Currency soglia, bool perRiga) {
    doc_.FSCONTO_CLI = Taglia(zel::Trim(sconto), 20);
    doc_.FSCONTO_CLI_C = Arrotonda4(MyDB::ParSconto(doc_.FSCONTO_CLI));
    doc_.FSCONTO_CLI_MAFAT = soglia;
    doc_.FSCONTO_CLI_TIPO = perRiga ? 1 : 0;
    RicalcolaTotali();
}

bool TDocumento::ScontoClienteFisso() { return ImpostazioneApp(66, 0) == 1; }

void TDocumento::ImpostaScontoCifra(zel::Currency SCONTOC) {
    doc_.FSCONTOC = SCONTOC;
    RicalcolaTotali();
}

void TDocumento::ImpostaPeso(zel::Currency peso) {
    doc_.FPESO = peso;
    pesoDigitato_ = true;
    DatiSuScheda(SchedaPeso);
}

rSCHEDA_TRASPORTO& TDocumento::ApriSchedaTrasporto() {
    if (!doc_.FSCHEDA_TRASPORTO) {
        doc_.FSCHEDA_TRASPORTO.emplace();
        DatiSuScheda(SchedaData | SchedaPeso | SchedaAspetto | SchedaDestinazione);
        VettoreSuScheda();
    }
    return *doc_.FSCHEDA_TRASPORTO;
}

void TDocumento::ImpostaVettore(int ID_SPE) {
    if (ID_SPE == doc_.FID_SPE) return;
    doc_.FID_SPE = ID_SPE;
    VettoreSuScheda();
}

void TDocumento::VettoreSuScheda() {
    if (!doc_.FSCHEDA_TRASPORTO || doc_.FID_SPE < 1) return;
    const TDbVettori v(amb_.Rec, doc_.FID_SPE);
    rSCHEDA_TRASPORTO& s = *doc_.FSCHEDA_TRASPORTO;
    s.SetVET_RAG(zel::Trim(v.RAG()));
    std::string indirizzo;
    for (const std::string& p : {v.INDI(), v.CAP(), v.LOCALITA(), v.PROV(), v.NAZIONE()})
        if (!zel::Trim(p).empty()) indirizzo += (indirizzo.empty() ? "" : " ") + zel::Trim(p);
    s.SetVET_INDI(indirizzo);
    s.SetVET_TEL(zel::Trim(v.TEL_PRE()));
    s.SetVET_EMAIL(zel::Trim(v.EMAIL_PRE()));
    s.SetVET_PIVA(zel::Trim(v.PIVA()));
    s.SetVET_ALBO(zel::Trim(v.ALBO()));
}

void TDocumento::ImpostaAspetto(const std::string& ASPETTOEST) {
    doc_.FASPETTOEST = Taglia(ASPETTOEST, 40);
    DatiSuScheda(SchedaAspetto);
}

void TDocumento::DatiSuScheda(unsigned cosa) {
    if (!doc_.FSCHEDA_TRASPORTO) return;
    rSCHEDA_TRASPORTO& s = *doc_.FSCHEDA_TRASPORTO;
    if (cosa & SchedaData) s.SetDATA(doc_.FDATDOC);
    if (cosa & SchedaPeso) s.SetQ_PE(doc_.FPESO);
    if (cosa & SchedaAspetto) s.SetTIPOLOGIA(doc_.FASPETTOEST);
    if ((cosa & SchedaDestinazione) && doc_.FID_DES > 0)
        s.SetLUOGO_SCARICO(zel::Trim(TDbDestinazione(amb_.Rec, doc_.FID_DES).FLOCALITA));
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
        zel::db::Statement st(tr, "Select First 1 * From SCHEDA_TRASPORTO Where ID_DOC = :D Order By ID_SC_TRASP");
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

std::string LayoutNomeDoc(const TAmbienteRecord& rec, int ID_NOMEDOC) {
    std::string layout;
    Lettura(rec.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr, "Select IMPOSTAZIONI From GRIGLIE Where ID_NOMEDOC = :N Order By ID_GRIGLIE");
        s.Set("N", ID_NOMEDOC);
        if (s.Next() && !s.IsNull(0)) {
            const zel::db::Bytes b = s.GetBytes(0);
            layout.assign(b.begin(), b.end());
        }
    });
    return layout;
}

void ScriviLayoutNomeDoc(const TAmbienteRecord& rec, int ID_NOMEDOC, int ID_TIPODOC, const std::string& layout) {
    TTransazioneDati t(rec.Connessione());
    const zel::db::Bytes b(layout.begin(), layout.end());
    if (t.Tr().Execute("Update GRIGLIE Set IMPOSTAZIONI = :I, ID_TIPODOC = :T Where ID_NOMEDOC = :N",
                       {{"I", b}, {"T", ID_TIPODOC}, {"N", ID_NOMEDOC}}) == 0)
        t.Tr().Execute("Insert Into GRIGLIE (IMPOSTAZIONI, ID_TIPODOC, ID_NOMEDOC) Values (:I, :T, :N)",
                       {{"I", b}, {"T", ID_TIPODOC}, {"N", ID_NOMEDOC}});
    t.Commit();
}

std::string AspettoConFrase(const std::string& aspetto, const std::string& frase) {
    const std::string f = zel::Trim(frase);
    if (f.empty() || zel::UpperCase(aspetto).find(zel::UpperCase(f)) != std::string::npos) return aspetto;
    return zel::Trim(aspetto + " " + f);
}

TContattiCliente ContattiCliente(const TAmbienteRecord& rec, int ID_CLI) {
    TContattiCliente c;
    if (ID_CLI <= 0) return c;
    Lettura(rec.Connessione(), [&](zel::db::Transaction& tr) {
        const auto leggi = [&](const char* sql, std::vector<std::string>& valori, std::string& preferito) {
            zel::db::Statement s(tr, sql);
            s.Set("ID", ID_CLI);
            while (s.Next()) {
                const std::string v = s.IsNull(0) ? std::string() : zel::Trim(s.GetString(0));
                if (v.empty()) continue;
                if (valori.empty() || (!s.IsNull(1) && s.GetInt64(1) == 1)) preferito = v;
                valori.push_back(v);
            }
        };
        leggi("Select NUM, PRE From TELEFONI Where CHI = 'C' And ID_CHI = :ID Order By ID_TEL", c.Telefoni, c.TelPre);
        leggi("Select EMAIL, PRE From EMAIL Where CHI = 'C' And ID_CHI = :ID Order By ID_EMAIL", c.Email, c.EmailPre);
    });
    return c;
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

void TDocumento::ImpostaData(zel::TDateTime data) {
    if (doc_.FDATDOC && zel::DateOf(*doc_.FDATDOC) == zel::DateOf(data)) return;
    doc_.FDATDOC = data;
    DatiSuScheda(SchedaData);
    if (doc_.FCS.find('1') != std::string::npos) return;
    const TEsercizio es = EsercizioAzienda(amb_.Rec);
    if (es.Inizio && es.Fine) controlloDataDoc(data, *es.Inizio, *es.Fine, amb_.Attenzione);
}

void TDocumento::ImpostaCliente(int ID_CLI) {
    if (ID_CLI > 0 && amb_.ChiediPiva) amb_.ChiediPiva(ID_CLI);
    const int vettore = doc_.FID_SPE;
    doc_.SetID_CLI(amb_.Rec, ID_CLI);
    if (doc_.FID_SPE != vettore) VettoreSuScheda();
    ApplicaIva(doc_.FID_IVA);
    ImpostaPagamento(doc_.FID_PAG);
    ImpostaDestinazione(doc_.FID_DES);
    if (ID_CLI > 0 && amb_.NotaCliente && TdbCliente(amb_.Rec, ID_CLI).ALARM() == 1) amb_.NotaCliente(ID_CLI);
    RicalcolaTotali();
}

void TDocumento::ImpostaNomeDoc(int ID_NOMEDOC) {
    const int numero = doc_.FNUMDOC;
    const std::array<int, 4> addebiti{doc_.FID_AD1, doc_.FID_AD2, doc_.FID_AD3, doc_.FID_AD4};
    doc_.SetID_NOMEDOC(amb_.Rec, ID_NOMEDOC);
    AddebitiDelNome(addebiti);
    // An edited document keeps its number; a new one shows its series' next.
    if (stato_ == TStatoDoc::stEdit)
        doc_.FNUMDOC = numero;
    else
        numeroProposto_ = doc_.FNUMDOC;
    if (stato_ == TStatoDoc::stInsert) doc_.RigheFattura = doc_.FID_TIPODOC == 10;
    ApplicaNomeDocARighe();
    ImpostaRivalsa(doc_.FID_RIV);
    ImpostaCassa(doc_.FID_CASSA);
    ImpostaPagamento(doc_.FID_PAG);
    RicalcolaTotali();
}

void TDocumento::ApplicaNomeDocARighe() {
    for (rDOCDET& r : doc_.FDOCDET) {
        int mag = 0;
        if (r.FID_AAA > 0 && (doc_.Fnomedoc_id_m < 1 || doc_.Fnomedoc_id_m2 < 1)) mag = TdbArticolo(amb_.Rec, r.FID_AAA).ID_M();
        r.FID_M = doc_.Fnomedoc_id_m >= 1 ? doc_.Fnomedoc_id_m : mag;
        r.FID_M2 = doc_.Fnomedoc_id_m2 >= 1 ? doc_.Fnomedoc_id_m2 : mag;
        // A kit row keeps its own code under any name, as when it is entered.
        const std::string h = zel::Trim(doc_.FCS);
        r.FCS = r.FID_AAA < 1 ? h : setCS(h, TdbArticolo(amb_.Rec, r.FID_AAA).getTipoScarico());
    }
}

int TDocumento::IvaRiga(int c) {
    int r = c;
    Lettura(amb_.Rec.Connessione(), [&](zel::db::Transaction& tr) { r = setIVA(tr, doc_.FID_IVA, c); });
    return r;
}

void TDocumento::ImpostaIva(int ID_IVA) {
    ApplicaIva(ID_IVA);
    RicalcolaTotali();
}

void TDocumento::ApplicaIva(int ID_IVA) {
    doc_.FID_IVA = ID_IVA;
    doc_.FSP1_IVA = IvaRiga(doc_.FSP1_IVA);
    doc_.FSP2_IVA = IvaRiga(doc_.FSP2_IVA);
    doc_.FSP3_IVA = IvaRiga(doc_.FSP3_IVA);
    const int rl = ImpostazioneApp(68, 0);  // RLiva: the VAT code of free-text rows
    for (rDOCDET& r : doc_.FDOCDET) {
        int codice = r.FID_IVA;
        if (r.FID_AAA < 1) {
            if (rl == 0) continue;
            codice = IvaRiga(rl);
        } else {
            codice = IvaRiga(TdbArticolo(amb_.Rec, r.FID_AAA).ID_IVA());
        }
        if (codice == r.FID_IVA) continue;
        IvaDellaRiga(r, codice);
    }
}

void TDocumento::ImpostaAddebito(int n, int ID_AD) {
    if (n < 1 || n > 4) return;
    Addebito(n, ID_AD);
    RicalcolaTotali();
}

void TDocumento::Addebito(int n, int ID_AD) {
    int* id[] = {&doc_.FID_AD1, &doc_.FID_AD2, &doc_.FID_AD3, &doc_.FID_AD4};
    zel::Currency* per[] = {&doc_.FAD1, &doc_.FAD2, &doc_.FAD3, &doc_.FAD4};
    zel::Currency* importo[] = {&doc_.FAD1T, &doc_.FAD2T, &doc_.FAD3T, &doc_.FAD4T};
    const auto k = static_cast<std::size_t>(n - 1);
    *id[k] = ID_AD;
    *per[k] = ID_AD > 0 ? TDbAD(amb_.Rec, ID_AD).PER() : zel::Currency();
    // Another entry: the old amount is no choice of the user's to keep.
    *importo[k] = zel::Currency();
}

void TDocumento::AddebitiDelNome(const std::array<int, 4>& prima) {
    const std::array<int, 4> ora{doc_.FID_AD1, doc_.FID_AD2, doc_.FID_AD3, doc_.FID_AD4};
    for (int n = 1; n <= 4; ++n)
        if (ora[static_cast<std::size_t>(n - 1)] != prima[static_cast<std::size_t>(n - 1)])
            Addebito(n, ora[static_cast<std::size_t>(n - 1)]);
}

void TDocumento::ImpostaRivalsa(int ID_RIV) {
    doc_.FID_RIV = ID_RIV;
    if (ID_RIV < 1) return;
    TDbRIVALSA_CASSA r(amb_.Rec, ID_RIV);
    doc_.FRIV_P = r.FPER;
    doc_.FRIV_ID_IVA = static_cast<int>(r.FID_IVA.ToDouble());
}

void TDocumento::ImpostaCassa(int ID_CASSA) {
    doc_.FID_CASSA = ID_CASSA;
    if (ID_CASSA < 1) return;
    TDbRIVALSA_CASSA r(amb_.Rec, ID_CASSA);
    doc_.FCASSA_P = r.FPER;
    doc_.FCASSA_ID_IVA = static_cast<int>(r.FID_IVA.ToDouble());
}

int TDocumento::ImpostazioneApp(int id, int def) {
    std::string v;
    Lettura(amb_.Rec.Connessione(), [&](zel::db::Transaction& tr) { v = zel::Trim(LeggiRigaApp(tr, id)); });
    if (v.empty()) return def;
    try {
        return std::stoi(v);
    } catch (const std::exception&) {
        return def;
    }
}

void TDocumento::ImpostaPagamento(int ID_PAG) {
    doc_.FID_PAG = ID_PAG;
    doc_.FPAG_SCO.clear();
    doc_.FPAG_SP = doc_.FPAG_PER = zel::Currency();
    doc_.FPAG_IVA = 0;
    if (!TipoFattura(doc_.FID_TIPODOC) || ID_PAG < 1) return;
    Lettura(amb_.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr,
                             "Select SPESE.ID_SPESE, SPESE.SPE_SCO, SPESE.PERC_SPES_PAG, SPESE.IMP_SPESE, SPESE.ID_IVA, "
                             "PAGAMEN.RATE From PAGAMEN Join SPESE On PAGAMEN.SPESE = SPESE.ID_SPESE "
                             "Where PAGAMEN.ID_PAG = :P");
        s.Set("P", ID_PAG);
        if (!s.Next() || s.IsNull(0) || s.GetInt64(0) < 1) return;
        const int segno = s.IsNull(1) ? 0 : static_cast<int>(s.GetInt64(1));
        const zel::Currency perc = s.IsNull(2) ? zel::Currency() : s.GetCurrency(2);
        const zel::Currency imp = s.IsNull(3) ? zel::Currency() : s.GetCurrency(3);
        const int iva = s.IsNull(4) ? 0 : static_cast<int>(s.GetInt64(4));
        const int rate = s.IsNull(5) ? 0 : static_cast<int>(s.GetInt64(5));
        if (segno == -1) {
            doc_.FPAG_SCO = Cifra(perc);
            doc_.FPAG_IVA = setIVA(tr, doc_.FID_IVA, iva);
        } else if (segno == 1) {
            doc_.FPAG_PER = perc;
            doc_.FPAG_IVA = setIVA(tr, doc_.FID_IVA, iva);
            doc_.FPAG_SP = SpesaPagamento(doc_.FID_TIPODOC, imp, rate);
        }
    });
}

void TDocumento::ImpostaDestinazione(int ID_DES) {
    const bool cambiata = ID_DES != doc_.FID_DES;
    doc_.FID_DES = ID_DES;
    if (cambiata && ID_DES > 0) DatiSuScheda(SchedaDestinazione);
    if (ID_DES < 1) return;
    const TDbDestinazione d(amb_.Rec, ID_DES);
    // The destination's own references, kept with the document (and typed over there).
    {
        doc_.FDES_CUP = Taglia(d.FCUP, 15);
        doc_.FDES_CIG = Taglia(d.FCIG, 10);
        doc_.FDES_COD_CLIENTE = Taglia(d.FCOD_CLIENTE, 15);
        doc_.FDES_COD_COOP = Taglia(d.FCOD_COOP, 15);
        doc_.FDES_COD_SOCIO = Taglia(d.FCOD_SOCIO, 15);
        doc_.FDES_CODICE_UNIVOCO_UFFICIO = Taglia(d.FCODICE_UNIVOCO_UFFICIO, 7);
        doc_.FDES_NUMDOC = Taglia(d.FNUMDOC, 20);
        doc_.FDES_DATADOC = d.FDATADOC;
        doc_.FDES_TIPO_ORDINE = d.FTIPO_ORDINE;
        doc_.FDES_EDI_UNB = Taglia(d.FEDI_UNB, 35);
        doc_.FDES_EDI_GLN_SOCIETA = Taglia(d.FEDI_GLN_SOCIETA, 35);
        doc_.FDES_EDI_COD_NEG_GLOBALE = Taglia(d.FEDI_COD_NEG_GLOBALE, 35);
    }
    if (stato_ != TStatoDoc::stInsert) return;
    doc_.FCIG = Taglia(d.FCIG, 10);
    doc_.FCUP = Taglia(d.FCUP, 15);
    int numord = doc_.FNUMORD;
    std::string alfa = doc_.FALFAORD;
    NumeroOrdine(d.FNUMDOC, numord, alfa);
    doc_.FNUMORD = numord;
    doc_.FALFAORD = Taglia(alfa, 20);
    if (d.FDATADOC) doc_.FDATORD = d.FDATADOC;
}

namespace {
// Prices are kept with five decimals.
constexpr std::int64_t Scala5 = 100000;
// 1 + rate as millionths: 22 % is 1220000.
constexpr std::int64_t Milione = 1000000;

// n / d rounded to the nearest integer, halves away from zero (d > 0).
__int128 DividiArrotonda(__int128 n, __int128 d) {
    __int128 q = n / d, r = n % d;
    if (r < 0) r = -r;
    if (2 * r >= d) q += n < 0 ? -1 : 1;
    return q;
}

std::int64_t Prezzo5(double prezzo) { return std::llround(static_cast<long double>(prezzo) * Scala5); }
double DaPrezzo5(__int128 v) { return static_cast<double>(static_cast<long double>(v) / Scala5); }

long double Decimale(zel::Currency c) { return static_cast<long double>(c.Raw()) / zel::Currency::Scale; }
}  // namespace

double PrezzoIvatoDa(double prezzo, zel::Currency aliquota) {
    const __int128 uno = Milione + aliquota.Raw();  // the rate's 4 decimals, scaled by 100
    return DaPrezzo5(DividiArrotonda(static_cast<__int128>(Prezzo5(prezzo)) * uno, Milione));
}

double PrezzoNettoDa(double prezzoIvato, zel::Currency aliquota) {
    const __int128 uno = Milione + aliquota.Raw();
    if (uno <= 0) return prezzoIvato;  // no rate divides by nothing
    return DaPrezzo5(DividiArrotonda(static_cast<__int128>(Prezzo5(prezzoIvato)) * Milione, uno));
}

zel::Currency ImportoRigaDocumento(zel::Currency p, zel::Currency q, zel::Currency s) {
    // p × q × (100 − s) / 100 exactly, then once to cents.
    __int128 pq = 0, n = 0;
    const bool fuori = __builtin_mul_overflow(static_cast<__int128>(p.Raw()), static_cast<__int128>(q.Raw()), &pq) ||
                       __builtin_mul_overflow(pq, static_cast<__int128>(100 * zel::Currency::Scale) - s.Raw(), &n);
    const __int128 centesimi = fuori ? 0 : DividiArrotonda(n, static_cast<__int128>(1000000) * 1000000);
    if (fuori || __builtin_mul_overflow(centesimi, static_cast<__int128>(100), &n) || n > INT64_MAX || n < INT64_MIN)
        throw zel::OverflowError("Importo della riga fuori dall'intervallo: " + p.ToString() + " x " + q.ToString());
    return zel::Currency::FromRaw(static_cast<std::int64_t>(n));
}

zel::Currency TDocumento::AliquotaRiga(const rDOCDET& r) const { return TDbIVA(amb_.Rec, r.FID_IVA).Aliquota(); }

void TDocumento::CalcolaRiga(rDOCDET& r) {
    const int decimali = DecimaliAzienda(5, 2);
    const int decimaliQuantita = DecimaliAzienda(6, 1);
    const zel::Currency p = ArrotondaImporto(r.FPREZZO, decimali);
    const zel::Currency pi = ArrotondaImporto(r.FPREZZOIVATO, decimali);
    const zel::Currency q = ArrotondaQuantita(Decimale(r.FQUANTITA), decimaliQuantita);
    r.FIMPONIBILE = ImportoRigaDocumento(p, q, r.FSCONTOCAL);
    r.FIMPORTO = ImportoRigaDocumento(pi, q, r.FSCONTOCAL);
}

int TDocumento::DecimaliAzienda(int id, int def) {
    const int d = ImpostazioneApp(id, def);
    return d >= 0 && d <= 10 ? d : def;
}

void TDocumento::Ricalcola(rDOCDET& r) {
    CalcolaRiga(r);
    r.FPROV = Arrotonda(r.FIMPONIBILE * r.FPERC_PROV / 100, 2);
}

zel::Currency TDocumento::QuantitaNuovaRiga() { return zel::Currency::FromInt(ImpostazioneApp(4, 1)); }

rDOCDET TDocumento::NuovaRiga() {
    rDOCDET r;
    r.Init(0);
    r.FQUANTITA = QuantitaNuovaRiga();
    r.FID_IVA = TdbAAA_DEFAULT(amb_.Rec).ID_IVA();
    r.FCS = doc_.FCS;
    r.FCP = 0;
    r.FQLORDA = zel::Currency();
    r.FID_PAG_AAA = 0;
    const std::string cliente = zel::Trim(doc_.FSCONTO_CLI);
    if (ImpostazioneApp(66, 0) == 1 && !cliente.empty() && doc_.FSCONTO_CLI_MAFAT.IsZero())  // ScontoZel2
        r.SetSCONTO(cliente);
    return r;
}

zel::Currency TDocumento::PrezzoDaListino(int ID_AAA, int& fix, zel::Currency& qta) {
    zel::Currency prezzo;
    fix = 0;
    qta = zel::Currency();
    Lettura(amb_.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        auto daListino = [&](int listino) {
            zel::db::Statement l(tr, "Select LISTINO, QTA From LISTINI_AAA Where ID_LISTINO = :L And ID_AAA = :A");
            l.Set("L", listino);
            l.Set("A", ID_AAA);
            const bool c = l.Next();
            qta = c && !l.IsNull(1) ? l.GetCurrency(1) : zel::Currency();
            return c && !l.IsNull(0) ? l.GetCurrency(0) : zel::Currency();
        };
        prezzo = daListino(doc_.FID_LISTINO);
        fix = doc_.FID_LISTINO;
        if (!prezzo.IsZero()) return;
        // The customer's second list, even when it has no price either.
        zel::db::Statement c(tr, "Select CCC.ID_LISTINO2 From CCC Where CCC.ID_CLI=:ID_CLI");
        c.Set("ID_CLI", doc_.FID_CLI);
        fix = c.Next() && !c.IsNull(0) ? static_cast<int>(c.GetInt64(0)) : 0;
        prezzo = daListino(fix);
    });
    return prezzo;
}

void TDocumento::ScontoQuantitaRiga(rDOCDET& r, zel::Currency q) {
    if (r.FID_AAA < 1) return;
    std::optional<std::string> sconto;
    Lettura(amb_.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement a(tr, "Select QUA_1, QUA_2, SCONTO1, SCONTO2 From AAA Where ID_AAA = :A");
        a.Set("A", r.FID_AAA);
        if (!a.Next()) return;
        auto v = [&](int i) { return a.IsNull(i) ? zel::Currency() : a.GetCurrency(i); };
        sconto = ScontoQuantita(q, v(0), v(1), v(2), v(3));
    });
    if (sconto) r.SetSCONTO(ScontoConCliente(doc_.FSCONTO_CLI, doc_.FSCONTO_CLI_MAFAT, doc_.FTOTMERCE, *sconto));
}

bool TDocumento::RigaConIva(const rDOCDET& r) const {
    if (r.FIMPONIBILE.IsZero() || r.FID_IVA >= 1) return true;
    Attenzione("Attenzione inserire l'aliquota iva");
    return false;
}

rDOCDET& TDocumento::AggiungiArticolo(int ID_AAA, std::optional<zel::Currency> q) {
    const std::size_t pos = doc_.FDOCDET.size();
    const zel::Currency quantita = q ? *q : QuantitaNuovaRiga();
    std::vector<int> percorso{ID_AAA};
    RigaArticolo(ID_AAA, quantita, false);
    ControllaGiacenza(ID_AAA, doc_.FDOCDET.at(pos).FID_M, quantita);
    EsplodiDistinta(ID_AAA, quantita, percorso);
    RicalcolaTotali();
    return doc_.FDOCDET.at(pos);
}

void TDocumento::EsplodiDistinta(int kit, zel::Currency n, std::vector<int>& percorso) {
    struct Componente {
        int ID_AAA;
        zel::Currency QUAN;
    };
    std::vector<Componente> componenti;
    bool esplodi = false, prezzoZero = false;
    Lettura(amb_.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement a(tr, "Select Coalesce(DETTAGL, 0), Coalesce(DISTBASE, 0), Coalesce(P_DETTAGL, 0) From AAA "
                                 "Where ID_AAA = :A");
        a.Set("A", kit);
        if (!a.Next()) return;
        esplodi = a.GetInt64(0) == 1 && a.GetInt64(1) == 0;
        prezzoZero = a.GetInt64(2) == 0;
        if (!esplodi) return;
        zel::db::Statement c(tr, "Select ID_AAA, Coalesce(QUAN, 0) From DISTINTA Where ID_AAAP = :A Order By ID_DIS");
        c.Set("A", kit);
        while (c.Next()) componenti.push_back({static_cast<int>(c.GetInt64(0)), c.GetCurrency(1)});
    });
    if (!esplodi) return;
    for (const Componente& c : componenti) {
        // A kit that contains itself, directly or further down, stops here.
        if (std::find(percorso.begin(), percorso.end(), c.ID_AAA) != percorso.end()) {
            Attenzione("La distinta dell'articolo contiene se stessa: componente non esploso");
            continue;
        }
        RigaArticolo(c.ID_AAA, c.QUAN * n, prezzoZero);
        percorso.push_back(c.ID_AAA);
        EsplodiDistinta(c.ID_AAA, c.QUAN * n, percorso);
        percorso.pop_back();
    }
}

void TDocumento::ControllaGiacenza(int ID_AAA, int ID_M, zel::Currency q, int) {
    if (ID_AAA < 1 || q <= zel::Currency()) return;
    std::string caption;
    int magazzino = ID_M;
    bool distinta = false, corta = false;
    Lettura(amb_.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement a(tr, "Select Coalesce(ID_M, 0), Coalesce(SOTTSC, 0), Coalesce(GIACENZA, 0), "
                                 "Coalesce(SCORTA, 0), Coalesce(ORD_CLI, 0) From AAA Where ID_AAA = :A");
        a.Set("A", ID_AAA);
        if (!a.Next() || a.GetInt64(1) != 1) return;
        if (magazzino == 0) magazzino = static_cast<int>(a.GetInt64(0));
        // An item heading a bill is checked through its components, all at once.
        if (HaDistinta(tr, ID_AAA)) {
            distinta = true;
            if (!amb_.AllarmeDistinta) corta = DistintaCorta(zelvora::EsplodiDistinta(tr, ID_AAA, q));
            return;
        }
        zel::db::Statement g(tr, "Select Coalesce(Sum(GIACENZA), 0) From GIACENZA Where ID_AAA = :A And ID_M = :M");
        g.Set("A", ID_AAA);
        g.Set("M", magazzino);
        const zel::Currency gm = g.Next() ? g.GetCurrency(0) : zel::Currency();
        caption = AllarmeGiacenza(q, a.GetCurrency(2), a.GetCurrency(4), a.GetCurrency(3), gm);
    });
    if (distinta) {
        if (amb_.AllarmeDistinta)
            amb_.AllarmeDistinta(ID_AAA, q);
        else if (corta)
            Attenzione("Non ci sono abbastanza componenti in magazzino\r\nper costruire la distinta base !");
        return;
    }
    if (caption.empty()) return;
    if (amb_.AllarmeArticolo)
        amb_.AllarmeArticolo(ID_AAA, magazzino, caption);
    else
        Attenzione(caption);
}

void TDocumento::RigaArticolo(int ID_AAA, zel::Currency quantita, bool prezzoZero) {
    rDOCDET r = NuovaRiga();
    r.SetID_AAA(amb_.Rec, ID_AAA);
    r.FQUANTITA = quantita;
    int fix = 0;
    zel::Currency qta;
    const zel::Currency prezzo = PrezzoDaListino(ID_AAA, fix, qta);
    r.FFIX = fix;
    if (!qta.IsZero()) r.SetSCONTO(Cifra(qta));
    ScontoQuantitaRiga(r, quantita);
    const TdbArticolo a(amb_.Rec, ID_AAA);
    r.FPERC_PROV = a.GetProv(fix);
    r.FID_IVA = IvaRiga(a.ID_IVA());
    r.FPREZZO = prezzoZero ? 0.0 : prezzo.ToDouble();
    r.FPREZZOIVATO = PrezzoIvatoDa(r.FPREZZO, AliquotaRiga(r));
    // The eco-fee per unit, with VAT when the document's prices are.
    r.FRAEE = doc_.FIVAINC == 1 ? Arrotonda(a.RAEE() * (zel::Currency::FromInt(100) + AliquotaRiga(r)) / 100, 2) : a.RAEE();
    r.FCS = setCS(doc_.FCS, a.getTipoScarico());
    r.FPESO = a.PESO();
    r.FTOT_PESO = r.FPESO * quantita;
    r.FCOLLI = getColli(a.IMBAL(), quantita);
    if (r.FCOLLI != 0) calcolaColli_ = true;
    Ricalcola(r);
    doc_.AggiungiRiga(r);
    rDOCDET& nuova = doc_.FDOCDET.back();
    nuova.FID_M = doc_.Fnomedoc_id_m >= 1 ? doc_.Fnomedoc_id_m : a.ID_M();
    nuova.FID_M2 = doc_.Fnomedoc_id_m2 >= 1 ? doc_.Fnomedoc_id_m2 : a.ID_M();
    calcolaAspetto_ = true;
}

namespace {
std::string DescrizioneArticolo(const TdbArticolo& a) {
    std::string d;
    for (const std::string& p : {a.DES(), a.TAGLIA(), a.COLORE(), a.ALTRO()}) {
        const std::string t = zel::Trim(p);
        if (!t.empty()) d += (d.empty() ? "" : " ") + t;
    }
    return d;
}
}  // namespace

TPropostaArticolo TDocumento::PropostaArticolo(int ID_AAA) {
    TPropostaArticolo p;
    if (ID_AAA < 1) return p;
    const TdbArticolo a(amb_.Rec, ID_AAA);
    p.Descrizione = DescrizioneArticolo(a);
    p.ID_IVA = IvaRiga(a.ID_IVA());
    int fix = 0;
    zel::Currency qta;
    const zel::Currency prezzo = PrezzoDaListino(ID_AAA, fix, qta);
    p.Prezzo = doc_.FIVAINC != 0
                   ? zel::Currency::FromDouble(PrezzoIvatoDa(prezzo.ToDouble(), TDbIVA(amb_.Rec, p.ID_IVA).Aliquota()))
                   : prezzo;
    return p;
}

void TDocumento::CambiaArticolo(std::size_t riga, int ID_AAA) {
    const rDOCDET vecchia = doc_.FDOCDET.at(riga);
    const zel::Currency q = vecchia.FQUANTITA.IsZero() ? QuantitaNuovaRiga() : vecchia.FQUANTITA;
    RigaArticolo(ID_AAA, q, false);
    rDOCDET nuova = doc_.FDOCDET.back();
    doc_.FDOCDET.pop_back();
    // The row stays where it is: its note or invoice, its key, its place, its class.
    nuova.FID_DOCDET = vecchia.FID_DOCDET;
    nuova.FID_DOC = vecchia.FID_DOC;
    nuova.FID_FATT = vecchia.FID_FATT;
    nuova.FORD = vecchia.FORD;
    nuova.FID_PAG_AAA = vecchia.FID_PAG_AAA;
    // The old item's batch is released as a deleted row's would be.
    if (vecchia.FID_LOTTO > 0) {
        if (vecchia.FID_DOCDET > 0) lottiDaRilasciare_.push_back(vecchia);
        else RilasciaLotto(vecchia);
    }
    doc_.FDOCDET[riga] = nuova;
    ControllaGiacenza(ID_AAA, nuova.FID_M, q);
    RicalcolaTotali();
}

void TDocumento::CambiaTipoRiga(std::size_t riga, bool libera) {
    rDOCDET& r = doc_.FDOCDET.at(riga);
    if (libera) {
        if (r.FID_AAA > 0) r.FMEMO = Taglia(DescrizioneRiga(riga), 1000);
        r.FID_AAA = -1;
    } else {
        r.FMEMO.clear();
        r.FID_AAA = 0;
    }
}

bool TDocumento::ScambiaTipoRiga(std::size_t riga) {
    const int ID_AAA = doc_.FDOCDET.at(riga).FID_AAA;
    const CDomanda& chiedi = amb_.Domanda;
    if (ID_AAA == -1) {
        if (!chiedi || !chiedi("Attenzione !", "in questa riga è presente una riga libera\r\nvuoi cancellarla ed inserire un articolo"))
            return false;
        CambiaTipoRiga(riga, false);
        return true;
    }
    if (ID_AAA >= 1) {
        if (!chiedi || !chiedi("Attenzione !", "in questa riga è presente un articolo\r\ncambiarlo con una riga libere?")) return false;
        CambiaTipoRiga(riga, true);
        return true;
    }
    return false;
}

std::string TDocumento::NUMDDT(std::size_t riga) const {
    const auto it = ddt_.find(doc_.FDOCDET.at(riga).FID_DOC);
    return it == ddt_.end() ? std::string() : it->second;
}

std::string TDocumento::DescrizioneRiga(std::size_t i) const {
    const rDOCDET& r = doc_.FDOCDET.at(i);
    if (r.FID_AAA < 1) return zel::Trim(r.FMEMO);
    return DescrizioneArticolo(TdbArticolo(amb_.Rec, r.FID_AAA));
}

void TDocumento::CambiaDescrizione(std::size_t i, const std::string& descrizione) {
    rDOCDET& r = doc_.FDOCDET.at(i);
    if (r.FID_AAA < 1) r.FMEMO = descrizione;
}

bool TDocumento::IvaEsistente(int ID_IVA) const {
    if (ID_IVA < 1 || TDbIVA(amb_.Rec, ID_IVA).ID_IVA() == ID_IVA) return true;
    Attenzione("Codice iva inesistente: " + std::to_string(ID_IVA));
    return false;
}

bool TDocumento::AggiungiRigaLibera(const std::string& descrizione, zel::Currency prezzo,
                                    std::optional<zel::Currency> quantita, int ID_IVA) {
    if (!IvaEsistente(ID_IVA)) return false;
    rDOCDET r = NuovaRiga();
    r.FID_AAA = -1;
    r.FMEMO = descrizione;
    // The company's free-row defaults, unless typed: VAT code (RLiva, none: the
    // item defaults' code kept), unit (RLum) and quantity (RLq).
    const int rl = ImpostazioneApp(68, 0);
    if (ID_IVA >= 1)
        r.FID_IVA = ID_IVA;
    else if (rl != 0)
        r.FID_IVA = IvaRiga(rl);
    r.FID_UM = ImpostazioneApp(67, 0);
    r.FQUANTITA = quantita ? *quantita : zel::Currency::FromInt(ImpostazioneApp(69, 0));
    // The price is typed as the document's prices are: with VAT when IVAINC.
    if (doc_.FIVAINC != 0) {
        r.FPREZZOIVATO = prezzo.ToDouble();
        r.FPREZZO = PrezzoNettoDa(r.FPREZZOIVATO, AliquotaRiga(r));
    } else {
        r.FPREZZO = prezzo.ToDouble();
        r.FPREZZOIVATO = PrezzoIvatoDa(r.FPREZZO, AliquotaRiga(r));
    }
    r.FFIX = -1;
    Ricalcola(r);
    if (!RigaConIva(r)) return false;
    doc_.AggiungiRiga(r);
    RicalcolaTotali();
    return true;
}

void TDocumento::IncollaRighe(std::vector<rDOCDET> righe) {
    for (rDOCDET& r : righe) {
        if (doc_.FID_TIPODOC == 10) {
            r.FID_DOC = 0;
            r.FID_FATT = doc_.FID_DOC;
        } else {
            r.FID_DOC = doc_.FID_DOC;
        }
        doc_.FDOCDET.push_back(std::move(r));
    }
    TotaliDaRighe();
    RicalcolaTotali();
}

bool TDocumento::CambiaIva(std::size_t i, int ID_IVA) {
    if (!IvaEsistente(ID_IVA)) return false;
    IvaDellaRiga(doc_.FDOCDET.at(i), ID_IVA);
    RicalcolaTotali();
    return true;
}

// The price the document is typed in stays; the other follows the new rate.
void TDocumento::IvaDellaRiga(rDOCDET& r, int ID_IVA) {
    r.FID_IVA = ID_IVA;
    const zel::Currency aliquota = AliquotaRiga(r);
    if (doc_.FIVAINC == 1)
        r.FPREZZO = PrezzoNettoDa(r.FPREZZOIVATO, aliquota);
    else
        r.FPREZZOIVATO = PrezzoIvatoDa(r.FPREZZO, aliquota);
    Ricalcola(r);
}

void TDocumento::CambioListino(int ID_L) {
    doc_.FID_LISTINO = ID_L;
    if (ID_L < 1 || doc_.FDOCDET.empty()) return;
    if (!amb_.Domanda || !amb_.Domanda("Attenzione !", "Cambiare il prezzo degli articoli presenti nel documento con "
                                                       "quelli del listino scelto?"))
        return;
    for (rDOCDET& r : doc_.FDOCDET) {
        if (r.FID_AAA < 1) continue;
        int fix = 0;
        zel::Currency qta;
        r.FPREZZO = PrezzoDaListino(r.FID_AAA, fix, qta).ToDouble();
        r.FFIX = fix;
        r.FPREZZOIVATO = PrezzoIvatoDa(r.FPREZZO, AliquotaRiga(r));
        Ricalcola(r);
    }
    RicalcolaTotali();
}

void TDocumento::CambiaQuantita(std::size_t i, zel::Currency q) {
    rDOCDET& r = doc_.FDOCDET.at(i);
    if (r.FID_AAA > 0) ControllaGiacenza(r.FID_AAA, r.FID_M, q);
    r.FQUANTITA = q;
    ScontoQuantitaRiga(r, q);
    // A document that carries the customer's discount on every row (CP -1): a row
    // without a discount takes it.
    const std::string cliente = zel::Trim(doc_.FSCONTO_CLI);
    if (doc_.FCP == -1 && !cliente.empty() && zel::Trim(r.FSCONTO).empty()) r.SetSCONTO(cliente);
    if (r.FID_AAA > 0) {
        const int colli = getColli(TdbArticolo(amb_.Rec, r.FID_AAA).IMBAL(), q);
        if (colli != r.FCOLLI) calcolaColli_ = true;
        r.FCOLLI = colli;
    }
    r.FTOT_PESO = r.FPESO * q;
    Ricalcola(r);
    RicalcolaTotali();
}

void TDocumento::CambiaProvvigione(std::size_t i, zel::Currency perc) {
    rDOCDET& r = doc_.FDOCDET.at(i);
    r.FPERC_PROV = perc;
    Ricalcola(r);
    RicalcolaTotali();
}

void TDocumento::CambiaColli(std::size_t i, int colli) {
    rDOCDET& r = doc_.FDOCDET.at(i);
    if (colli == r.FCOLLI) return;
    r.FCOLLI = colli;
    calcolaColli_ = true;
    RicalcolaTotali();
}

void TDocumento::AggiungiDescrizioneMisura(std::size_t i, const std::string& descrizione) {
    rDOCDET r = NuovaRiga();
    r.FID_AAA = -1;
    r.FMEMO = descrizione;
    r.FID_IVA = 0;
    r.FID_UM = 0;
    r.FQUANTITA = zel::Currency();
    r.FPREZZO = 0;
    r.FPREZZOIVATO = 0;
    r.FFIX = -1;
    Ricalcola(r);
    doc_.AggiungiRiga(r);
    // Beside its row, never over the row that follows.
    if (i + 2 < doc_.FDOCDET.size()) SpostaRighe(doc_.FDOCDET.size() - 1, 1, i + 1);
    RicalcolaTotali();
}

void TDocumento::CambiaMisure(std::size_t i, zel::Currency quantita, zel::Currency Q1, zel::Currency Q2,
                              zel::Currency Q3, zel::Currency Q4) {
    rDOCDET& r = doc_.FDOCDET.at(i);
    r.FQ1 = Q1;
    r.FQ2 = Q2;
    r.FQ3 = Q3;
    r.FQ4 = Q4;
    CambiaColli(i, static_cast<int>(Q3.Raw() / zel::Currency::Scale));
    CambiaQuantita(i, quantita);
}

void TDocumento::CambiaUM(std::size_t i, int ID_UM) {
    rDOCDET& r = doc_.FDOCDET.at(i);
    r.FID_UM = ID_UM;
    r.FQ4 = TDbUM(amb_.Rec, ID_UM).ALTRO();
}

void TDocumento::CambiaLordoTara(std::size_t i, zel::Currency lordo, zel::Currency numero, zel::Currency tara) {
    CambiaQuantita(i, lordo - numero * tara);
}

TLottoRiga TDocumento::LottoRiga(std::size_t i) {
    TLottoRiga l;
    l.ID_LOTTO = doc_.FDOCDET.at(i).FID_LOTTO;
    if (l.ID_LOTTO < 1) return l;
    Lettura(amb_.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr, "Select LOTTO, NSERIE, ALTRO, DATA From LOTTO Where ID_LOTTO = :L");
        s.Set("L", l.ID_LOTTO);
        if (!s.Next()) return;
        l.LOTTO = s.IsNull(0) ? "" : s.GetString(0);
        l.NSERIE = s.IsNull(1) ? "" : s.GetString(1);
        l.ALTRO = s.IsNull(2) ? "" : s.GetString(2);
        if (!s.IsNull(3)) l.DATA = s.GetDateTime(3);
    });
    return l;
}

bool TDocumento::LottoInVendita() { return ImpostazioneApp(70, 0) == 1; }  // LottoVendita

void TDocumento::ScegliLotto(std::size_t i, int ID_LOTTO) { doc_.FDOCDET.at(i).FID_LOTTO = ID_LOTTO < 1 ? 0 : ID_LOTTO; }

void TDocumento::CambiaLotto(std::size_t i, TCampoLotto campo, const std::string& valore) {
    rDOCDET& r = doc_.FDOCDET.at(i);
    if (!LottoInVendita()) {
        if (zel::Trim(valore).empty()) r.FID_LOTTO = 0;
        return;
    }
    const char* colonna = campo == TCampoLotto::LOTTO    ? "LOTTO"
                          : campo == TCampoLotto::NSERIE ? "NSERIE"
                          : campo == TCampoLotto::ALTRO  ? "ALTRO"
                                                         : "DATA";
    zel::db::Value v;
    if (campo == TCampoLotto::DATA) {
        const std::string t = zel::Trim(valore);
        if (!t.empty()) {
            zel::TDateTime d{};
            if (!zel::TryStrToDate(t, d)) {
                Attenzione("Data del lotto non valida: " + t);
                return;
            }
            v = zel::db::Value(d);
        }
    } else {
        v = zel::db::Value(Taglia(valore, 30));
    }
    // The batch is written at once, apart from the document's own save.
    int id = r.FID_LOTTO;
    try {
        TTransazioneDati t(amb_.Rec.Connessione());
        if (id > 0) {
            t.Tr().Execute(std::string("Update LOTTO Set ") + colonna + " = :V Where ID_LOTTO = :L", {{"V", v}, {"L", id}});
        } else {
            id = amb_.NuovoLotto ? amb_.NuovoLotto(t.Tr()) : Pk(t.Tr(), "ID_LOTTO");
            t.Tr().Execute(std::string("Insert Into LOTTO (ID_LOTTO, ") + colonna + ") Values (:L, :V)", {{"V", v}, {"L", id}});
        }
        t.Commit();
    } catch (const std::exception& e) {
        Attenzione(std::string("Errore nello scrivere il lotto\n") + e.what());
        return;
    }
    r.FID_LOTTO = id;
}

namespace {
// A deferred invoice of a trial run, which lives in the run's transaction.
bool FatturaDiProva(const rDOCMAST& d) { return d.FPROVA == 1 && d.FID_TIPODOC == 10; }
}  // namespace

void TDocumento::RilasciaLotto(const rDOCDET& r) {
    if (r.FID_LOTTO < 1) return;
    try {
        zel::db::Dataset riga = zel::db::Dataset::CreateInMemory(
            {{"CS", zel::db::FieldType::String}, {"ID_LOTTO", zel::db::FieldType::Integer}});
        // A row not in the database, or one already deleted there: no use of the
        // batch is its own.
        riga.Append();
        riga.FieldByName("CS").SetValue(zel::db::Value(r.FCS));
        riga.FieldByName("ID_LOTTO").SetValue(zel::db::Value(std::int64_t{r.FID_LOTTO}));
        TTransazioneDati t(amb_.Rec.Connessione(), 0, FatturaDiProva(doc_));
        CancellaLotto(t.Tr(), riga, "DOCDET");
        t.Commit();
    } catch (const std::exception& e) {
        Attenzione(std::string("Errore nel liberare il lotto\n") + e.what());
    }
}

void TDocumento::CambiaSconto(std::size_t i, const std::string& s) {
    rDOCDET& r = doc_.FDOCDET.at(i);
    r.SetSCONTO(s);
    Ricalcola(r);
    RicalcolaTotali();
}

void TDocumento::CambiaPrezzo(std::size_t i, zel::Currency p) {
    rDOCDET& r = doc_.FDOCDET.at(i);
    r.FPREZZO = p.ToDouble();
    r.FPREZZOIVATO = PrezzoIvatoDa(r.FPREZZO, AliquotaRiga(r));
    r.FFIX = -1;
    Ricalcola(r);
    RicalcolaTotali();
}

void TDocumento::CambiaPrezzoIvato(std::size_t i, zel::Currency pi) {
    rDOCDET& r = doc_.FDOCDET.at(i);
    r.FPREZZOIVATO = pi.ToDouble();
    r.FPREZZO = PrezzoNettoDa(r.FPREZZOIVATO, AliquotaRiga(r));
    r.FFIX = -1;
    Ricalcola(r);
    RicalcolaTotali();
}

void TDocumento::CambiaPrezzoDigitato(std::size_t i, zel::Currency p) {
    const rDOCDET& r = doc_.FDOCDET.at(i);
    const bool ivato = doc_.FIVAINC != 0;
    if (p == zel::Currency::FromDouble(ivato ? r.FPREZZOIVATO : r.FPREZZO)) return;
    if (ivato)
        CambiaPrezzoIvato(i, p);
    else
        CambiaPrezzo(i, p);
}

bool TDocumento::RigaDiDdt(std::size_t i) const {
    const rDOCDET& r = doc_.FDOCDET.at(i);
    return doc_.FID_TIPODOC == 10 && r.FID_DOC > 0 && r.FID_DOC != doc_.FID_DOC;
}

bool TDocumento::EliminaRiga(std::size_t i) {
    if (RigaDiDdt(i)) {
        Attenzione("Impossibile cancellare riga che proviene da un DDT");
        return false;
    }
    const rDOCDET r = doc_.FDOCDET.at(i);
    doc_.FDOCDET.erase(doc_.FDOCDET.begin() + static_cast<std::ptrdiff_t>(i));
    // A saved row still moves its batch until the save deletes it.
    if (r.FID_DOCDET > 0)
        lottiDaRilasciare_.push_back(r);
    else
        RilasciaLotto(r);
    calcolaColli_ = true;
    calcolaAspetto_ = true;
    RicalcolaTotali();
    return true;
}

bool TDocumento::SpostaRighe(std::size_t da, std::size_t n, std::size_t prima) {
    std::vector<rDOCDET>& righe = doc_.FDOCDET;
    if (doc_.FID_TIPODOC == 10 || n == 0 || da + n > righe.size() || prima > righe.size()) return false;
    const auto inizio = righe.begin() + static_cast<std::ptrdiff_t>(da);
    const auto fine = inizio + static_cast<std::ptrdiff_t>(n);
    const auto dove = righe.begin() + static_cast<std::ptrdiff_t>(prima);
    if (dove < inizio) std::rotate(dove, inizio, fine);
    else if (dove > fine) std::rotate(inizio, fine, dove);
    for (std::size_t i = 0; i < righe.size(); ++i) righe[i].FORD = static_cast<int>(i) + 1;
    return true;
}

bool TDocumento::RicalcolaTotali() {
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
                    zel::db::Statement u(tr, "Select Coalesce(TIPO, 0) From UM Where ID_UM = :U");
                    u.Set("U", r.FID_UM);
                    it = peso1.emplace(r.FID_UM, u.Next() && u.GetInt64(0) == 1).first;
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

// How the save settles the document's number.
enum class TNumero {
    Nessuno,     // no number of a series (cash register, test invoice, no series)
    DallaSerie,  // the series' next free number, taken last
    Tenuto,      // the number the user typed; the series moves past it when it is its next
};

}  // namespace

int TDocumento::PrendiNumero(zel::db::Transaction& tr, int ID_NUM, int anno, Orologio::time_point fine) {
    // One round trip a try: the series row is held from the first success to the commit.
    zel::db::Statement p(tr, "Execute Procedure NUM_DOC(:N)");
    p.Set("N", doc_.FID_NOMEDOC);
    auto prendi = [&] {
        return Attendi(
            [&] {
                p.Execute();
                if (!p.Next() || p.IsNull(0)) throw std::runtime_error("Serie numerica inesistente");
                return static_cast<int>(p.GetInt64(0));
            },
            fine);
    };
    int n = prendi();
    // A counter behind the documents: the numbers in use are skipped.
    while (NumeroUsato(tr, ID_NUM, anno, n)) n = prendi();
    return n;
}

void TDocumento::Rinumera(zel::db::Transaction& tr, zel::db::Transaction* seguente, int n, int PRE_POST) {
    tr.Execute("Update DOCMAST Set NUMDOC = :N Where ID_DOC = :D", {{"N", n}, {"D", doc_.FID_DOC}});
    if (doc_.FID_PN_DOC < 1) return;
    // The journal entry and its due dates carry the number as text.
    const std::string ndoc = NDocAlfaPN(n, zel::TrimRight(doc_.FALFADOC), PRE_POST);
    tr.Execute("Update PN Set NDOCALFA = :A Where ID_PN = :P", {{"A", ndoc}, {"P", doc_.FID_PN_DOC}});
    tr.Execute("Update SCADFA Set NDOC = :A Where ID_PN = :P", {{"A", ndoc}, {"P", doc_.FID_PN_DOC}});
    if (!seguente) return;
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

bool TDocumento::Scrivi() {
    const rDOCMAST prima = doc_;
    const bool prova = FatturaDiProva(doc_);
    std::optional<bool> nuovoNumero;  // the user's answer, asked once
    // Every wait of this save (for the series, the customer card, a number another
    // save is registering) ends together.
    const Orologio::time_point fine = Orologio::now() + amb_.AttesaSerie;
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
            int serie = 0, prePost = 0;
            {
                zel::db::Statement s(tr, "Select N.ID_NUM, Coalesce(U.PRE_POST, 0) From NOMEDOC N Left Join NUMERAZIONE U "
                                         "On U.ID_NUM = N.ID_NUM Where N.ID_NOMEDOC = :N");
                s.Set("N", doc_.FID_NOMEDOC);
                if (s.Next() && !s.IsNull(0)) {
                    serie = static_cast<int>(s.GetInt64(0));
                    prePost = static_cast<int>(s.GetInt64(1));
                }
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
            if (doc_.Salva(amb_.Rec) < 1) {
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
            const int idPn = prova ? 0 : FAIPRIMA_NOTA(ap, doc_.FID_DOC);
            if (idPn > 0) doc_.FID_PN_DOC = idPn;
            AggiornaCliente(tr, fine);

            // The number last: the series row is held from here to the commit only.
            // Two saves on one series wait for each other here, never start again.
            inNumerazione = true;
            if (numero == TNumero::DallaSerie) {
                const int n = PrendiNumero(tr, serie, anno, fine);
                if (n != doc_.FNUMDOC) Rinumera(tr, trSeguente ? &*trSeguente : nullptr, n, prePost);
                doc_.FNUMDOC = n;
            } else if (numero == TNumero::Tenuto) {
                Attendi(
                    [&] {
                        return tr.Execute("Update NUMERAZIONE Set NUM = :P Where ID_NUM = :S And Coalesce(NUM, 1) = :A",
                                          {{"P", a + 1}, {"S", serie}, {"A", a}});
                    },
                    fine);
            }
            // An invoice's number follows its date: refused, with the reason, when out of order.
            if (numero != TNumero::Nessuno && NumeroSegueData(doc_.FID_TIPODOC) && doc_.FDATDOC &&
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
                Attendi(
                    [&] {
                        return tr.Execute("Insert Into DOCMAST_NUMERI (ID_NUM, ANNO, NUMDOC, ID_DOC) Values (:S, :A, :N, :D)",
                                          {{"S", serie}, {"A", anno}, {"N", doc_.FNUMDOC}, {"D", doc_.FID_DOC}});
                    },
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
                    zel::db::Statement c(l, "Select Coalesce(CONTROLLO, 0) From NUMERAZIONE Where ID_NUM = :S");
                    c.Set("S", serie);
                    controllo = c.Next() && c.GetInt64(0) == 1;
                    if (!controllo) return;
                    // The highest numbers of each name of the series, read down its
                    // descending index (the dates only filter, "+ 0" keeps them off the
                    // date index): a sort of the whole year's series would make the save
                    // cost grow with the documents the company holds.
                    std::vector<int> nomi;
                    zel::db::Statement s(l, "Select ID_NOMEDOC From NOMEDOC Where ID_NUM = :S");
                    s.Set("S", serie);
                    while (s.Next()) nomi.push_back(static_cast<int>(s.GetInt64(0)));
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
    {
        // The totals and the checks read many small things: one transaction for all
        // of them, its statements prepared once per connection. It holds no lock.
        TTransazioneDati lettura(amb_.Rec.Connessione(), 0, FatturaDiProva(doc_));
        lettura.Tr().ReusePrepared();
        if (!RicalcolaTotali()) return false;
        if (!Controlli()) return false;
        lettura.Commit();
    }
    if (!Scrivi()) return false;
    // The rows the save deleted no longer move their batches.
    for (const rDOCDET& r : lottiDaRilasciare_) RilasciaLotto(r);
    lottiDaRilasciare_.clear();
    DopoAggiornaCliente();
    if (doc_.FID_CLI > 0 && amb_.ChiediPiva) amb_.ChiediPiva(doc_.FID_CLI);
    std::string codMp;
    Lettura(amb_.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr, " SELECT COD_MP FROM PAGAMEN WHERE ID_PAG=:ID_P");
        s.Set("ID_P", doc_.FID_PAG);
        if (s.Next() && !s.IsNull(0)) codMp = s.GetString(0);
    });
    if (const std::string m = AvvisoContanti(codMp, doc_.FTOTALEDAPAGARE); !m.empty()) Attenzione(m);
    stato_ = TStatoDoc::stBrowse;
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
    try {
        zel::db::Statement u(tr, trasporto ? "Update CCC Set ID_NOMEDOC = :N, PORTO = :P, TRASP = :T Where ID_CLI = :C"
                                           : "Update CCC Set ID_NOMEDOC = :N Where ID_CLI = :C");
        u.Set("N", doc_.FID_NOMEDOC);
        if (trasporto) {
            u.Set("P", static_cast<int>(doc_.FPORTO));
            u.Set("T", static_cast<int>(doc_.FTRASP));
        }
        u.Set("C", doc_.FID_CLI);
        Attendi([&] { u.Execute(); }, fine);
    } catch (const zel::db::DbError& e) {
        if (e.Category() != zel::db::ErrorCategory::Conflict) throw;
        erroreCliente_ = "la scheda del cliente è in uso su un'altra postazione";
        return;
    }
    if (!trasporto) return;
    zel::db::Statement c(tr, "Select Coalesce(ID_BAN, 0), Coalesce(ID_SPE, 0), Coalesce(ID_PAG, 0), "
                             "Coalesce(ID_IVA, 0), Coalesce(ID_AGE, 0), Coalesce(ID_DES, 0) From CCC "
                             "Where ID_CLI = :C");
    c.Set("C", doc_.FID_CLI);
    if (!c.Next()) return;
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

void TDocumento::Annulla() {
    lottiDaRilasciare_.clear();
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

namespace {
// Why the document's journal entries must stay: printed in the journal book or in the
// VAT register, or locked (each reason once, on its line). Empty when they may go.
std::string ScritturaIntoccabile(zel::db::Transaction& tr, int ID_DOC) {
    bool libro = false, registro = false, bloccata = false;
    zel::db::Statement s(tr, "Select Coalesce(STAMPATO, 0), Coalesce(STAMIVA, 0), Coalesce(BLOCCO, 0) From PN "
                             "Where ID_DOC = :D");
    s.Set("D", ID_DOC);
    while (s.Next()) {
        libro = libro || s.GetInt64(0) == 1;
        registro = registro || s.GetInt64(1) == 1;
        bloccata = bloccata || s.GetInt64(2) == 1;
    }
    const std::string prefisso = "Impossibile cancellare il documento perché la sua scrittura di prima nota ";
    std::string r;
    auto aggiungi = [&](const char* t) { r += (r.empty() ? "" : "\n") + prefisso + t; };
    if (libro) aggiungi("è già stata stampata sul libro giornale");
    if (registro) aggiungi("è già stata stampata sul registro iva");
    if (bloccata) aggiungi("è bloccata");
    return r;
}
}  // namespace

bool TDocumento::CancellaPrimaNota(zel::db::Transaction& tr, zel::db::Transaction* seguente) {
    if (doc_.FID_DOC < 1) return false;
    // The books already printed and a locked entry are never rewritten by a delete.
    if (const std::string motivo = ScritturaIntoccabile(tr, doc_.FID_DOC); !motivo.empty()) {
        Attenzione(motivo);
        return false;
    }
    std::vector<int> scritture;
    {
        zel::db::Statement s(tr, "Select ID_PN From PN Where ID_DOC = :D");
        s.Set("D", doc_.FID_DOC);
        while (s.Next()) scritture.push_back(s.GetInt(0));
    }
    // Paid here or, working on the previous year, paid in the following one.
    TAnnoSeguente anni(tr, seguente);
    for (int id : scritture)
        if (anni.ControllaScadenzaPagataAnnoSeguente(id)) {
            Attenzione("Esistono scadenze legate a questo documento che risultano pagate.\nCancellare le scritture relative a "
                       "questi pagamenti  prima di cancellare questo documento");
            return false;
        }
    for (int id : scritture) anni.CancellaScadenzeScrittura(id);
    zel::db::Statement d(tr, " Delete from PN where ID_DOC=:ID_DOC");
    d.Set("ID_DOC", doc_.FID_DOC);
    d.Execute();
    return true;
}

void TDocumento::RiallineaNumerazione(zel::db::Transaction& tr, int ID_NUM, int anno) {
    if (ID_NUM < 1 || anno < 1) return;
    zel::db::Statement m(tr,
                         "Select Max(D.NUMDOC) From DOCMAST D Join NOMEDOC N On N.ID_NOMEDOC = D.ID_NOMEDOC "
                         "Where N.ID_NUM = :S And D.ID_DOC <> :D And Extract(Year From D.DATDOC) = :A");
    m.Set("S", ID_NUM);
    m.Set("D", doc_.FID_DOC);
    m.Set("A", anno);
    const int massimo = m.Next() && !m.IsNull(0) ? static_cast<int>(m.GetInt64(0)) : 0;
    zel::db::Statement u(tr, "Update NUMERAZIONE Set NUM = :N Where ID_NUM = :S And Coalesce(NUM, 1) <> :N");
    u.Set("N", massimo + 1);
    u.Set("S", ID_NUM);
    u.Execute();
}

bool TDocumento::EliminaDocumento() {
    const int id = doc_.FID_DOC;
    // A trial invoice goes inside its run, which undoes it: its number is not the
    // series', it has no entries and nothing of the following year.
    const bool prova = FatturaDiProva(doc_);
    std::unique_ptr<TSQLConnection> seguente = amb_.AnnoSeguente && !prova ? amb_.AnnoSeguente() : nullptr;
    std::optional<zel::db::Transaction> trSeguente;
    if (seguente) trSeguente.emplace(seguente->Connessione());
    TTransazioneDati t(amb_.Rec.Connessione(), 0, prova);
    if (!CancellaPrimaNota(t.Tr(), trSeguente ? &*trSeguente : nullptr)) return false;
    if (!prova) RiallineaNumerazione(t.Tr(), SerieDi(t.Tr(), doc_.FID_NOMEDOC), AnnoDi(doc_.FDATDOC));
    if (doc_.FID_TIPODOC == 10) {
        zel::db::Statement f(t.Tr(), "update docmast set flag=0 where flag=:P");
        f.Set("P", id);
        f.Execute();
    }
    for (const char* sql : {"Delete From DOCMAST_NUMERI Where ID_DOC = :D", "Delete From DOCMAST_SCONTI Where ID_DOC = :D"}) {
        zel::db::Statement n(t.Tr(), sql);
        n.Set("D", id);
        n.Execute();
    }
    zel::db::Statement d(t.Tr(), "Delete from Docmast where ID_DOC=:ID_DOC");
    d.Set("ID_DOC", id);
    d.Execute();
    Conferma(t, trSeguente ? &*trSeguente : nullptr);
    doc_ = rDOCMAST();
    stato_ = TStatoDoc::stBrowse;
    return true;
}

int TDocumento::Cancellazione() {
    const int id = doc_.FID_DOC;
    if (id <= 0) return id;
    if (doc_.FID_TIPODOC == 0 && doc_.FFLAG >= 1) {
        Attenzione("Impossibile cancellare il DDT perchè già fatturato, per cancellarlo prima cancellare la fattura "
                   "differita");
        return id;
    }
    int statosdi = 0;
    Lettura(amb_.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement p(tr, "Select STATOSDI From PN Where ID_DOC = :D");
        p.Set("D", id);
        if (p.Next() && !p.IsNull(0)) statosdi = static_cast<int>(p.GetInt64(0));
    });
    if (StatoSdiBloccante(statosdi)) {
        Attenzione("Impossibile cancellare il documento perchè già inviato a SDI");
        return id;
    }
    // Said before the question; the delete's own transaction checks again.
    std::string intoccabile;
    Lettura(amb_.Rec.Connessione(), [&](zel::db::Transaction& tr) { intoccabile = ScritturaIntoccabile(tr, id); });
    if (!intoccabile.empty()) {
        Attenzione(intoccabile);
        return id;
    }
    std::string data;
    if (doc_.FDATDOC) data = zel::FormatDateTime("dd/mm/yyyy", *doc_.FDATDOC);
    if (!amb_.Domanda || !amb_.Domanda("Attenzione !", "Cancellare il documento: n° " + std::to_string(doc_.FNUMDOC) +
                                                           " " + zel::Trim(doc_.FALFADOC) + " del " + data + " ?"))
        return -1;
    try {
        if (!EliminaDocumento()) return id;
    } catch (const std::exception& e) {
        Attenzione(std::string("il documento non è stato cancellato ?\n") + e.what());
        return id;
    }
    return id;
}

}  // namespace zelvora
