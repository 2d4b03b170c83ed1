/*
 * Holds a purchase invoice as cost lines and turns it into a balanced journal entry in the editor.
 * The causal's template is sorted into the VAT account, the supplier's side and the cost lines;
 * the supplier then brings its account and payment term. Each typed amount passes through Calcola,
 * which completes the line and rebuilds the register lines and the due-date preview from scratch,
 * so both are derived from PNCONT. The transfer reads this state, fills the editor's model line by
 * line and ends by having the editor make its own due dates.
 */
#include "app/journal/U_PnVeloce.h"

#include <algorithm>

#include "app/journal/U_Scadenze.h"
#include "app/records/U_ObjFornitore.h"
#include "app/records/U_ObjIva.h"

namespace zelvora {

namespace {
const zel::Currency cento = zel::Currency::FromInt(100);
// Swaps debit and credit; a text that is neither comes back unchanged.
std::string Opposto(const std::string& da) { return da == "D" ? "A" : da == "A" ? "D" : da; }
}  // namespace

TPnVeloce::TPnVeloce(const TAmbienteRecord& amb, CAvviso avviso) : amb_(amb), avviso_(std::move(avviso)) {}

void TPnVeloce::SetID_CAUS(int idCaus) {
    if (idCaus == FID_CAUS) return;
    FID_CAUS = idCaus;
    TdbCausale c(amb_, idCaus);
    PN.ID_CAUS = idCaus;
    PN.CAUSALE = c.DESCON();
    PN.ID_REG = c.REIVA();
    PN.Registro_Iva = c.REGISTRO();
    // A provisional term: SetID_FOR replaces it with the supplier's own when the supplier is
    // chosen after the causal.
    PN.ID_PAG = 1;
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              "Select CAUSCOL.CCO, CAUSCOL.DA, CAUSCOL.ID_IVA, (Select First 1 UDES From PDC_IT Where "
                              "PDC_IT.CCO = CAUSCOL.CCO Order By ID_PDC) From CAUSCOL Where ID_CAUS = :P Order By "
                              "ID_CAUSCOL");
        st.Set("P", idCaus);
        while (st.Next()) {
            const std::string cco = st.IsNull(0) ? "" : st.GetString(0), da = st.IsNull(1) ? "" : st.GetString(1);
            const int iva = st.IsNull(2) ? 0 : static_cast<int>(st.GetInt64(2));
            const std::string udes = st.IsNull(3) ? "" : st.GetString(3);
            // The order of the tests sorts each template line: a description containing "IVA "
            // marks the VAT account, an account containing "xx" is a placeholder of which only the
            // side is kept, since SetID_FOR supplies the account, and what remains is a cost line.
            if (udes.find("IVA ") != std::string::npos) {
                CCO_IVA = cco;
                DA_IVA = da;
            } else if (cco.find("xx") != std::string::npos) {
                DA_FORN = da;
            } else {
                PNCONT.emplace_back();
                PNCONT.back().CCO = cco;
                PNCONT.back().DA = da;
                PNCONT.back().ID_IVA = iva;
            }
        }
    });
    // The descriptions and the rates' percentages of the template's lines.
    for (std::size_t i = 0; i < PNCONT.size(); ++i) {
        auto& r = PNCONT[i];
        if (r.CCO_DES.empty() && !r.CCO.empty())
            r.CCO_DES = LeggiTesto(amb_, "Select First 1 DES From PDC_IT Where CCO = :C Order By ID_PDC", {{"C", r.CCO}});
        if (r.ID_IVA > 0 && r.IVA == zel::Currency()) {
            TDbIVA iva(amb_, r.ID_IVA);
            r.IVA = iva.ALIVA();
            r.IVA_IND = iva.IVAINDETR();
        }
    }
    CalcolaScadenze();
}

void TPnVeloce::SetID_FOR(int idFor) {
    PN.ID_FOR = idFor;
    if (idFor < 1) return;
    TdbFornitore f(amb_, idFor);
    PN.FORNITORE = f.RAG();
    PN.ID_PAG = f.ID_PAG();
    CCO_FORN = f.CCON();
    CalcolaScadenze();
}

void TPnVeloce::SetDATDOC(TDataNull d) {
    PN.DATDOC = d;
    CalcolaScadenze();
}

void TPnVeloce::SetID_PAG(int idPag) {
    PN.ID_PAG = idPag;
    CalcolaScadenze();
}

TRigaVeloce& TPnVeloce::AggiungiRiga() {
    PNCONT.emplace_back();
    return PNCONT.back();
}

