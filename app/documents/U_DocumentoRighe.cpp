// The document's rows: prices, quantities, items and kits, VAT codes, batches, moving rows.
#include "app/documents/U_Documento.h"

#include "app/stock/U_DistintaBase.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/core/U_ZelFunctionChiavi.h"
#include "app/core/U_ZelFunctionIva.h"
#include "app/documents/internal/Documento.h"
#include "app/records/U_ObjAAA_DEFAULT.h"
#include "app/records/U_ObjArticolo.h"
#include "app/records/U_ObjIva.h"
#include "app/records/U_ObjUm.h"
#include "platform/core/DateTime.h"
#include "platform/core/Errors.h"
#include "platform/core/Text.h"

namespace zelvora {

using namespace documento;

namespace {
// Prices are kept with five decimals.
constexpr std::int64_t Scala5 = 100000;
// 1 + rate as millionths: 22 % is 1220000.
constexpr std::int64_t Milione = 1000000;

// n / d rounded to the nearest integer, halves away from zero (d > 0).
__int128 DividiArrotonda(__int128 n, __int128 d) {
    // Integer division truncates toward zero, so the remainder decides the last step: -7 / 2 gives
    // q = -3 and r = 1 once made positive, 2 * 1 >= 2, and q becomes -4.
    __int128 q = n / d, r = n % d;
    if (r < 0) r = -r;
    if (2 * r >= d) q += n < 0 ? -1 : 1;
    return q;
}

// Turns a price into whole hundred-thousandths, 12.345 into 1234500, so that the VAT arithmetic
// runs on integers and not on binary fractions.
std::int64_t Prezzo5(double prezzo) { return std::llround(static_cast<long double>(prezzo) * Scala5); }
double DaPrezzo5(__int128 v) { return static_cast<double>(static_cast<long double>(v) / Scala5); }

long double Decimale(zel::Currency c) { return static_cast<long double>(c.Raw()) / zel::Currency::Scale; }
}  // namespace

// Net price to price with VAT, to five decimals. At 22 % the rate's raw value is 220000, already
// in millionths: 10.00 is 1000000, times 1220000, divided by 1000000, gives 1220000, that is
// 12.20.
double PrezzoIvatoDa(double prezzo, zel::Currency aliquota) {
    const __int128 uno = Milione + aliquota.Raw();  // the rate's 4 decimals, scaled by 100
    return DaPrezzo5(DividiArrotonda(static_cast<__int128>(Prezzo5(prezzo)) * uno, Milione));
}

// The inverse of PrezzoIvatoDa. 10.00 at 22 % gives 8.19672, and the five decimals are enough for
// the way back to reach 10.00000 again.
double PrezzoNettoDa(double prezzoIvato, zel::Currency aliquota) {
    const __int128 uno = Milione + aliquota.Raw();
    if (uno <= 0) return prezzoIvato;  // no rate divides by nothing
    return DaPrezzo5(DividiArrotonda(static_cast<__int128>(Prezzo5(prezzoIvato)) * Milione, uno));
}

// With p = 10, q = 3 and s = 10 the raw values are 100000, 30000 and 100000: pq is 3000000000,
// times 900000 is 2700000000000000, and dividing by 10^12 leaves 2700 cents, 27.00. A result that
// does not fit a Currency throws instead of wrapping.
zel::Currency ImportoRigaDocumento(zel::Currency p, zel::Currency q, zel::Currency s) {
    // p × q × (100 − s) / 100 exactly, then once to cents.
    __int128 pq = 0, n = 0;
    const bool fuori = __builtin_mul_overflow(static_cast<__int128>(p.Raw()), static_cast<__int128>(q.Raw()), &pq) ||
                       __builtin_mul_overflow(pq, static_cast<__int128>(100 * zel::Currency::Scale) - s.Raw(), &n);
    // The product carries four decimals from each factor and two from the percentage, fourteen in
    // all; dividing by 10^12 leaves the two of the cents.
    const __int128 centesimi = fuori ? 0 : DividiArrotonda(n, static_cast<__int128>(1000000) * 1000000);
    // Here n is reused for the result: cents times 100 is the raw value with four decimals.
    if (fuori || __builtin_mul_overflow(centesimi, static_cast<__int128>(100), &n) || n > INT64_MAX || n < INT64_MIN)
        throw zel::OverflowError("Importo della riga fuori dall'intervallo: " + p.ToString() + " x " + q.ToString());
    return zel::Currency::FromRaw(static_cast<std::int64_t>(n));
}

// Reads the rate of the code now in the row, so FID_IVA must be set before either price is derived
// from the other.
zel::Currency TDocumento::AliquotaRiga(const rDOCDET& r) const { return TDbIVA(amb_.Rec, r.FID_IVA).Aliquota(); }

// The net and the VAT amount are worked out separately, each from its own price, so callers must
// bring FPREZZO and FPREZZOIVATO into step first. Both prices and the quantity pass through the
// company's decimals before they are multiplied.
void TDocumento::CalcolaRiga(rDOCDET& r) {
    const int decimali = DecimaliAzienda(5, 2);
    const int decimaliQuantita = DecimaliAzienda(6, 1);
    const zel::Currency p = ArrotondaImporto(r.FPREZZO, decimali);
    const zel::Currency pi = ArrotondaImporto(r.FPREZZOIVATO, decimali);
    const zel::Currency q = ArrotondaQuantita(Decimale(r.FQUANTITA), decimaliQuantita);
    r.FIMPONIBILE = ImportoRigaDocumento(p, q, r.FSCONTOCAL);
    r.FIMPORTO = ImportoRigaDocumento(pi, q, r.FSCONTOCAL);
}

// A setting outside 0 to 10 is ignored: 12 with a default of 2 gives 2.
int TDocumento::DecimaliAzienda(int id, int def) {
    const int d = ImpostazioneApp(id, def);
    return d >= 0 && d <= 10 ? d : def;
}

void TDocumento::Ricalcola(rDOCDET& r) {
    CalcolaRiga(r);
    r.FPROV = Arrotonda(r.FIMPONIBILE * r.FPERC_PROV / 100, 2);
}

zel::Currency TDocumento::QuantitaNuovaRiga() { return zel::Currency::FromInt(ImpostazioneApp(4, 1)); }

// A row with the defaults only, not yet in the document. The customer's discount is put on it only
// if the setting asks for it, the text is not blank and FSCONTO_CLI_MAFAT is zero.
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

// Looks in the document's list, then in the customer's second one. On return fix is the list
// consulted last and qta comes from that same list; a zero price means that neither had one.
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
            // A missing row and a null price both give zero, and zero is what sends the search on
            // to the second list.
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

// Looks for a discount that depends on the quantity and combines it with the customer's. When none
// is found the row keeps the discount it had, so this must run after any discount from the price
// list.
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

// Tests the net amount, so the row must already have been through Ricalcola. A row worth zero may
// go without a VAT code.
bool TDocumento::RigaConIva(const rDOCDET& r) const {
    if (r.FIMPONIBILE.IsZero() || r.FID_IVA >= 1) return true;
    Attenzione("Attenzione inserire l'aliquota iva");
    return false;
}

// Adds the item, warns about its stock, then adds the components of its bill below it. The row is
// looked up again by position at the end, because the rows added meanwhile may have moved the
// vector's storage and a reference taken earlier would dangle.
rDOCDET& TDocumento::AggiungiArticolo(int ID_AAA, std::optional<zel::Currency> q) {
    const std::size_t pos = doc_.FDOCDET.size();
    const zel::Currency quantita = q ? *q : QuantitaNuovaRiga();
    // The path starts with the item itself, so a bill that lists its own head is caught at the
    // first level.
    std::vector<int> percorso{ID_AAA};
    RigaArticolo(ID_AAA, quantita, false);
    ControllaGiacenza(ID_AAA, doc_.FDOCDET.at(pos).FID_M, quantita);
    EsplodiDistinta(ID_AAA, quantita, percorso);
    RicalcolaTotali();
    return doc_.FDOCDET.at(pos);
}

// Adds the components depth first, so each one is followed by its own. Quantities multiply going
// down: 2 kits with 3 of a component, itself made of 4 pieces, give rows of 6 and 24.
void TDocumento::EsplodiDistinta(int kit, zel::Currency n, std::vector<int>& percorso) {
    struct Componente {
        int ID_AAA;
        zel::Currency QUAN;
    };
    // The components are collected first and the rows added after the read has ended, since
    // RigaArticolo opens reads of its own.
    std::vector<Componente> componenti;
    bool esplodi = false, prezzoZero = false;
    Lettura(amb_.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement a(tr, "Select Coalesce(DETTAGL, 0), Coalesce(DISTBASE, 0), Coalesce(P_DETTAGL, 0) From AAA "
                                 "Where ID_AAA = :A");
        a.Set("A", kit);
        if (!a.Next()) return;
        esplodi = a.GetInt64(0) == 1 && a.GetInt64(1) == 0;
        // The kit directly above decides whether its components are added at price zero; each
        // level reads its own flag again.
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
        // Only the ancestors stay on the path: the component is taken off after its own bill, so
        // the same item may appear again in another branch without being taken for a loop.
        percorso.push_back(c.ID_AAA);
        EsplodiDistinta(c.ID_AAA, c.QUAN * n, percorso);
        percorso.pop_back();
    }
}

// Only warns and never stops the caller. Items whose SOTTSC is not 1 are skipped, as are
// quantities of zero or less. Messages are shown after the read has ended, so no transaction stays
// open while the user looks at them.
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
        // Without a warehouse on the row, the item's own is used.
        if (magazzino == 0) magazzino = static_cast<int>(a.GetInt64(0));
        // An item heading a bill is checked through its components, all at once.
        if (HaDistinta(tr, ID_AAA)) {
            distinta = true;
            // The namespace is spelled out because the member function of the same name would hide
            // the free one. When AllarmeDistinta is set the shortage is not computed here, as the
            // callback gets the item and the quantity.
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

// Builds a complete item row and appends it to the document. CambiaArticolo relies on finding it
// last. Totals are not recalculated, so a caller can add a whole kit and do that once.
void TDocumento::RigaArticolo(int ID_AAA, zel::Currency quantita, bool prezzoZero) {
    rDOCDET r = NuovaRiga();
    r.SetID_AAA(amb_.Rec, ID_AAA);
    r.FQUANTITA = quantita;
    int fix = 0;
    zel::Currency qta;
    const zel::Currency prezzo = PrezzoDaListino(ID_AAA, fix, qta);
    r.FFIX = fix;
    // The list's QTA is applied as a discount; the quantity discount on the next line comes later
    // and may replace it.
    if (!qta.IsZero()) r.SetSCONTO(Cifra(qta));
    ScontoQuantitaRiga(r, quantita);
    const TdbArticolo a(amb_.Rec, ID_AAA);
    r.FPERC_PROV = a.GetProv(fix);
    // The VAT code comes before the prices because AliquotaRiga reads it from the row.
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
    // The document type's warehouses win when set; otherwise both fall back to the item's one.
    // They are written on the stored row, after AggiungiRiga.
    nuova.FID_M = doc_.Fnomedoc_id_m >= 1 ? doc_.Fnomedoc_id_m : a.ID_M();
    nuova.FID_M2 = doc_.Fnomedoc_id_m2 >= 1 ? doc_.Fnomedoc_id_m2 : a.ID_M();
    calcolaAspetto_ = true;
}

namespace {
// Blank parts are skipped, so no double spaces arise: "Maglia", "", "Rosso", "" gives "Maglia
// Rosso".
std::string DescrizioneArticolo(const TdbArticolo& a) {
    std::string d;
    for (const std::string& p : {a.DES(), a.TAGLIA(), a.COLORE(), a.ALTRO()}) {
        const std::string t = zel::Trim(p);
        if (!t.empty()) d += (d.empty() ? "" : " ") + t;
    }
    return d;
}
}  // namespace

// Works out what the item would bring, with the same list search as RigaArticolo, without touching
// the document. The price includes VAT when the document's prices do; discounts are left out.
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

// Lets RigaArticolo build the new row at the end, takes it off and puts it in the old one's place.
// Price, discount and VAT are therefore the new item's, while quantity and identity stay the old
// row's. The item's bill is not exploded here.
void TDocumento::CambiaArticolo(std::size_t riga, int ID_AAA) {
    // A copy, not a reference: RigaArticolo appends to the same vector and may move its rows.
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
        // A saved row is queued in lottiDaRilasciare_; one that never reached the database is
        // released at once.
        if (vecchia.FID_DOCDET > 0) lottiDaRilasciare_.push_back(vecchia);
        else RilasciaLotto(vecchia);
    }
    doc_.FDOCDET[riga] = nuova;
    ControllaGiacenza(ID_AAA, nuova.FID_M, q);
    RicalcolaTotali();
}

// FID_AAA is -1 for a free row and 0 for an item row still without its item. Price, quantity and
// VAT stay as they are.
void TDocumento::CambiaTipoRiga(std::size_t riga, bool libera) {
    rDOCDET& r = doc_.FDOCDET.at(riga);
    if (libera) {
        // The item's description must be copied before FID_AAA changes, because DescrizioneRiga
        // would then read the note instead.
        if (r.FID_AAA > 0) r.FMEMO = Taglia(DescrizioneRiga(riga), 1000);
        r.FID_AAA = -1;
    } else {
        r.FMEMO.clear();
        r.FID_AAA = 0;
    }
}

// Turns a free row into an item row or the reverse, after asking; without a Domanda the answer is
// no. A row still without an item has nothing to lose and returns false unasked.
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

// On an item row the text comes from the item's record, so the change is ignored there.
void TDocumento::CambiaDescrizione(std::size_t i, const std::string& descrizione) {
    rDOCDET& r = doc_.FDOCDET.at(i);
    if (r.FID_AAA < 1) r.FMEMO = descrizione;
}

// A code below 1 means that none was given and passes. Otherwise the record is loaded and must
// carry the code asked for.
bool TDocumento::IvaEsistente(int ID_IVA) const {
    if (ID_IVA < 1 || TDbIVA(amb_.Rec, ID_IVA).ID_IVA() == ID_IVA) return true;
    Attenzione("Codice iva inesistente: " + std::to_string(ID_IVA));
    return false;
}

// The row enters the document only after both VAT checks, so a false leaves the document as it
// was.
bool TDocumento::AggiungiRigaLibera(const std::string& descrizione, zel::Currency prezzo,
                                    std::optional<zel::Currency> quantita, int ID_IVA) {
    if (!IvaEsistente(ID_IVA)) return false;
    rDOCDET r = NuovaRiga();
    r.FID_AAA = -1;
    r.FMEMO = descrizione;
    // The company's free-row defaults, unless typed: VAT code under the document's
    // treatment, unit (RLum) and quantity (RLq).
    const int rl = IvaRigheLibere();
    if (ID_IVA >= 1)
        r.FID_IVA = ID_IVA;
    else if (rl >= 1)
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
    // FFIX holds the list the price came from; -1 marks a price that came from none.
    r.FFIX = -1;
    Ricalcola(r);
    if (!RigaConIva(r)) return false;
    doc_.AggiungiRiga(r);
    RicalcolaTotali();
    return true;
}

// On a type 10 document a pasted row is tied through FID_FATT with FID_DOC at 0, so RigaDiDdt does
// not count it as a delivery note's row and it can be deleted. The amounts it brings are kept, not
// recalculated.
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
    // The new code goes in first, since AliquotaRiga reads it. From 22 % to 10 %, a typed 12.20
    // with VAT stays and the net goes from 10.00 to 11.09091.
    r.FID_IVA = ID_IVA;
    const zel::Currency aliquota = AliquotaRiga(r);
    if (doc_.FIVAINC == 1)
        r.FPREZZO = PrezzoNettoDa(r.FPREZZOIVATO, aliquota);
    else
        r.FPREZZOIVATO = PrezzoIvatoDa(r.FPREZZO, aliquota);
    Ricalcola(r);
}

