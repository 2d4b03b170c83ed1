// The document's head: charges, discounts, carrier and transport sheet, date, customer,
// document name, VAT code, charges, payment and destination; the layout and contacts.
#include "app/documents/U_Documento.h"

#include <array>

#include "app/core/U_CacheImpostazioni.h"
#include "app/core/U_RigheApp.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "app/core/U_ZelFunctionIva.h"
#include "app/documents/U_Numerazione.h"
#include "app/documents/U_RecordLaterali.h"
#include "app/documents/internal/Documento.h"
#include "app/records/U_ObjAAA_DEFAULT.h"
#include "app/records/U_ObjAD.h"
#include "app/records/U_ObjArticolo.h"
#include "app/records/U_ObjCliente.h"
#include "app/records/U_ObjVettori.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"

namespace zelvora {

using namespace documento;

void TDocumento::ImpostaSpesa(int k, zel::Currency importo) {
    zel::Currency* sp[] = {&doc_.FSP1, &doc_.FSP2, &doc_.FSP3};
    // k counts from 1, as the fields are named. Anything outside 1 to 3 returns before the array
    // is indexed, and the totals are then not recalculated either.
    if (k < 1 || k > 3) return;
    *sp[k - 1] = importo;
    RicalcolaTotali();
}

// Stores the percentage of charge k and turns it into an amount on the goods total as it stands
// now: 5 on an FTOTMERCE of 200.00 gives 10.00, rounded to the decimals that DecimaliAzienda
// returns.
void TDocumento::ImpostaPercentualeSpesa(int k, zel::Currency perc) {
    zel::Currency* sp[] = {&doc_.FSP1, &doc_.FSP2, &doc_.FSP3};
    zel::Currency* per[] = {&doc_.FSP1_PER, &doc_.FSP2_PER, &doc_.FSP3_PER};
    if (k < 1 || k > 3) return;
    *per[k - 1] = perc;
    // A zero percentage leaves the amount alone, so a figure entered through ImpostaSpesa survives
    // when the percentage is cleared.
    if (!perc.IsZero())
        *sp[k - 1] = Arrotonda(perc * doc_.FTOTMERCE / 100, DecimaliAzienda(5, 2));
    RicalcolaTotali();
}

void TDocumento::ImpostaIvaSpesa(int k, int ID_IVA) {
    int* iva[] = {&doc_.FSP1_IVA, &doc_.FSP2_IVA, &doc_.FSP3_IVA};
    // An unknown VAT code is refused here, so the charge keeps the code it had. An accepted code
    // is stored as given, without passing through IvaRiga.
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
    // The numeric form is worked out from the text already cut to 20 characters, not from the
    // argument, so the two stored fields agree with each other.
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
    // Marks the weight as set through this method; the flag has to go with the value. The sheet,
    // if there is one, gets the same weight straight after.
    pesoDigitato_ = true;
    DatiSuScheda(SchedaPeso);
}

// Returns the transport sheet, creating it on the first call and filling it from what the document
// already holds. Later calls return the existing sheet untouched, so changes made on it are kept.
// The reference points into doc_ and is good only while that sheet exists.
rSCHEDA_TRASPORTO& TDocumento::ApriSchedaTrasporto() {
    if (!doc_.FSCHEDA_TRASPORTO) {
        // The sheet must exist before the next two calls, since both return at once when there is
        // none.
        doc_.FSCHEDA_TRASPORTO.emplace();
        DatiSuScheda(SchedaData | SchedaPeso | SchedaAspetto | SchedaDestinazione);
        VettoreSuScheda();
    }
    return *doc_.FSCHEDA_TRASPORTO;
}

void TDocumento::ImpostaVettore(int ID_SPE) {
    // Choosing the same carrier again does nothing, so carrier details changed on the sheet are
    // not overwritten from the record.
    if (ID_SPE == doc_.FID_SPE) return;
    doc_.FID_SPE = ID_SPE;
    VettoreSuScheda();
}

// Copies the carrier's details from its record to the sheet. It needs both an open sheet and a
// carrier id of at least 1. ApriSchedaTrasporto calls it as well, which is how a carrier chosen
// before the sheet existed gets there.
void TDocumento::VettoreSuScheda() {
    if (!doc_.FSCHEDA_TRASPORTO || doc_.FID_SPE < 1) return;
    const TDbVettori v(amb_.Rec, doc_.FID_SPE);
    rSCHEDA_TRASPORTO& s = *doc_.FSCHEDA_TRASPORTO;
    s.SetVET_RAG(zel::Trim(v.RAG()));
    std::string indirizzo;
    // Blank parts are skipped, so no double spaces arise: "Via Roma 1", "", "Torino" become "Via
    // Roma 1 Torino".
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

// Copies the chosen document fields to the sheet, one way only. The argument is a set of bit
// flags, so a setter refreshes just its own field and leaves the others as they are on the sheet.
// Without a sheet it does nothing, which lets the setters call it unconditionally.
void TDocumento::DatiSuScheda(unsigned cosa) {
    if (!doc_.FSCHEDA_TRASPORTO) return;
    rSCHEDA_TRASPORTO& s = *doc_.FSCHEDA_TRASPORTO;
    if (cosa & SchedaData) s.SetDATA(doc_.FDATDOC);
    if (cosa & SchedaPeso) s.SetQ_PE(doc_.FPESO);
    if (cosa & SchedaAspetto) s.SetTIPOLOGIA(doc_.FASPETTOEST);
    // With no destination the unloading place on the sheet is left as it is, and no record is
    // read.
    if ((cosa & SchedaDestinazione) && doc_.FID_DES > 0)
        s.SetLUOGO_SCARICO(zel::Trim(TDbDestinazione(amb_.Rec, doc_.FID_DES).FLOCALITA));
}
// Returns the layout bytes stored for a document name. If several rows share the name, the one
// with the lowest ID_GRIGLIE is used; no row or a null column gives an empty string.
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
    // The update goes first and its row count decides: only when no row has this document name is
    // one inserted. Both run in the same transaction, and the commit comes after either path.
    if (t.Tr().Execute("Update GRIGLIE Set IMPOSTAZIONI = :I, ID_TIPODOC = :T Where ID_NOMEDOC = :N",
                       {{"I", b}, {"T", ID_TIPODOC}, {"N", ID_NOMEDOC}}) == 0)
        t.Tr().Execute("Insert Into GRIGLIE (IMPOSTAZIONI, ID_TIPODOC, ID_NOMEDOC) Values (:I, :T, :N)",
                       {{"I", b}, {"T", ID_TIPODOC}, {"N", ID_NOMEDOC}});
    t.Commit();
}

// Adds the phrase to the appearance text unless it is already there, ignoring case: "Scatola" with
// "SCATOLA" stays "Scatola", while "Scatola" with "fragile" becomes "Scatola fragile". Applying
// the same phrase twice therefore adds it once. The outer trim removes the leading space when the
// appearance is empty.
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
                // The first non-blank contact is the fallback, and a row with PRE = 1 replaces it.
                // For A, B with PRE = 1, then C, the preferred one is B; with several flagged rows
                // the last one wins.
                if (valori.empty() || (!s.IsNull(1) && s.GetInt64(1) == 1)) preferito = v;
                valori.push_back(v);
            }
        };
        leggi("Select NUM, PRE From TELEFONI Where CHI = 'C' And ID_CHI = :ID Order By ID_TEL", c.Telefoni, c.TelPre);
        leggi("Select EMAIL, PRE From EMAIL Where CHI = 'C' And ID_CHI = :ID Order By ID_EMAIL", c.Email, c.EmailPre);
    });
    return c;
}
void TDocumento::ImpostaData(zel::TDateTime data) {
    // Only the day counts: the same day with another time returns early and keeps the stored
    // value, with no second check against the financial year.
    if (doc_.FDATDOC && zel::DateOf(*doc_.FDATDOC) == zel::DateOf(data)) return;
    doc_.FDATDOC = data;
    DatiSuScheda(SchedaData);
    // A document whose FCS contains a '1' skips the financial year check. The date is already
    // stored by now, so the check does not decide whether it is taken.
    if (doc_.FCS.find('1') != std::string::npos) return;
    const TEsercizio es = EsercizioAzienda(amb_.Rec);
    if (es.Inizio && es.Fine) controlloDataDoc(data, *es.Inizio, *es.Fine, amb_.Attenzione);
}

