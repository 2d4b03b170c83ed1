#include "app/documents/U_FattureDifferite.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "app/core/U_ZelFunctionChiavi.h"
#include "app/core/U_ZelFunctionIva.h"
#include "app/documents/U_Numerazione.h"
#include "app/documents/U_totali.h"
#include "app/journal/U_FaiPrimaNota.h"
#include "app/records/U_ObjNomeDoc.h"
#include "app/records/recDOCMAST.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"

namespace zelvora {

namespace {

int Intero(zel::db::Statement& s, int i) { return s.IsNull(i) ? 0 : static_cast<int>(s.GetInt64(i)); }
zel::Currency Valuta(zel::db::Statement& s, int i) { return s.IsNull(i) ? zel::Currency() : s.GetCurrency(i); }
std::string Testo(zel::db::Statement& s, int i) { return s.IsNull(i) ? std::string() : zel::Trim(s.GetString(i)); }

// A percentage as the discount text keeps it: "2.5", "3".
std::string Percentuale(zel::Currency c) {
    std::string s = c.ToString();
    if (s.find('.') == std::string::npos) return s;
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

std::vector<TDdtDaFatturare> DdtDaFatturare(const TAmbienteRecord& amb, zel::TDateTime finoAl) {
    std::vector<TDdtDaFatturare> v;
    Lettura(*amb.Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr,
                             "Select D.ID_DOC, D.ID_CLI, C.RAG, N.NOMEDOC, D.NUMDOC, D.ALFADOC, D.DATDOC, D.TOTALEFATTURA, "
                             "D.TOTIMPONIBILE, Coalesce(D.ID_DES, 0), S.RAG, S.INDI "
                             "From DOCMAST D Join CCC C On C.ID_CLI = D.ID_CLI Join CT On CT.ID_CT = D.ID_CT "
                             "Left Join NOMEDOC N On N.ID_NOMEDOC = D.ID_NOMEDOC "
                             "Left Join DESTINAS S On S.ID_DES = D.ID_DES "
                             "Where D.ID_TIPODOC In (0, 13) And Coalesce(D.FLAG, 0) = 0 And CT.SF = 1 "
                             "And D.DATDOC <= :DATDOC Order By C.URAG, C.ID_CLI, D.NUMDOC");
        s.Set("DATDOC", finoAl);
        while (s.Next()) {
            TDdtDaFatturare d;
            d.ID_DOC = Intero(s, 0);
            d.ID_CLI = Intero(s, 1);
            d.Cliente = Testo(s, 2);
            const std::string data = s.IsNull(6) ? "" : zel::FormatDateTime("dd/mm/yyyy", s.GetDateTime(6));
            d.Descrizione = Testo(s, 3) + " " + std::to_string(Intero(s, 4)) + " " + Testo(s, 5) + " " + data;
            d.Totale = Valuta(s, 7);
            d.TotImp = Valuta(s, 8);
            d.ID_DES = Intero(s, 9);
            d.Destinazione = Testo(s, 10) + " " + Testo(s, 11);
            v.push_back(std::move(d));
        }
    });
    return v;
}

void TSelezioneDdt::Carica(const std::vector<TDdtDaFatturare>& ddt, bool cantieri) {
    voci_.clear();
    cantieri_ = cantieri;
    const std::string rientro = cantieri ? "            " : "      ";
    int cli = -9999, des = -9999;
    for (const TDdtDaFatturare& d : ddt) {
        if (d.ID_CLI != cli) {
            voci_.push_back({0, d.ID_CLI, 0, 0, d.Cliente, {}, {}, false});
            cli = d.ID_CLI;
            des = -9999;
        }
        if (cantieri && d.ID_DES != des) {
            voci_.push_back({1, d.ID_CLI, d.ID_DES, 0, "      " + (d.ID_DES > 0 ? d.Destinazione : std::string("(sede)")),
                             {}, {}, false});
            des = d.ID_DES;
        }
        voci_.push_back({cantieri ? 2 : 1, d.ID_CLI, d.ID_DES, d.ID_DOC,
                         rientro + d.Descrizione + "   Imponibile " + zel::FormatFloat(",0.00", d.TotImp.ToDouble()) +
                             "   Totale " + zel::FormatFloat(",0.00", d.Totale.ToDouble()),
                         d.Totale, d.TotImp, false});
    }
}

void TSelezioneDdt::Spunta(std::size_t i, bool v) {
    if (i >= voci_.size()) return;
    const int livello = voci_[i].Livello;
    voci_[i].Ch = v;
    for (std::size_t j = i + 1; j < voci_.size() && voci_[j].Livello > livello; ++j) voci_[j].Ch = v;
}

std::vector<std::pair<int, std::vector<int>>> TSelezioneDdt::Selezione() const {
    std::vector<std::pair<int, std::vector<int>>> r;
    int cli = -1, des = -1;
    for (const TVoceSelezione& v : voci_) {
        if (v.ID_DOC < 1 || !v.Ch) continue;
        // Without work sites one customer's notes are one list whatever their destination.
        const int d = cantieri_ ? v.ID_DES : 0;
        if (r.empty() || v.ID_CLI != cli || d != des) r.push_back({v.ID_CLI, {}});
        cli = v.ID_CLI, des = d;
        r.back().second.push_back(v.ID_DOC);
    }
    return r;
}

zel::Currency TSelezioneDdt::Totale() const {
    zel::Currency t;
    for (const TVoceSelezione& v : voci_)
        if (v.ID_DOC > 0 && v.Ch) t += v.Totale;
    return t;
}

zel::Currency TSelezioneDdt::Imponibile() const {
    zel::Currency t;
    for (const TVoceSelezione& v : voci_)
        if (v.ID_DOC > 0 && v.Ch) t += v.TotImp;
    return t;
}

TSpesePagamento SpesePagamento(zel::db::Transaction& tr, int ID_TIPODOC, int ID_PAG, int ivaTesta) {
    TSpesePagamento r;
    if (!(ID_TIPODOC >= 2 && ID_TIPODOC <= 5) && ID_TIPODOC != 10) return r;
    zel::db::Statement s(tr,
                         "Select SPESE.ID_SPESE, SPESE.SPE_SCO, SPESE.PERC_SPES_PAG, SPESE.IMP_SPESE, SPESE.ID_IVA, "
                         "PAGAMEN.RATE From SPESE Join PAGAMEN On SPESE.ID_SPESE = PAGAMEN.SPESE Where PAGAMEN.ID_PAG = :P");
    s.Set("P", ID_PAG);
    if (!s.Next() || Intero(s, 0) < 1) return r;
    const int idSpese = Intero(s, 0), segno = Intero(s, 1), ivaSpesa = Intero(s, 4);
    // The collection charge (expense 1) is due per bill, the others once.
    const int molt = idSpese == 1 ? Intero(s, 5) : 1;
    const zel::Currency perc = Valuta(s, 2), imp = Valuta(s, 3);
    s.CloseCursor();
    if (segno == -1) {
        r.PAG_SCO = Percentuale(perc);
        r.PAG_IVA = setIVA(tr, ivaTesta, ivaSpesa);
    } else if (segno == 1) {
        r.PAG_PER = perc;
        r.PAG_IVA = setIVA(tr, ivaTesta, ivaSpesa);
        r.PAG_SP = imp * molt;
    }
    return r;
}

struct TGeneratoreFattureDifferite::Ddt {
    int ID_DOC = 0, ID_CLI = 0, NUMDOC = 0, ID_FATTURA = 0, ID_PAG = 0, ID_PAG30 = 0, ID_BAN = 0, ID_IVA = 0,
        ID_DES = 0, ID_SPE = 0, ID_VAL = 0, ID_AGE = 0;
    std::string ALFADOC, NOMEDOC, SCONTO, SCONTO_CLI;
    int SCONTO_CLI_TIPO = 0;  // the customer discount taken by the rows (1) or by the total (0)
    zel::Currency SCONTOC, SCONTO_CLI_C, SP[3];
    std::vector<int> Classi;  // the rows' payment classes (0 without rows)
};

TGeneratoreFattureDifferite::TGeneratoreFattureDifferite(const TAmbienteFattureDifferite& amb, zel::TDateTime finoAl,
                                                         bool prova)
    : amb_(amb), finoAl_(finoAl), prova_(prova) {
    if (!prova_) return;
    Lettura(*amb_.Rec.Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr, "Select ID_NUM, Coalesce(NUM, 1) From NUMERAZIONE");
        while (s.Next()) numeri_[Intero(s, 0)] = Intero(s, 1);
    });
}

