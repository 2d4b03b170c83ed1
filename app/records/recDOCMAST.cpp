/*
 * Handles a whole document: its head, lines, VAT summary, collections and discount steps. Choosing
 * a document type or a customer copies their values into the head. The totals follow one path:
 * DatiTotali gathers head, rows and settings, CalcolaTotaliDocumento works on that data, and
 * ApplicaTotali writes the result back. Salva repeats that path inside its transaction before
 * writing, so the totals it stores are freshly computed. Type 10, the deferred invoice, differs
 * throughout: its rows hang on it by ID_FATT and may keep another document in ID_DOC.
 */
#include "app/records/recDOCMAST.h"

#include <algorithm>
#include <map>

#include "app/core/U_CacheImpostazioni.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "app/core/U_ZelFunctionIva.h"
#include "app/records/U_ObjCliente.h"
#include "app/records/U_ObjNomeDoc.h"
#include "platform/core/Text.h"

namespace zelvora {

void rDOCMAST::Init(int ID) {
    // The lists are emptied for a stored document too; an ID of 1 or more leaves the other fields
    // as they are.
    FDOCDET.clear();
    FCAST_IVA.clear();
    FDOCMAST_INCASSO.clear();
    if (ID >= 1) return;
    // The extra fields are copied into a clean record before it replaces this one, so they survive
    // the reset; assigning a fresh record directly would lose them.
    rDOCMAST pulito;
#define ZEL_COPIA(N, T, C) pulito.F##N = F##N;
    ZEL_REC_DOCMAST_EXTRA(ZEL_COPIA, ZEL_COPIA)
#undef ZEL_COPIA
    *this = std::move(pulito);
}

void rDOCMAST::SetID_NOMEDOC(const TAmbienteRecord& amb, int ID) {
    // Choosing the type already held does nothing, so values changed since then, such as the
    // number, are not overwritten.
    if (ID == FID_NOMEDOC) return;
    FID_NOMEDOC = ID;
    TDbNomeDoc n(amb, ID);
    FIVAINC = static_cast<std::int16_t>(n.IVA());
    FALFADOC = Taglia(n.CAR(), 20);
    FNUMDOC = n.NUM();
    FCS = Taglia(n.CS(), 2);
    FID_CAUS = n.ID_CAUS();
    Fnomedoc_id_m = n.ID_M();
    Fnomedoc_id_m2 = n.ID_M2();
    FID_AD1 = n.ID_AD1();
    FID_AD2 = n.ID_AD2();
    FID_AD3 = n.ID_AD3();
    FID_AD4 = n.ID_AD4();
    FID_CT = n.ID_CT();
    FID_RIV = n.ID_RIV();
    FID_SPESE_P = n.ID_SPESE_P();
    FID_CASSA = n.ID_CASSA();
    FID_TIPODOC = n.ID_TIPODOC();
    FTIPODOC_cs = Taglia(n.CS(), 2);
    FTIPODOC_pn = n.PN();
    FTIPODOC_euro2 = n.EURO2();
    FTIPODOC_cli = n.CLI();
    FTIPODOC_da = n.DA();
    FTIPODOC_v = n.V();
    FTIPODOC_sf = n.SF();
    FTIPODOC_segno = n.SEGNO();
}

void rDOCMAST::SetID_CLI(const TAmbienteRecord& amb, int ID) {
    if (ID == FID_CLI) return;
    FID_CLI = ID;
    TdbCliente c(amb, ID);
    FCCC_ccon = Taglia(c.CCON(), 10);
    FID_BAN = c.ID_BAN();
    FID_SPE = c.ID_SPE();
    FID_DES = c.ID_DES();
    FID_AGE = c.ID_AGE();
    FID_VAL = c.ID_VAL();
    FID_LISTINO = c.ID_LISTINO();
    FPORTO = static_cast<std::int16_t>(c.PORTO());
    FTRASP = static_cast<std::int16_t>(c.TRASP());
    FID_IVA = c.ID_IVA();
    FID_PAG = c.ID_PAG() < 1 ? 1 : c.ID_PAG();
    FID_PAG30 = c.ID_PAG30() < 1 ? 1 : c.ID_PAG30();
    FSCONTO_CLI_MAFAT = c.MAFAT();
    FSCONTO_CLI = Taglia(zel::Trim(c.SCONTO()), 20);
    FSCONTO_CLI_C = Arrotonda4(MyDB::ParSconto(FSCONTO_CLI));
    // The customer's further steps replace the document's.
    FSCONTI.clear();
    // Set even when the customer is missing or has no steps: the empty list then counts as the
    // truth, so DatiTotali does not go back to the stored steps and Salva deletes them.
    FSCONTI_CARICATI = true;
    if (ID < 1 || !amb.Dati) return;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select SCONTO, SCONTO_CALC, SOGLIA From CCC_SCONTI Where ID_CLI = :C Order By ID_CCC_SCONTI");
        st.Set("C", ID);
        while (st.Next())
            FSCONTI.push_back({st.IsNull(0) ? "" : zel::Trim(st.GetString(0)),
                               st.IsNull(1) ? zel::Currency() : st.GetCurrency(1),
                               st.IsNull(2) ? zel::Currency() : st.GetCurrency(2)});
    });
}