// The list is stored even if the question is declined, so rows added later use it; only a yes
// reprices the rows already there. Free rows keep their price and item rows their discount.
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

// The stock check only warns, so the quantity changes in any case. Discount, packages and weight
// follow the quantity, and Ricalcola must come after them.
void TDocumento::CambiaQuantita(std::size_t i, zel::Currency q) {
    rDOCDET& r = doc_.FDOCDET.at(i);
    if (r.FID_AAA > 0) ControllaGiacenza(r.FID_AAA, r.FID_M, q);
    r.FQUANTITA = q;
    ScontoQuantitaRiga(r, q);
    // A document that carries the customer's discount on every row (CP -1): a row
    // without a discount takes it.
    const std::string cliente = zel::Trim(doc_.FSCONTO_CLI);
    // After the quantity discount, so that the customer's fills only a row still without one.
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

// An unchanged number returns early, so calcolaColli_ is not raised for nothing.
void TDocumento::CambiaColli(std::size_t i, int colli) {
    rDOCDET& r = doc_.FDOCDET.at(i);
    if (colli == r.FCOLLI) return;
    r.FCOLLI = colli;
    calcolaColli_ = true;
    RicalcolaTotali();
}

// Adds a text row with no price, quantity or VAT code; its zero amount keeps it out of the totals.
// With 3 rows and i = 0 it is appended at index 3 and moved to 1. For the last row it is already
// in place, and on a type 10 document SpostaRighe refuses, so it stays at the end.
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
    // Integer division drops the decimals: 2.9 gives 2 packages.
    CambiaColli(i, static_cast<int>(Q3.Raw() / zel::Currency::Scale));
    CambiaQuantita(i, quantita);
}