void TGeneratoreFattureDifferite::FatturaCliente(int ID_CLI, const std::vector<int>& ddt) {
    std::vector<Ddt> note;
    bool raggruppa = false;
    Lettura(*amb_.Rec.Dati, [&](zel::db::Transaction& tr) {
        {
            zel::db::Statement c(tr, "Select Coalesce(RAGGB, 0) From CCC Where ID_CLI = :C");
            c.Set("C", ID_CLI);
            raggruppa = c.Next() && Intero(c, 0) != 0;
        }
        for (int id : ddt) {
            zel::db::Statement s(
                tr,
                "Select D.ID_DOC, D.ID_CLI, D.NUMDOC, D.ALFADOC, N.NOMEDOC, Coalesce(N.ID_FATTURA, 0), Coalesce(D.ID_PAG, 0), "
                "Coalesce(D.ID_PAG30, 0), Coalesce(D.ID_BAN, 0), Coalesce(D.ID_IVA, 0), Coalesce(D.ID_DES, 0), "
                "Coalesce(D.ID_SPE, 0), Coalesce(D.ID_VAL, 0), Coalesce(D.ID_AGE, 0), Coalesce(D.SCONTO, ''), "
                "Coalesce(D.SCONTO_CLI, ''), D.SCONTOC, D.SCONTO_CLI_C, D.SP1, D.SP2, D.SP3, "
                "Coalesce(D.SCONTO_CLI_TIPO, 0) "
                "From DOCMAST D Left Join NOMEDOC N On N.ID_NOMEDOC = D.ID_NOMEDOC Join CT On CT.ID_CT = D.ID_CT "
                "Where D.ID_DOC = :D And D.ID_CLI = :C And D.ID_TIPODOC In (0, 13) And Coalesce(D.FLAG, 0) = 0 "
                "And CT.SF = 1 And D.DATDOC <= :F");
            s.Set("D", id);
            s.Set("C", ID_CLI);
            s.Set("F", finoAl_);
            if (!s.Next()) continue;
            Ddt d;
            d.ID_DOC = Intero(s, 0), d.ID_CLI = Intero(s, 1), d.NUMDOC = Intero(s, 2);
            d.ALFADOC = Testo(s, 3), d.NOMEDOC = Testo(s, 4);
            d.ID_FATTURA = Intero(s, 5), d.ID_PAG = Intero(s, 6), d.ID_PAG30 = Intero(s, 7), d.ID_BAN = Intero(s, 8);
            d.ID_IVA = Intero(s, 9), d.ID_DES = Intero(s, 10), d.ID_SPE = Intero(s, 11), d.ID_VAL = Intero(s, 12);
            d.ID_AGE = Intero(s, 13), d.SCONTO = Testo(s, 14), d.SCONTO_CLI = Testo(s, 15);
            d.SCONTOC = Valuta(s, 16), d.SCONTO_CLI_C = Valuta(s, 17);
            for (int k = 0; k < 3; ++k) d.SP[k] = Valuta(s, 18 + k);
            d.SCONTO_CLI_TIPO = Intero(s, 21) != 0 ? 1 : 0;
            s.CloseCursor();
            zel::db::Statement c(tr,
                                 "Select Distinct Coalesce(ID_PAG_AAA, 0) From DOCDET Where ID_DOC = :D Order By 1");
            c.Set("D", id);
            while (c.Next()) d.Classi.push_back(Intero(c, 0));
            if (d.Classi.empty()) d.Classi.push_back(0);
            note.push_back(std::move(d));
        }
    });
    std::vector<Ddt> valide;
    for (Ddt& d : note) {
        if (d.ID_FATTURA < 1)
            Avvisa(amb_.Rec.Avviso, "Il documento " + d.NOMEDOC + " N° " + std::to_string(d.NUMDOC) + d.ALFADOC +
                                         " non ha il nome documento della fattura: non è stato fatturato");
        else
            valide.push_back(std::move(d));
    }
    if (!raggruppa) {
        for (const Ddt& d : valide)
            for (int classe : d.Classi) CreaFattura({&d}, classe);
        return;
    }
    // One invoice per combination of the group keys, in the order first met. Notes
    // whose rows took the customer discount and notes that leave it to the total
    // make two invoices: one invoice applies it one way.
    using Chiave = std::tuple<int, int, int, std::string, std::string, int, int>;
    std::vector<std::pair<Chiave, std::vector<const Ddt*>>> gruppi;
    for (const Ddt& d : valide)
        for (int classe : d.Classi) {
            const Chiave k{d.ID_BAN, d.ID_PAG, d.ID_FATTURA, d.SCONTO, d.SCONTO_CLI, d.SCONTO_CLI_TIPO, classe};
            auto it = std::find_if(gruppi.begin(), gruppi.end(), [&](const auto& g) { return g.first == k; });
            if (it == gruppi.end()) gruppi.push_back({k, {&d}});
            else it->second.push_back(&d);
        }
    for (const auto& [k, g] : gruppi) CreaFattura(g, std::get<6>(k));
}