void rDOCMAST::AggiungiRiga(rDOCDET& riga) {
    if (FID_TIPODOC == 10) {
        // The 0 marks a row that belongs to no transport document; Salva turns it into Null in the
        // table.
        riga.FID_DOC = 0;
        riga.FID_FATT = FID_DOC;
    } else {
        riga.FID_DOC = FID_DOC;
    }
    riga.FID_M = Fnomedoc_id_m;
    riga.FID_M2 = Fnomedoc_id_m2;
    if (riga.FCS.empty()) riga.FCS = FCS;
    // Lines are numbered by position, starting from 1. The list then takes a copy, so later
    // changes to the caller's riga do not reach the document.
    riga.FORD = static_cast<int>(FDOCDET.size()) + 1;
    FDOCDET.push_back(riga);
}

void rDOCMAST::AggiungiIncasso(rDOCMAST_INCASSO& incasso) {
    incasso.FID_DOC = FID_DOC;
    FDOCMAST_INCASSO.push_back(incasso);
}

// Leaves the head unchanged. The callbacks placed in the result capture copies, so they still work
// after the read has ended.
TDatiTotali rDOCMAST::DatiTotali(const TAmbienteRecord& amb) const {
    TDatiTotali d;
    d.ID_TIPODOC = FID_TIPODOC;
    d.IvaInc = FIVAINC != 0;
    d.ID_CLI = FID_CLI;
    d.CP = FCP;
    d.SCONTO_CLI_TIPO = FSCONTO_CLI_TIPO;
    d.PAG_SCO = FPAG_SCO;
    d.SCONTO = FSCONTO;
    d.SCONTOC = FSCONTOC;
    d.SP[0] = FSP1, d.SP[1] = FSP2, d.SP[2] = FSP3;
    d.SP_PER[0] = FSP1_PER, d.SP_PER[1] = FSP2_PER, d.SP_PER[2] = FSP3_PER;
    d.SP_IVA[0] = FSP1_IVA, d.SP_IVA[1] = FSP2_IVA, d.SP_IVA[2] = FSP3_IVA;
    d.PAG_SP = FPAG_SP;
    d.PAG_PER = FPAG_PER;
    d.PAG_IVA = FPAG_IVA;
    d.CASSA_T = FCASSA_T, d.CASSA_P = FCASSA_P, d.CASSA_ID_IVA = FCASSA_ID_IVA;
    d.RIV_T = FRIV_T, d.RIV_P = FRIV_P, d.RIV_ID_IVA = FRIV_ID_IVA;
    d.AD[0] = FAD1, d.AD[1] = FAD2, d.AD[2] = FAD3, d.AD[3] = FAD4;
    d.ADT[0] = FAD1T, d.ADT[1] = FAD2T, d.ADT[2] = FAD3T, d.ADT[3] = FAD4T;
    d.SPESE_P_T = FSPESE_P_T;
    std::map<int, TAliquotaTotali> aliquote;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        // The settings the totals read, once per edit session (U_CacheImpostazioni).
        if (FID_CAUS > 0) {
            const zel::db::Value tipo = LeggiImpostazione(tr, {"CAUS", "REGISTRI_IVA"},
                                                          "Select REGISTRI_IVA.TIPO From CAUS Join REGISTRI_IVA On "
                                                          "CAUS.REIVA = REGISTRI_IVA.ID_REG Where CAUS.ID_CAUS = :C",
                                                          {{"C", FID_CAUS}});
            d.SplitPayment = !tipo.IsNull() && ValoreIntero(tipo) == static_cast<int>(TRegIva::riSplitPayment);
        }
        for (const auto& z : LeggiImpostazioni(tr, {"ZELVORA"}, "Select BOLLO, BOLLO_SOGLIA, BOLLO_ID_IVA From ZELVORA Where ID = 1")) {
            if (!z[0].IsNull()) d.BolloImporto = ValoreValuta(z[0]);
            if (!z[1].IsNull()) d.BolloSoglia = ValoreValuta(z[1]);
            if (!z[2].IsNull()) d.BolloIdIva = ValoreIntero(z[2]);
        }
        // The whole VAT table is read into a map now because the calculation asks for rates after
        // this read has ended.
        for (const auto& v : LeggiImpostazioni(tr, {"IVA"}, "Select ID_IVA, ALIVA, BOLLO, ADDEBITO From IVA")) {
            TAliquotaTotali a;
            if (!v[1].IsNull()) a.ALIVA = ValoreValuta(v[1]);
            a.Bollo = !v[2].IsNull() && ValoreIntero(v[2]) == 1;
            a.Addebito = !v[3].IsNull() && ValoreIntero(v[3]) == 1;
            aliquote[ValoreIntero(v[0])] = a;
        }
        if (FID_TIPODOC == 10 && FID_DOC > 0 && !RigheFattura) {
            // A deferred invoice totals the rows of its transport documents.
            zel::db::Statement r(tr,
                                 "Select ID_IVA, IMPONIBILE, IMPORTO, QUANTITA, RAEE, PROV From DOCDET Where ID_FATT = :F");
            r.Set("F", FID_DOC);
            while (r.Next()) {
                TRigaTotali t;
                t.ID_IVA = r.IsNull(0) ? 0 : static_cast<int>(r.GetInt64(0));
                if (!r.IsNull(1)) t.IMPONIBILE = r.GetCurrency(1);
                if (!r.IsNull(2)) t.IMPORTO = r.GetCurrency(2);
                if (!r.IsNull(3)) t.QUANTITA = r.GetCurrency(3);
                if (!r.IsNull(4)) t.RAEE = r.GetCurrency(4);
                if (!r.IsNull(5)) t.PROV = r.GetCurrency(5);
                d.Righe.push_back(t);
            }
        }
        if (FCP != -1 && FSCONTO_CLI_TIPO == 0) {
            // The steps as held; a head that never loaded them has the stored ones.
            std::vector<std::pair<std::string, zel::Currency>> scaglioni;
            if (FSCONTI_CARICATI) {
                for (const rDOCMAST_SCONTI& c : FSCONTI) scaglioni.emplace_back(c.SCONTO, c.SOGLIA);
            } else if (FID_DOC > 0) {
                zel::db::Statement t(tr, "Select SCONTO, SOGLIA From DOCMAST_SCONTI Where ID_DOC = :D");
                t.Set("D", FID_DOC);
                while (t.Next()) scaglioni.emplace_back(t.IsNull(0) ? "" : zel::Trim(t.GetString(0)),
                                                        t.IsNull(1) ? zel::Currency() : t.GetCurrency(1));
            }
            if (!scaglioni.empty()) {
                // The customer's own discount joins as one more tier, but only if there are
                // others; alone it is handled further down.
                scaglioni.emplace_back(zel::Trim(FSCONTO_CLI), FSCONTO_CLI_MAFAT);
                // Highest threshold first, so the first match is the one wanted. The sort is
                // stable and the own tier was added last, so with equal thresholds a step wins
                // over it.
                std::stable_sort(scaglioni.begin(), scaglioni.end(),
                                 [](const auto& a, const auto& b) { return a.second > b.second; });
                // The tier with the highest threshold strictly below the goods total.
                d.ScontoPerTotale = [scaglioni](zel::Currency tot) -> std::string {
                    // With tiers 1000 "10", 500 "5" and 0 "2", a total of 700 gives "5"; exactly
                    // 500 gives "2", since the threshold must be exceeded; 0 gives none.
                    for (const auto& [s, soglia] : scaglioni)
                        if (soglia < tot) return s;
                    return {};
                };
            }
        }
    });
    if (!d.ScontoPerTotale) {
        // The head's own tier: its discount applies above its threshold.
        const std::string cli = zel::Trim(FSCONTO_CLI);
        const zel::Currency mafat = FSCONTO_CLI_MAFAT;
        // Used when there are no steps or they do not apply. With threshold 0, a total of 100 gets
        // the own discount; a zero total gets none, even under a negative threshold.
        d.ScontoPerTotale = [cli, mafat](zel::Currency tot) {
            return !tot.IsZero() && mafat < tot ? cli : std::string();
        };
    }
    // A code absent from the table gets a default entry rather than an error.
    d.Aliquota = [aliquote](int id) {
        const auto it = aliquote.find(id);
        return it == aliquote.end() ? TAliquotaTotali{} : it->second;
    };
    // Excludes the case that read DOCDET above, so a row is not counted twice. A deferred invoice
    // not yet saved, with RigheFattura off, has no rows at this point.
    if (FID_TIPODOC != 10 || RigheFattura)
        for (const rDOCDET& l : FDOCDET) {
            TRigaTotali t;
            t.ID_IVA = l.FID_IVA;
            t.IMPONIBILE = l.FIMPONIBILE;
            t.IMPORTO = l.FIMPORTO;
            t.QUANTITA = l.FQUANTITA;
            t.RAEE = l.FRAEE;
            t.PROV = l.FPROV;
            d.Righe.push_back(t);
        }
    return d;
}