// The index must be that of an existing line: erase does not check it, while the setters go
// through at(), which throws.
void TPnVeloce::EliminaRiga(int riga) {
    PNCONT.erase(PNCONT.begin() + riga);
    CalcolaRegistroIva();
    CalcolaScadenze();
}

void TPnVeloce::SetCCO(int riga, const std::string& cco) {
    auto& r = PNCONT.at(static_cast<std::size_t>(riga));
    r.CCO = cco;
    r.CCO_DES = cco.empty() ? "" : LeggiTesto(amb_, "Select First 1 DES From PDC_IT Where CCO = :C Order By ID_PDC", {{"C", cco}});
}

void TPnVeloce::SetID_IVA(int riga, int idIva) {
    auto& r = PNCONT.at(static_cast<std::size_t>(riga));
    r.ID_IVA = idIva;
    TDbIVA iva(amb_, idIva);
    r.IVA = iva.ALIVA();
    r.IVA_IND = iva.IVAINDETR();
    Calcola(r, TCampoVeloce::Iva);
}

void TPnVeloce::SetImporto(int riga, TCampoVeloce campo, zel::Currency v) {
    auto& r = PNCONT.at(static_cast<std::size_t>(riga));
    (campo == TCampoVeloce::Imponibile ? r.IMPONIBILE
     : campo == TCampoVeloce::Importo  ? r.IMPORTO
     : campo == TCampoVeloce::Imposta  ? r.IMPOSTA
                                       : r.IVA) = v;
    Calcola(r, campo);
}

// Completes a line from the field typed. Gross 100 at 22%: 100 / 1.22 = 81.9672, tax 18.03,
// taxable 100 - 18.03 = 81.97, so the two parts add up to the gross exactly. Taxable 100 at 22%
// gives tax 22 and gross 122. A typed tax leaves the line's other amounts as they are, so a
// rounding difference from the supplier's paper can be entered.
void TPnVeloce::Calcola(TRigaVeloce& r, TCampoVeloce campo) {
    const zel::Currency aliq = r.IVA / cento, ind = r.IVA_IND / cento;
    if (campo == TCampoVeloce::Importo) {
        r.IMPOSTA = Arrotonda(r.IMPORTO - r.IMPORTO / (zel::Currency::FromInt(1) + aliq), 2);
        r.IMPONIBILE = r.IMPORTO - r.IMPOSTA;
        r.IMPOSTA_IND = r.IMPOSTA * ind;  // four decimals, as the gross amount gives it
    } else if (campo != TCampoVeloce::Imposta) {
        r.IMPOSTA = Arrotonda(r.IMPONIBILE * aliq, 2);
        r.IMPORTO = Arrotonda(r.IMPONIBILE + r.IMPOSTA, 2);
        r.IMPOSTA_IND = Arrotonda(r.IMPOSTA * ind, 2);
    }
    CalcolaRegistroIva();
    CalcolaScadenze();
}

// Groups the lines by VAT code, in order of first appearance: taxable 100 and 50 with the same
// code become one register line of 150.
void TPnVeloce::CalcolaRegistroIva() {
    REIV.clear();
    for (const auto& r : PNCONT) {
        if (r.IMPONIBILE + r.IMPORTO + r.IMPOSTA == zel::Currency()) continue;
        auto it = std::find_if(REIV.begin(), REIV.end(), [&](const TIvaVeloce& v) { return v.ID_IVA == r.ID_IVA; });
        if (it == REIV.end()) {
            REIV.push_back({r.ID_IVA, {}, {}, {}, {}});
            // The push may have moved the vector's storage, so the iterator is taken again.
            it = REIV.end() - 1;
        }
        it->IMPONIBILE += r.IMPONIBILE;
        it->IMPORTO += r.IMPORTO;
        it->IMPOSTA += r.IMPOSTA;
        it->IMPOSTA_IND += r.IMPOSTA_IND;
    }
}

// The list is emptied first, so a zero total, a missing term or date, or an error in the
// calculation leaves no preview.
void TPnVeloce::CalcolaScadenze() {
    SCADFA.clear();
    zel::Currency imponibile, imposta;
    for (const auto& r : PNCONT) {
        imponibile += r.IMPONIBILE;
        imposta += r.IMPOSTA;
    }
    if (imponibile + imposta == zel::Currency() || PN.ID_PAG <= 0 || !PN.DATDOC) return;
    try {
        Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
            SCADFA = CalcolaScadenzePagamento(tr, PN.ID_PAG, imposta, imponibile, *PN.DATDOC);
        });
    } catch (const std::exception& e) {
        Avvisa(avviso_, e.what());
    }
}