void TGeneratoreFattureDifferite::CreaFattura(const std::vector<const Ddt*>& gruppo, int classe) {
    const Ddt& p = *gruppo.front();  // the head's values that are no group key
    std::vector<std::string> avvisiPN;
    int idFattura = 0, idPn = 0;
    // The invoice is not made (already said): its unit of work is undone.
    struct Saltata {};
    try {
        UnitaDiLavoro(*amb_.Rec.Dati, [&](zel::db::Transaction& tr) {
        // Another workstation may have invoiced a note since the list was read:
        // such an invoice is not made.
        for (const Ddt* d : gruppo) {
            zel::db::Statement f(tr, "Select Coalesce(FLAG, 0) From DOCMAST Where ID_DOC = :D With Lock");
            f.Set("D", d->ID_DOC);
            const int flag = f.Next() ? Intero(f, 0) : -1;
            if (flag != 0 && std::find(fatture_.begin(), fatture_.end(), flag) == fatture_.end()) {
                Avvisa(amb_.Rec.Avviso, "Il documento " + d->NOMEDOC + " N° " + std::to_string(d->NUMDOC) + d->ALFADOC +
                                             " è già stato fatturato");
                throw Saltata{};
            }
        }
        rDOCMAST f;
        f.Init(0);
        f.SetID_NOMEDOC(amb_.Rec, p.ID_FATTURA);
        const TDbNomeDoc nome(amb_.Rec, p.ID_FATTURA);
        f.FID_DOC = idFattura = MyDB::Pk(tr, "ID_DOCMAST");
        f.FPROVA = prova_ ? 1 : 0;
        f.FID_CLI = p.ID_CLI;
        f.FID_AGE = p.ID_AGE, f.FID_BAN = p.ID_BAN, f.FID_DES = p.ID_DES, f.FID_SPE = p.ID_SPE;
        f.FID_IVA = p.ID_IVA, f.FID_VAL = p.ID_VAL;
        f.FSCONTO = Taglia(p.SCONTO, 5), f.FSCONTO_CLI = Taglia(p.SCONTO_CLI, 20), f.FSCONTO_CLI_C = p.SCONTO_CLI_C;
        f.FID_PAG = classe != 0 ? p.ID_PAG30 : p.ID_PAG;
        f.FDATDOC = finoAl_;
        // The rows keep the discount their note gave them: the invoice applies it as the note did.
        f.FSCONTO_CLI_TIPO = static_cast<std::int16_t>(p.SCONTO_CLI_TIPO);
        f.FAD1 = nome.AD1_PER(), f.FAD2 = nome.AD2_PER(), f.FAD3 = nome.AD3_PER(), f.FAD4 = nome.AD4_PER();
        // A note's expenses and cash discount are charged once, by the first invoice
        // that takes it, also when its rows fall into two payment classes.
        zel::Currency scontoc;
        for (const Ddt* d : gruppo) {
            if (speseAddebitate_.count(d->ID_DOC)) continue;
            scontoc += d->SCONTOC;
            f.FSP1 += d->SP[0], f.FSP2 += d->SP[1], f.FSP3 += d->SP[2];
        }
        f.FSCONTOC = scontoc;
        {
            zel::db::Statement s(tr, "Select ID_SPESE_FATTURA, Coalesce(ID_IVA, 0) From SPESE_FATTURA "
                                     "Where ID_SPESE_FATTURA In (1, 2, 3)");
            while (s.Next()) {
                const int k = Intero(s, 0), iva = Intero(s, 1);
                int* dest = k == 1 ? &f.FSP1_IVA : k == 2 ? &f.FSP2_IVA : &f.FSP3_IVA;
                *dest = iva;
            }
            s.CloseCursor();
            for (int* iva : {&f.FSP1_IVA, &f.FSP2_IVA, &f.FSP3_IVA}) *iva = setIVA(tr, f.FID_IVA, *iva);
        }
        // The number: a trial one from the run's copy of the counters, a definitive
        // one taken from the series in this transaction, past any number in use.
        // It follows the series' dates: a series whose last invoice is dated after
        // "Fino al" makes none of the run's invoices (said once).
        if (serieFuoriData_.count(nome.ID_NUM())) throw Saltata{};
        const int anno = zel::YearOf(finoAl_);
        if (prova_) {
            auto it = numeri_.find(nome.ID_NUM());
            f.FNUMDOC = it == numeri_.end() ? 1 : it->second++;
        } else {
            f.FNUMDOC = PrendiNumeroSerie(tr, p.ID_FATTURA, nome.ID_NUM(), anno);
        }
        if (const std::string motivo = MotivoNumeroFuoriData(tr, nome.ID_NUM(), f.FNUMDOC, finoAl_); !motivo.empty()) {
            serieFuoriData_.insert(nome.ID_NUM());
            Avvisa(amb_.Rec.Avviso, "Le fatture differite del " + zel::DateToStr(finoAl_) + " non sono state create: " +
                                        motivo);
            throw Saltata{};
        }
        // The rows stay their note's: the invoice shows them through ID_FATT.
        for (const Ddt* d : gruppo) {
            tr.Execute("Update DOCDET Set ID_FATT = :F Where ID_DOC = :D And Coalesce(ID_PAG_AAA, 0) = :C",
                       {{"F", idFattura}, {"D", d->ID_DOC}, {"C", classe}});
            tr.Execute("Update DOCMAST Set FLAG = :F Where ID_DOC = :D", {{"F", idFattura}, {"D", d->ID_DOC}});
        }
        const TSpesePagamento sp = SpesePagamento(tr, f.FID_TIPODOC, f.FID_PAG, f.FID_IVA);
        f.FPAG_SCO = sp.PAG_SCO, f.FPAG_SP = sp.PAG_SP, f.FPAG_PER = sp.PAG_PER, f.FPAG_IVA = sp.PAG_IVA;
        {
            zel::db::Statement w(tr, "Select Sum(R.QUANTITA) From DOCDET R Join UM U On U.ID_UM = R.ID_UM "
                                     "Where R.ID_FATT = :F And U.TIPO = 1");
            w.Set("F", idFattura);
            f.FPESO = w.Next() ? Valuta(w, 0) : zel::Currency();
        }
        TTotali totali(amb_.Rec);
        if (!totali.Ctotali(f)) throw Saltata{};
        if (f.Salva(amb_.Rec) < 1) throw Saltata{};
        if (!prova_) {
            RegistraNumeroSerie(tr, nome.ID_NUM(), anno, f.FNUMDOC, idFattura);
            TAmbienteFaiPrimaNota ap{amb_.Rec, {}, nullptr};
            ap.Rec.Avviso = [&avvisiPN](const std::string& m) { avvisiPN.push_back(m); };
            idPn = FAIPRIMA_NOTA(ap, idFattura);
        }
        });
    } catch (const Saltata&) {
        return;
    } catch (const std::exception& e) {
        Avvisa(amb_.Rec.Avviso, std::string("Errore nella creazione della fattura differita\r\n") + e.what());
        return;
    }
    fatture_.push_back(idFattura);
    for (const Ddt* d : gruppo) speseAddebitate_.insert(d->ID_DOC);
    for (const std::string& m : avvisiPN) Avvisa(amb_.Rec.Avviso, m);
    if (idPn > 0 && amb_.PdfPrimaNota) {
        try {
            amb_.PdfPrimaNota(idFattura, idPn);
        } catch (const std::exception& e) {
            Avvisa(amb_.Rec.Avviso, std::string("PDF della fattura non salvato: ") + e.what());
        }
    }
}

}  // namespace zelvora