void rDOCMAST::ApplicaTotali(const TRisultatoTotali& r) {
    // The VAT rows' keys survive a recomputation: saving again updates them.
    std::vector<rCAST_IVA> prima = std::move(FCAST_IVA);
    FCAST_IVA.clear();
    for (const TAccIVA& a : r.AccIVA) {
        // Without a real code, a row is kept only for a positive taxable amount: code 0 with 15.00
        // stays, code 0 with 0 goes, code 4 with 0 stays.
        if (a.ID_IVA <= 0 && !(a.IMPONIBILE > zel::Currency())) continue;
        rCAST_IVA c;
        c.Init(0);
        c.FID_IVA = a.ID_IVA;
        // Taken from the result rather than through SetID_IVA, which would look the rate up again:
        // 22 becomes 0.2200.
        c.FIVA_ALIVA = a.ALIVA / 100;
        c.FID_DOC = FID_DOC;
        c.FIMPONIBILE = a.IMPONIBILE;
        c.FIMPORTO = a.IMPORTO;
        c.FIMPOSTA = a.IVA;
        // A code not present before keeps key 0 and is given one by Salva.
        for (const rCAST_IVA& v : prima)
            if (v.FID_IVA == a.ID_IVA) c.FID_CAST_IVA = v.FID_CAST_IVA;
        FCAST_IVA.push_back(c);
    }
    FTOTMERCE = r.TOTMERCE;
    FTOTSCONTO = r.TOTSCONTO;
    FTOTSPESE = r.TOTSPESE;
    FRAEE_TOT = r.RAEE_TOT;
    FCASSA_T = r.CASSA_T;
    FRIV_T = r.RIV_T;
    FTOTIVA = r.TOTIVA;
    FTOTIMPONIBILE = r.TOTIMPONIBILE;
    FTOTALEFATTURA = r.TOTALEFATTURA;
    FTOTALE_PER_RITENUTA = r.TOTALE_PER_RITENUTA.ToDouble();
    FTOTPROV = r.TOTPROV;
    FAD1T = r.ADT[0], FAD2T = r.ADT[1], FAD3T = r.ADT[2], FAD4T = r.ADT[3];
    FTOTALEDAPAGARE = r.TOTALEDAPAGARE;
    FBOLLO_IMP = r.BOLLO_IMP;
    FBOLLO_ID_IVA = r.BOLLO_ID_IVA;
    if (IDebugTotali* d = DebugTotali()) d->Totali(r);
}