// Changes the customer and then reapplies what depends on it. SetID_CLI must come first, because
// the later steps take the VAT, payment and destination ids from doc_ after it has run. The totals
// are recalculated once, at the end.
void TDocumento::ImpostaCliente(int ID_CLI) {
    if (ID_CLI > 0 && amb_.ChiediPiva) amb_.ChiediPiva(ID_CLI);
    const int vettore = doc_.FID_SPE;
    doc_.SetID_CLI(amb_.Rec, ID_CLI);
    // SetID_CLI can change the carrier directly in doc_, bypassing ImpostaVettore, so the sheet
    // has to be refreshed here. With the same carrier its details on the sheet stay as they are.
    if (doc_.FID_SPE != vettore) VettoreSuScheda();
    ApplicaIva(doc_.FID_IVA);
    ImpostaPagamento(doc_.FID_PAG);
    ImpostaDestinazione(doc_.FID_DES);
    if (ID_CLI > 0 && amb_.NotaCliente && TdbCliente(amb_.Rec, ID_CLI).ALARM() == 1) amb_.NotaCliente(ID_CLI);
    RicalcolaTotali();
}

void TDocumento::ImpostaNomeDoc(int ID_NOMEDOC) {
    // The number and the four entry ids are saved before SetID_NOMEDOC, which can overwrite them:
    // the number may have to be put back, and the ids show which entries changed.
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
    // The payment is applied again because its costs depend on the document type, which may have
    // changed with the name.
    ImpostaPagamento(doc_.FID_PAG);
    RicalcolaTotali();
}