zel::Currency TPnVeloce::TIMPORTO() const {
    zel::Currency t;
    for (const auto& r : PNCONT) t += r.IMPORTO;
    return t;
}
zel::Currency TPnVeloce::TIMPOSTA() const {
    zel::Currency t;
    for (const auto& r : PNCONT) t += r.IMPOSTA;
    return t;
}
zel::Currency TPnVeloce::TINDET() const {
    zel::Currency t;
    for (const auto& r : PNCONT) t += r.IMPOSTA_IND;
    return t;
}

bool TPnVeloce::Controlla() {
    const char* manca = PN.ID_FOR == 0           ? "Inserire il fornitore !"
                        : PN.NDOCALFA.empty()    ? "Inserire il N° del documento !"
                        : !PN.DATDOC             ? "Inserire la data del documento !"
                                                 : nullptr;
    if (!manca) return true;
    Avvisa(avviso_, manca);
    return false;
}

bool TPnVeloce::TrasferisciInPrimaNota(TPrimaNota* frm) {
    if (!frm || !frm->Aperta()) {
        Avvisa(avviso_, "La finestra della prima nota di origine è stata chiusa !");
        return false;
    }
    TModelloPN& m = frm->Modello();
    // The subject comes before the lines are cleared and before the payment term is set, because
    // SetSoggetto may rewrite accounts on the existing lines and put in the supplier's default
    // term.
    frm->SetSoggetto(PN.ID_FOR);
    frm->PN().Pn.SetCAUSALE(PN.CAUSALE);
    frm->PN().Pn.SetDATDOC(PN.DATDOC);
    m.SetNDOCALFA(PN.NDOCALFA);
    const zel::Currency T = Arrotonda(TIMPORTO(), 2), V = Arrotonda(TIMPOSTA(), 2), I = Arrotonda(TINDET(), 2);
    m.ClearPNCONT();
    // A line on a side; an amount without account stops the transfer, as the editor refuses it.
    auto Riga = [&](const std::string& cco, const std::string& da, zel::Currency importo, TDataNull dal = {},
                    TDataNull al = {}) {
        if (cco.empty() && importo != zel::Currency()) {
            Avvisa(avviso_, "Impossibile salvare con sottoconto nullo");
            return false;
        }
        auto& r = m.AggiungiRiga(cco, da);
        const int i = static_cast<int>(m.Corrente().PNCONT.size()) - 1;
        if (da == "A") m.SetAVERE(i, importo);
        else m.SetDARE(i, importo);
        r.R.SetDAL(dal);
        r.R.SetAL(al);
        return true;
    };
    // Taxable 100, tax 22, half of it non-deductible, supplier in credit: credit 122 to the
    // supplier, debit 100 cost and 22 VAT, then credit 11 on the VAT account and debit 11 on the
    // cost. Both sides total 133.
    if (!Riga(CCO_FORN, DA_FORN, T)) return false;
    // A negative taxable amount goes as a positive figure on the opposite side, because the
    // editor's lines carry no negative amounts.
    for (const auto& r : PNCONT)
        if (r.IMPONIBILE != zel::Currency() &&
            !Riga(r.CCO, r.IMPONIBILE < zel::Currency() ? Opposto(r.DA) : r.DA, r.IMPONIBILE.Abs(), r.DAL, r.AL))
            return false;
    if (!Riga(CCO_IVA, DA_IVA, V)) return false;
    if (I > zel::Currency()) {
        if (!Riga(CCO_IVA, Opposto(DA_IVA), I)) return false;
        for (const auto& r : PNCONT)
            if (Arrotonda(r.IMPOSTA_IND, 2) > zel::Currency() &&
                !Riga(r.CCO, r.DA, Arrotonda(r.IMPOSTA_IND, 2), r.DAL, r.AL))
                return false;
    }
    m.Corrente().REIV.clear();
    for (const auto& v : REIV) m.AggiungiIva(v.ID_IVA, v.IMPONIBILE, v.IMPOSTA, v.IMPORTO);
    // Term and register lines must be in place before GeneraScadenze, which computes the due dates
    // from them.
    frm->PN().Pn.SetID_PAG(PN.ID_PAG);
    frm->PN().PAGAMEN_PAGAME = LeggiTesto(amb_, "Select PAGAME From PAGAMEN Where ID_PAG = :ID", {{"ID", PN.ID_PAG}});
    frm->GeneraScadenze();
    return true;
}

}  // namespace zelvora