// No recalculation is needed, as neither field enters the row's amount.
void TDocumento::CambiaUM(std::size_t i, int ID_UM) {
    rDOCDET& r = doc_.FDOCDET.at(i);
    r.FID_UM = ID_UM;
    r.FQ4 = TDbUM(amb_.Rec, ID_UM).ALTRO();
}

// The net weight becomes the quantity: 100 gross with 4 tares of 2.5 gives 90.
void TDocumento::CambiaLordoTara(std::size_t i, zel::Currency lordo, zel::Currency numero, zel::Currency tara) {
    CambiaQuantita(i, lordo - numero * tara);
}

// Without a batch the result is empty. If the batch's record is not found, the id is returned with
// the other fields unset.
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

// Writes one field of the row's batch, creating the batch if the row has none. Since an existing
// one is updated in place, other rows that use the same batch see the change too.
void TDocumento::CambiaLotto(std::size_t i, TCampoLotto campo, const std::string& valore) {
    rDOCDET& r = doc_.FDOCDET.at(i);
    if (!LottoInVendita()) {
        // With batches in sales switched off, text is ignored and only an empty value acts,
        // detaching the row from its batch.
        if (zel::Trim(valore).empty()) r.FID_LOTTO = 0;
        return;
    }
    // A column name cannot be bound as a parameter, so it comes from these four literals; the
    // value itself is bound.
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
    // Only after the commit, so a failed write does not leave the row pointing to a batch that was
    // never stored.
    r.FID_LOTTO = id;
}