// Refreshes the totals held in the record; Salva does not rely on this call and computes them
// again.
void rDOCMAST::CalcolaTotali(const TAmbienteRecord& amb) { ApplicaTotali(CalcolaTotaliDocumento(DatiTotali(amb))); }

int rDOCMAST::Salva(const TAmbienteRecord& amb, bool nellaAperta) {
    // The save changes keys, totals and links in memory. This copy of the whole document lets the
    // callback at the end put them back; otherwise a failed write could leave keys that the
    // database does not hold.
    const rDOCMAST prima = *this;
    return SalvaRecord(
        amb, "Documento",
        [&](zel::db::Transaction& tr) {
            // A head given its key here has nothing stored under it to replace.
            const bool nuovo = FID_DOC < 1;
            // A charge whose recomputation the user declined is stored as kept: the
            // question belongs to the edit that changed the total, not to the save.
            TDatiTotali d = DatiTotali(amb);
            d.ChiediRicalcoloSpesa = [] { return false; };
            // Must run before the keys are drawn, because it rebuilds the VAT rows and so decides
            // how many need one. On a new document those rows still carry document key 0,
            // completed further down.
            ApplicaTotali(CalcolaTotaliDocumento(d));
            {
                // The keys the head, its new lines and new VAT rows take, in one round trip.
                std::vector<rDOCDET*> righe;
                // Both vectors hold pointers into the document's own lists, so neither list may
                // grow or shrink until the keys are handed out.
                std::vector<rCAST_IVA*> iva;
                for (rDOCDET& l : FDOCDET)
                    if (l.FID_DOCDET < 1) righe.push_back(&l);
                for (rCAST_IVA& c : FCAST_IVA)
                    if (c.FID_CAST_IVA < 1) iva.push_back(&c);
                // The code below relies on keys coming back in the order asked: head, lines, VAT
                // rows. A new document with two new lines and one new VAT row takes four; a stored
                // one with a single new line takes one.
                const std::vector<int> k = Pks(tr, {{"ID_DOCMAST", nuovo ? 1 : 0},
                                                    {"ID_DOCDET", static_cast<int>(righe.size())},
                                                    {"ID_CAST_IVA", static_cast<int>(iva.size())}});
                auto chiave = k.begin();
                if (nuovo) FID_DOC = *chiave++;
                for (rDOCDET* l : righe) l->FID_DOCDET = *chiave++;
                for (rCAST_IVA* c : iva) c->FID_CAST_IVA = *chiave++;
            }
            for (rDOCDET& l : FDOCDET) {
                if (FID_TIPODOC != 10) {
                    if (l.FID_DOC == 0) l.FID_DOC = FID_DOC;
                    l.SalvaIn(tr);
                    continue;
                }
                // A deferred invoice's row stays where it is (its note, or none).
                if (l.FID_FATT == 0) l.FID_FATT = FID_DOC;
                l.SalvaIn(tr);
                // Once SalvaIn has written the row, a link of 0 is replaced with Null, so the row
                // points to no document.
                if (l.FID_DOC == 0)
                    tr.Execute("Update DOCDET Set ID_DOC = Null Where ID_DOCDET = :R", {{"R", l.FID_DOCDET}});
            }
            // VAT rows of codes no longer on the document go.
            if (!nuovo) {
                // Must come before the loop below, which writes the current rows back, or it would
                // remove them too.
                zel::db::Statement del(tr, "Delete From CAST_IVA Where ID_DOC = :D");
                del.Set("D", FID_DOC);
                del.Execute();
            }
            for (rCAST_IVA& c : FCAST_IVA) {
                if (c.FID_DOC == 0) c.FID_DOC = FID_DOC;
                c.SalvaIn(tr);
            }
            for (rDOCMAST_INCASSO& i : FDOCMAST_INCASSO) {
                if (i.FID_DOC == 0) i.FID_DOC = FID_DOC;
                i.SalvaIn(tr);
            }
            // Collected only now, when the key and the totals are final.
            zel::db::Params p;
            Parametri(p);
            // Where these two are held as doubles, the value sent is rounded to 4 decimals while
            // the field keeps its precision: 1.123456 is sent as 1.1235.
            for (auto& [n, v] : p)
                if (n == "CAMBIO" || n == "TOTALE_PER_RITENUTA")
                    if (const double* d = v.GetIf<double>()) v = zel::db::Value(Arrotonda4(*d));
            ScriviRiga(tr, "DOCMAST", "ID_DOC", NomiCampi(), p, "Documento");
            if (FSCHEDA_TRASPORTO) {
                FSCHEDA_TRASPORTO->FID_DOC = FID_DOC;
                FSCHEDA_TRASPORTO->SalvaIn(tr);
            }
            // Steps are inserted without a key of their own, so the stored set is deleted and
            // written afresh. If they were not loaded, the block is skipped and the stored ones
            // remain.
            if (FSCONTI_CARICATI) {
                if (!nuovo) tr.Execute("Delete From DOCMAST_SCONTI Where ID_DOC = :D", {{"D", FID_DOC}});
                for (const rDOCMAST_SCONTI& c : FSCONTI)
                    tr.Execute("Insert Into DOCMAST_SCONTI (ID_DOC, SCONTO, SCONTO_CALC, SOGLIA) Values (:D, :S, :C, :G)",
                               {{"D", FID_DOC}, {"S", c.SCONTO}, {"C", c.SCONTO_CALC}, {"G", c.SOGLIA}});
            }
            return FID_DOC;
        },
        [&] { *this = prima; }, nellaAperta);
}