// Brings the existing rows into line with the current document name. It reads the name's values
// from doc_, so it must run after SetID_NOMEDOC.
void TDocumento::ApplicaNomeDocARighe() {
    for (rDOCDET& r : doc_.FDOCDET) {
        int mag = 0;
        if (r.FID_AAA > 0 && (doc_.Fnomedoc_id_m < 1 || doc_.Fnomedoc_id_m2 < 1)) mag = TdbArticolo(amb_.Rec, r.FID_AAA).ID_M();
        // The document name's value wins, and the article's ID_M fills in for each one that is
        // missing. With Fnomedoc_id_m 3, Fnomedoc_id_m2 0 and an article whose ID_M is 7, the row
        // gets 3 and 7. A row without an article falls back to 0.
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

int TDocumento::IvaRigheLibere() {
    const int rl = ImpostazioneApp(68, 0);  // RLiva
    // Setting 68 takes precedence; 0, which is also what a blank or unreadable setting yields,
    // means the code from the defaults record.
    return rl != 0 ? rl : TdbAAA_DEFAULT(amb_.Rec).ID_IVA();
}

void TDocumento::ImpostaIva(int ID_IVA) {
    ApplicaIva(ID_IVA);
    RicalcolaTotali();
}

// Applies a document VAT code to charges and rows without recalculating the totals, so
// ImpostaCliente can use it among other changes. The caller must recalculate afterwards. FID_IVA
// is stored first because IvaRiga reads it.
void TDocumento::ApplicaIva(int ID_IVA) {
    doc_.FID_IVA = ID_IVA;
    doc_.FSP1_IVA = IvaRiga(doc_.FSP1_IVA);
    doc_.FSP2_IVA = IvaRiga(doc_.FSP2_IVA);
    doc_.FSP3_IVA = IvaRiga(doc_.FSP3_IVA);
    const int rl = IvaRigheLibere();
    for (rDOCDET& r : doc_.FDOCDET) {
        int codice = r.FID_IVA;
        if (r.FID_AAA < 1) {
            // With no code configured for free rows, they keep the one they have.
            if (rl < 1) continue;
            codice = IvaRiga(rl);
        } else {
            // Starts from the article's own code, not the row's current one, so the result does
            // not depend on VAT codes applied earlier.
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

// Sets entry n with its percentage and clears its amount. It does no range check: n must be 1 to
// 4, as ImpostaAddebito and AddebitiDelNome ensure. An id below 1 gives a zero percentage.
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

// Reloads only the entries whose id differs from the one before the name change. The others are
// skipped because Addebito would clear their amounts.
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

// Reads a numeric setting, falling back to def when it is blank, does not start with a number or
// does not fit an int. Text after the digits is ignored by stoi, so "12 x" reads as 12.
int TDocumento::ImpostazioneApp(int id, int def) {
    const auto uso = UsoImpostazioni();
    std::string v;
    Lettura(amb_.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        v = zel::Trim(RigaAppImpostazione(id) ? ValoreTesto(LeggiImpostazione(tr, {"APP"}, "select VARIE from APP where ID = :ID",
                                                                             {{"ID", id}}))
                                              : LeggiRigaApp(tr, id));
    });
    if (v.empty()) return def;
    try {
        return std::stoi(v);
    } catch (const std::exception&) {
        return def;
    }
}

void TDocumento::ImpostaPagamento(int ID_PAG) {
    doc_.FID_PAG = ID_PAG;
    // All payment costs are cleared before anything can return, so a payment without costs, or a
    // document that is not an invoice, never keeps those of the previous payment.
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
        // This return leaves only the lambda; the costs then stay cleared.
        if (!s.Next() || s.IsNull(0) || s.GetInt64(0) < 1) return;
        const int segno = s.IsNull(1) ? 0 : static_cast<int>(s.GetInt64(1));
        const zel::Currency perc = s.IsNull(2) ? zel::Currency() : s.GetCurrency(2);
        const zel::Currency imp = s.IsNull(3) ? zel::Currency() : s.GetCurrency(3);
        const int iva = s.IsNull(4) ? 0 : static_cast<int>(s.GetInt64(4));
        const int rate = s.IsNull(5) ? 0 : static_cast<int>(s.GetInt64(5));
        // The sign in SPE_SCO decides the kind: -1 is a discount, kept as text, and 1 a charge
        // with a percentage and an amount that takes RATE into account. Any other value, null
        // included, sets nothing.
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
    // Compared before the id is overwritten, so setting the same destination again leaves the
    // unloading place on the sheet alone.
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
    // The document's own CIG, CUP and order references are filled only while it is being inserted.
    // On an existing document just the FDES_ copies above are refreshed.
    if (stato_ != TStatoDoc::stInsert) return;
    doc_.FCIG = Taglia(d.FCIG, 10);
    doc_.FCUP = Taglia(d.FCUP, 15);
    // The current order number and suffix are the starting values, so whatever NumeroOrdine does
    // not change is kept.
    int numord = doc_.FNUMORD;
    std::string alfa = doc_.FALFAORD;
    NumeroOrdine(d.FNUMDOC, numord, alfa);
    doc_.FNUMORD = numord;
    doc_.FALFAORD = Taglia(alfa, 20);
    // A destination without a date leaves the order date as it was.
    if (d.FDATADOC) doc_.FDATORD = d.FDATADOC;
}

}  // namespace zelvora