// Hands CancellaLotto a one-row dataset in memory, with just the class and the batch. A failure is
// reported and not thrown, so the change to the rows that led here still goes on.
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
    // The price no longer comes from a list.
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
    // The comparison is made at Currency's four decimals, so confirming the shown price changes
    // nothing: a stored 8.19672 shown as 8.1967 keeps its fifth decimal, and FFIX keeps its list.
    if (p == zel::Currency::FromDouble(ivato ? r.FPREZZOIVATO : r.FPREZZO)) return;
    if (ivato)
        CambiaPrezzoIvato(i, p);
    else
        CambiaPrezzo(i, p);
}

// True on a type 10 document for a row that belongs to another one, which EliminaRiga refuses to
// delete.
bool TDocumento::RigaDiDdt(std::size_t i) const {
    const rDOCDET& r = doc_.FDOCDET.at(i);
    return doc_.FID_TIPODOC == 10 && r.FID_DOC > 0 && r.FID_DOC != doc_.FID_DOC;
}

bool TDocumento::EliminaRiga(std::size_t i) {
    if (RigaDiDdt(i)) {
        Attenzione("Impossibile cancellare riga che proviene da un DDT");
        return false;
    }
    // A copy, because the batch is dealt with after the row has left the vector.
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

// Moves n rows from da to before the row now at prima, counted before the move; prima equal to the
// size means the end. In A B C D, moving index 3 before 1 gives A D B C, and index 0 before 3
// gives B C A D. A target inside the block moves nothing and still returns true.
bool TDocumento::SpostaRighe(std::size_t da, std::size_t n, std::size_t prima) {
    std::vector<rDOCDET>& righe = doc_.FDOCDET;
    // Type 10 documents are refused, as are an empty block and positions past the end.
    if (doc_.FID_TIPODOC == 10 || n == 0 || da + n > righe.size() || prima > righe.size()) return false;
    const auto inizio = righe.begin() + static_cast<std::ptrdiff_t>(da);
    const auto fine = inizio + static_cast<std::ptrdiff_t>(n);
    const auto dove = righe.begin() + static_cast<std::ptrdiff_t>(prima);
    if (dove < inizio) std::rotate(dove, inizio, fine);
    else if (dove > fine) std::rotate(inizio, fine, dove);
    // FORD is numbered again from 1 over all rows, so it follows the order in memory.
    for (std::size_t i = 0; i < righe.size(); ++i) righe[i].FORD = static_cast<int>(i) + 1;
    return true;
}

}  // namespace zelvora