// Answers from the lines in the table, without loading the document: it fills in the type, the
// rows and the VAT flags, then lets RegolaBollo decide. Changes held only in memory are not seen.
bool BolloAddebitato(zel::db::Transaction& tr, int ID_DOC, int ID_TIPODOC) {
    TDatiTotali t;
    t.ID_TIPODOC = ID_TIPODOC;
    std::map<int, TAliquotaTotali> aliquote;
    // The left join keeps lines whose code is missing from IVA; their null flags then count as
    // off. Rows of a deferred invoice are found by ID_FATT.
    zel::db::Statement r(tr, std::string("Select R.ID_IVA, R.IMPONIBILE, I.BOLLO, I.ADDEBITO From DOCDET R "
                                         "Left Join IVA I On I.ID_IVA = R.ID_IVA Where ") +
                                 (ID_TIPODOC == 10 ? "R.ID_FATT = :ID" : "R.ID_DOC = :ID"));
    r.Set("ID", ID_DOC);
    while (r.Next()) {
        TRigaTotali riga;
        riga.ID_IVA = r.IsNull(0) ? 0 : static_cast<int>(r.GetInt64(0));
        if (!r.IsNull(1)) riga.IMPONIBILE = r.GetCurrency(1);
        aliquote[riga.ID_IVA] = {zel::Currency(), !r.IsNull(2) && r.GetInt64(2) == 1, !r.IsNull(3) && r.GetInt64(3) == 1};
        t.Righe.push_back(riga);
    }
    // The map is captured by reference, so this callback must not outlive the function. Asking for
    // an unknown code adds an entry with default values.
    t.Aliquota = [&aliquote](int id) { return aliquote[id]; };
    TRisultatoTotali esito;
    RegolaBollo(t, esito);
    return esito.BolloAddebitato;
}

}  // namespace zelvora
