#include "app/records/recDOCMAST.h"

#include <map>

#include "app/records/U_ObjCausale.h"
#include "app/records/U_ObjCliente.h"
#include "app/records/U_ObjNomeDoc.h"
#include "app/records/recPN.h"
#include "platform/core/Text.h"

namespace zelvora {

void rDOCMAST::Init(int ID) {
    FDOCDET.clear();
    FCAST_IVA.clear();
    FDOCMAST_INCASSO.clear();
    if (ID >= 1) return;
    rDOCMAST pulito;
#define ZEL_COPIA(N, T, C) pulito.F##N = F##N;
    ZEL_REC_DOCMAST_EXTRA(ZEL_COPIA, ZEL_COPIA)
#undef ZEL_COPIA
    *this = std::move(pulito);
}

void rDOCMAST::SetID_NOMEDOC(const TAmbienteRecord& amb, int ID) {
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
}

void rDOCMAST::AggiungiRiga(rDOCDET& riga) {
    riga.FID_DOC = FID_DOC;
    riga.FID_M = Fnomedoc_id_m;
    riga.FID_M2 = Fnomedoc_id_m2;
    if (riga.FCS.empty()) riga.FCS = FCS;
    riga.FORD = static_cast<int>(FDOCDET.size()) + 1;
    FDOCDET.push_back(riga);
}

void rDOCMAST::AggiungiIncasso(rDOCMAST_INCASSO& incasso) {
    incasso.FID_DOC = FID_DOC;
    FDOCMAST_INCASSO.push_back(incasso);
}

void rDOCMAST::CalcolaIva() {
    for (rCAST_IVA& r : FCAST_IVA) {
        if (FIVAINC != 0) {
            r.FIMPOSTA = MyDB::ScorporoIva(r.FIMPORTO, r.FIVA_ALIVA);
            r.FIMPONIBILE = r.FIMPORTO - r.FIMPOSTA;
        } else {
            r.FIMPOSTA = MyDB::Euro2(static_cast<long double>((r.FIMPONIBILE * r.FIVA_ALIVA).Raw()) / 10000.0L);
            r.FIMPORTO = r.FIMPONIBILE + r.FIMPOSTA;
        }
    }
}

void rDOCMAST::CalcolaTotali(const TAmbienteRecord& amb) {
    // The rows' keys survive a recomputation: saving again updates them.
    std::vector<rCAST_IVA> prima = std::move(FCAST_IVA);
    FCAST_IVA.clear();
    const zel::Currency zero;
    FTOTMERCE = FTOTSCONTO = FTOTIMPONIBILE = FTOTSPESE = FTOTALEDAPAGARE = FTOTALEFATTURA = FTOTPROV = FTOTIVA = zero;
    FTOTALE_PER_RITENUTA = 0;
    for (const rDOCDET& l : FDOCDET) {
        if (l.FIMPONIBILE.IsZero()) continue;
        rCAST_IVA* riga = nullptr;
        for (rCAST_IVA& r : FCAST_IVA)
            if (r.FID_IVA == l.FID_IVA) {
                riga = &r;
                break;
            }
        if (!riga) {
            rCAST_IVA nuova;
            nuova.Init(0);
            nuova.SetID_IVA(amb, l.FID_IVA);
            for (const rCAST_IVA& v : prima)
                if (v.FID_IVA == l.FID_IVA) nuova.FID_CAST_IVA = v.FID_CAST_IVA;
            FCAST_IVA.push_back(nuova);
            riga = &FCAST_IVA.back();
        }
        riga->FIMPONIBILE += l.FIMPONIBILE;
        riga->FIMPORTO += l.FIMPORTO;
    }
    CalcolaIva();
    for (const rCAST_IVA& r : FCAST_IVA) {
        FTOTMERCE += r.FIMPONIBILE;
        FTOTIMPONIBILE += r.FIMPONIBILE;
        FTOTALEFATTURA += r.FIMPORTO;
        FTOTIVA += r.FIMPOSTA;
    }
    FTOTALEDAPAGARE = FTOTALEFATTURA;
    FTOTALE_PER_RITENUTA = FTOTIMPONIBILE.ToDouble();
}

std::string NDocAlfa(int NUMDOC, const std::string& ALFADOC) {
    if (!ALFADOC.empty() && NUMDOC < 1) return ALFADOC;
    if (ALFADOC.empty()) return std::to_string(NUMDOC);
    return std::to_string(NUMDOC) + ALFADOC;
}

int rDOCMAST::Salva(const TAmbienteRecord& amb, int& ID_PN) {
    const rDOCMAST prima = *this;
    int entry = 0;
    bool fatta = false;
    const int r = SalvaRecord(
        amb, "Documento",
        [&](zel::db::Transaction& tr) {
            if (FID_DOC < 1) FID_DOC = MyDB::Pk(tr, "ID_DOCMAST");
            CalcolaTotali(amb);
            for (rDOCDET& l : FDOCDET) {
                if (l.FID_DOC == 0) l.FID_DOC = FID_DOC;
                l.SalvaIn(tr);
            }
            // VAT rows of codes no longer on the document go.
            {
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
            zel::db::Params p;
            Parametri(p);
            for (auto& [n, v] : p)
                if (n == "CAMBIO" || n == "TOTALE_PER_RITENUTA")
                    if (const double* d = v.GetIf<double>()) v = zel::db::Value(Arrotonda4(*d));
            ScriviRiga(tr, "DOCMAST", "ID_DOC", NomiCampi(), p, "Documento");
            if (FTIPODOC_pn == 1) {
                entry = CreaPrimaNota(amb);
                fatta = true;
            }
            return FID_DOC;
        },
        [&] { *this = prima; });
    if (r > 0 && fatta) ID_PN = entry;
    return r;
}

int rDOCMAST::CreaPrimaNota(const TAmbienteRecord& amb) {
    // 1. Revenue per account, in account order.
    std::map<std::string, zel::Currency> ricavi;
    for (const rDOCDET& l : FDOCDET)
        if (!l.FCCO.empty()) ricavi[l.FCCO] += l.FIMPONIBILE;

    rPN pn;
    pn.Carica(amb, 0);
    TdbCausale causale(amb, FID_CAUS);
    const std::vector<TRigaCausale>& modello = causale.Righe();
    if (modello.size() < 3) {
        Avvisa(amb.Avviso, "La causale contabile del documento non ha le tre righe cliente, ricavi e iva: "
                           "la scrittura di prima nota non è stata fatta");
        return -1;
    }
    int chiave = FID_PN_DOC;
    const int risultato = SalvaRecord(
        amb, "Prima nota",
        [&](zel::db::Transaction& tr) {
            // Saving the document again rewrites its entry (same key and number).
            if (chiave > 0) {
                pn.Carica(amb, chiave);
                for (const char* t : {"REIV", "PNCONT", "SCADFA"}) {
                    zel::db::Statement del(tr, std::string("Delete From ") + t + " Where ID_PN = :P");
                    del.Set("P", chiave);
                    del.Execute();
                }
                if (pn.FID_PN != chiave) pn = rPN{};
            }
            pn.SetID_DOC(FID_DOC);
            pn.SetID_CAUS(amb, FID_CAUS);
            pn.SetNSOGG(FID_CLI);
            pn.SetDATREG(FDATDOC);
            pn.SetNDOCALFA(NDocAlfa(FNUMDOC, FALFADOC));
            pn.SetDATDOC(FDATDOC);
            pn.SetID_PAG(FID_PAG);
            auto lato = [](const std::string& da) { return da.substr(0, 1); };
            auto riga = [&](const std::string& cco, const std::string& da, zel::Currency cifra) {
                rPNCONT r;
                r.SetCCO(cco);
                r.SetDARAV(lato(da));
                r.SetCIFRA(cifra);
                pn.FPNCONT.push_back(r);
            };
            riga(FCCC_ccon, modello[0].DA(), FTOTALEFATTURA);
            zel::Currency resto = FTOTIMPONIBILE;
            for (const auto& [cco, somma] : ricavi) {
                riga(cco, modello[1].DA(), somma);
                resto -= somma;
            }
            if (!resto.IsZero()) riga(modello[1].CCO(), modello[1].DA(), resto);
            riga(modello[2].CCO(), modello[2].DA(), FTOTIVA);
            for (const rCAST_IVA& c : FCAST_IVA) {
                rREIV v;
                v.SetID_IVA(c.FID_IVA);
                v.SetIMPONIBILE(c.FIMPONIBILE);
                v.SetIMPOSTA(c.FIMPOSTA);
                v.SetIMPORTO(c.FIMPORTO);
                pn.FREIV.push_back(v);
            }
            rSCADFA s;
            s.SetANNO(0);
            s.SetSCAD(FDATDOC);
            s.SetPAGATO(0);
            s.SetCF(0);
            s.SetIMPOR(FTOTALEDAPAGARE);
            s.SetID_CHI(FID_CLI);
            s.SetID_AGE(FID_AGE);
            s.SetNPROT(0);
            s.SetNDOC(std::to_string(FNUMDOC));
            s.SetDATDOC(FDATDOC);
            s.SetID_PAG(FID_PAG);
            pn.FSCADFA.push_back(s);
            return pn.SalvaIn(tr);
        },
        {});
    if (risultato > 0) FID_PN_DOC = risultato;
    return risultato;
}

}  // namespace zelvora
