/*
 * Drives the editor of one journal entry, held in modello_, from opening or insertion to save or
 * deletion. Stato says whether the entry is being browsed, inserted or edited, and the causal's
 * settings, copied into members by ImpostaCausale, decide which data are required and which checks
 * apply. VAT amounts are typed in Per_Pn slots and reach the register and journal lines only
 * through ButtaRegistroIva, which Salvataggio calls for slots still pending. Gs records that
 * subject or document date changed, so that the save regenerates the due dates. After a successful
 * write the entry is read back with Apri.
 */
#include "app/journal/U_PrimaNota.h"

#include "platform/core/Text.h"

#include <algorithm>

#include "app/core/U_Avvisi.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "app/journal/U_ScadenzeAnni.h"
#include "app/records/U_ObjCliente.h"
#include "app/records/U_ObjFornitore.h"

namespace zelvora {

namespace {

// Adds the amounts of one side, "D" or "A"; a line with no side yet counts in neither total.
zel::Currency Somma(const TScritturaModelloPN& s, const char* lato) {
    zel::Currency t;
    for (const auto& r : s.PNCONT)
        if (r.R.DARAV() == lato) t += r.R.CIFRA();
    return t;
}

}  // namespace

// The model is built from imp_, not from the moved parameter, so imp_ has to be declared before
// modello_ in the class.
TPrimaNota::TPrimaNota(const TAmbienteRecord& amb, TDialoghiPN dialoghi, TImpostazioniPN imp)
    : amb_(amb), dlg_(std::move(dialoghi)), imp_(std::move(imp)), modello_(amb, imp_.IvaPerCassa) {}

void TPrimaNota::Avviso(const std::string& t) const {
    if (dlg_.Avviso) dlg_.Avviso(t);
    else MostraMessaggio(t);
}

bool TPrimaNota::Domanda(const std::string& t, const std::string& si, const std::string& no) const {
    return dlg_.Domanda ? dlg_.Domanda(t, si, no) : ChiediConferma("Attenzione !", t);
}

// Copies the causal's settings into the members the later checks read. A protocol number is asked
// for only when the causal's register is a purchase one. Whoever changes or reopens the entry's
// causal must call this first, or the checks follow the previous causal.
void TPrimaNota::ImpostaCausale(int idCaus) {
    TdbCausale c(amb_, idCaus);
    RichProtocollo = c.TIPO_REG() == static_cast<int>(riAcquisti) ? 1 : 0;
    RichNumeroDoc = c.TNUMDOC();
    RichPagamento = c.TPAG();
    TipoSoggetto = c.SOGG();
    RegistroIva = c.REIVA();
    Descrizione = c.DESCON();
    Acc = c.ACC();
    RegVeloce = c.VELOCE();
}

void TPrimaNota::LeggiRegistro() {
    // The register number read with the entry wins; the entry's own RIVA is the fallback when that
    // one is not positive.
    NProtocollo = PN().REGISTRI_IVA_P_NPROT > 0 ? PN().REGISTRI_IVA_P_NPROT : PN().Pn.RIVA();
    TipoRegistro = PN().REGISTRI_IVA_TIPO;
}

// When the load finds nothing the editor is left empty in browse state, and the causal's members
// keep their previous values.
void TPrimaNota::Apri(int idPn) {
    modello_.Clear();
    PerPnAperto = false;
    modello_.Load({idPn}, 0);
    Stato = TStato::stBrowse;
    if (!Aperta()) return;
    ImpostaCausale(PN().Pn.ID_CAUS());
    LeggiRegistro();
}

void TPrimaNota::Inserimento() {
    Gs = false;
    PerPnAperto = false;
    modello_.Clear();
    auto& s = modello_.Append();
    modello_.SetANNO(0);
    // The date of the last entry saved in this editor, if there is one, wins over the fiscal-year
    // rule.
    if (DataDefault) {
        s.Pn.SetDATREG(DataDefault);
    } else if (imp_.InizioEsercizio && imp_.FineEsercizio) {
        // Today, unless it lies outside the fiscal year: then the year's last day.
        const zel::TDateTime oggi = zel::Date();
        if (oggi < zel::DateOf(*imp_.InizioEsercizio) || oggi > zel::DateOf(*imp_.FineEsercizio))
            s.Pn.SetDATREG(zel::DateOf(*imp_.FineEsercizio));
    }
    // Only a number to show: RegistraScrittura sets it back to zero so that the save takes the
    // real one.
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { s.Pn.SetNREG(NREGProvvisorio(tr)); });
    // The state is set before SetCausale, which reads it: a leftover edit state would draw a
    // protocol number for registers that do not ask for one.
    Stato = TStato::stInsert;
    SetCausale(CausaleDefault);
}

// Restarts the entry on a causal. Without a positive key it keeps the entry's causal, or takes 1
// when there is none. Document, subject, protocol and payment term are emptied first, as they were
// entered under the former causal's rules.
void TPrimaNota::SetCausale(int idCaus) {
    if (!Aperta()) return;
    auto& s = PN();
    if (idCaus <= 0) idCaus = s.Pn.ID_CAUS() > 0 ? s.Pn.ID_CAUS() : 1;
    ImpostaCausale(idCaus);
    s.Pn.SetNPROT(0);
    s.Pn.SetNDOCALFA("");
    s.Pn.SetDATDOC(std::nullopt);
    s.Pn.SetID_PAG(0);
    s.Pn.SetNSOGG(0);
    s.CF_SOGGETTO.clear();
    s.CF_CCON.clear();
    s.PAGAMEN_PAGAME.clear();
    modello_.SetID_CAUS(idCaus);  // template lines, TSOGG, RIVA and the register's copy
    if (RichPagamento == 1) {
        s.Pn.SetID_PAG(1);
        s.PAGAMEN_PAGAME = LeggiTesto(amb_, "Select PAGAME From PAGAMEN Where ID_PAG = 1", {});
    }
    // Read after SetID_CAUS, which brings the register of the new causal; the VAT line below needs
    // the new TipoRegistro.
    LeggiRegistro();
    // An entry on a deferred-VAT register is never marked as cash VAT, whatever the settings say.
    s.Pn.SetIVA_PER_CASSA(static_cast<std::int16_t>(TipoRegistro == static_cast<int>(riDifferita) ? 0 : imp_.IvaPerCassa));
    // A provisional protocol number, for display; for a new purchase entry it is zeroed again
    // before the write.
    if (RegistroIva > 0 && (RichProtocollo == 1 || Stato == TStato::stEdit))
        Lettura(amb_.Connessione(),
                [&](zel::db::Transaction& tr) { s.Pn.SetNPROT(ProtocolloProvvisorio(tr, s.Pn.RIVA())); });
    modello_.SetTSOGG(TipoSoggetto);
}

// Just one of the two keys passed on is non-zero: the customer's for subject kind 0, the
// supplier's for kind 1. Other kinds, or no subject, give an empty list.
std::vector<TContratto> TPrimaNota::ContrattiSoggetto() const {
    if (!Aperta()) return {};
    const int tsogg = PN().Pn.TSOGG(), nsogg = PN().Pn.NSOGG();
    if (nsogg < 1 || (tsogg != 0 && tsogg != 1)) return {};
    return ContrattiDi(amb_.Connessione(), tsogg == 0 ? nsogg : 0, tsogg == 1 ? nsogg : 0);
}

void TPrimaNota::SetContratto(int idContratto) {
    if (Aperta()) PN().Pn.SetID_CONTRATTI(idContratto);
}

// Lists the lines whose account begins with 8 or 9, for their accrual period. Each row carries its
// index in PNCONT, not its place in this list, because SetCompetenza expects the former; adding or
// deleting lines in between makes the indexes stale.
std::vector<TPrimaNota::TRigaCompetenza> TPrimaNota::RigheCompetenza() const {
    std::vector<TRigaCompetenza> v;
    if (!Aperta() || (Stato != TStato::stEdit && Stato != TStato::stInsert)) return v;
    const auto& s = PN();
    if ((s.Pn.TSOGG() == 0 || s.Pn.TSOGG() == 1) && s.Pn.NSOGG() == 0) return v;
    for (std::size_t i = 0; i < s.PNCONT.size(); ++i) {
        const rPNCONT& r = s.PNCONT[i].R;
        const std::string cco = zel::Trim(r.CCO());
        if (cco.empty() || (cco[0] != '8' && cco[0] != '9')) continue;
        v.push_back({i, r.ID_PNCONT(), cco, s.PNCONT[i].PDC_IT_DES, r.DAL(), r.AL(), r.CIFRA()});
    }
    return v;
}

void TPrimaNota::SetCompetenza(std::size_t riga, TDataNull dal, TDataNull al) {
    if (!Aperta() || riga >= PN().PNCONT.size()) return;
    rPNCONT& r = PN().PNCONT[riga].R;
    r.SetDAL(dal);
    r.SetAL(al);
}

// Puts the subject in the entry and lets its record fill in the rest: name, payment term, bank and
// account. TipoSoggetto, from the causal, decides whether the key is looked up among customers or
// suppliers, so the causal must be set first.
void TPrimaNota::SetSoggetto(int nsogg) {
    if (!Aperta()) return;
    auto& s = PN();
    modello_.SetNSOGG(nsogg);
    NomeSoggetto.clear();
    CodSoggetto.clear();
    NotaSoggetto = false;
    IdPagamento = IdBanca = 0;
    std::string ccoFornitore;
    if (TipoSoggetto == 0) {
        TdbCliente c(amb_, nsogg);
        NomeSoggetto = c.RAG();
        IdPagamento = c.ID_PAG();
        CodSoggetto = c.CCON();
        IdBanca = c.ID_BAN();
        NotaSoggetto = nsogg > 0 && c.ALARMPN() == 1;
    } else if (TipoSoggetto == 1) {
        TdbFornitore f(amb_, nsogg);
        NomeSoggetto = f.RAG();
        IdPagamento = f.ID_PAG();
        CodSoggetto = f.CCON();
        IdBanca = f.ID_BAN();
        ccoFornitore = f.CCO();
        NotaSoggetto = nsogg > 0 && f.ALARMPN() == 1;
        // On a register entry the supplier's preset counterpart account goes on the second line,
        // the cost line of the usual total, taxable, VAT layout.
        if (s.Pn.RIVA() > 0 && !ccoFornitore.empty() && s.PNCONT.size() > 1) modello_.SetCCO(1, ccoFornitore);
    }
    if (!NomeSoggetto.empty()) s.CF_SOGGETTO = NomeSoggetto;
    if (nsogg > 0) {
        if (RichPagamento == 1 && IdPagamento != 0) {
            s.Pn.SetID_PAG(IdPagamento);
            s.PAGAMEN_PAGAME =
                LeggiTesto(amb_, "Select PAGAME From PAGAMEN Where ID_PAG = :ID", {{"ID", IdPagamento}});
            // A new term makes the present due dates out of date; the save regenerates them while
            // this is set.
            Gs = true;
        }
        // Looks for the first line meant for the subject and gives it the subject's own account.
        // It must start with 3000 to 3010 for a customer or 7000 to 7010 for a supplier, and be
        // either a full ten-character account or a template with "xx". The search stops at the
        // first match, so a second such line keeps its account.
        for (std::size_t i = 0; i < s.PNCONT.size(); ++i) {
            const std::string& cco = s.PNCONT[i].R.CCO();
            int k = -1;
            if (!cco.empty()) {
                try {
                    // stoi stops at the first character that is no digit, so "30xx" gives 30 and
                    // matches no range; a text that does not begin with a number throws and
                    // becomes -1.
                    k = std::stoi(cco.substr(0, 4));
                } catch (const std::exception&) {
                    k = -1;
                }
            }
            const bool conto = (s.Pn.TSOGG() == 0 && k >= 3000 && k <= 3010) || (s.Pn.TSOGG() == 1 && k >= 7000 && k <= 7010);
            if (conto && (cco.size() == 10 || cco.find("xx") != std::string::npos)) {
                modello_.SetCCO(static_cast<int>(i), CodSoggetto);
                break;
            }
        }
        // A contract belongs to one subject, so choosing a subject drops the one selected before.
        s.Pn.SetID_CONTRATTI(0);
    }
    ControllaFatturaFornitore();
}

// Warns, without refusing anything, when another register entry of the same supplier has the same
// document number and date. "Is Not Distinct From" makes two missing dates equal, where "=" would
// match nothing; the entry's own key is excluded so that it does not find itself.
void TPrimaNota::ControllaFatturaFornitore() {
    const rPN& pn = PN().Pn;
    if (pn.TSOGG() != 1 || pn.RIVA() <= 0) return;
    int nreg = 0;
    bool trovata = false;
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              "Select First 1 NREG From PN Where ID_PN <> :ID And NSOGG = :S And DATDOC Is Not "
                              "Distinct From :D And NDOCALFA Is Not Distinct From :N And TSOGG = 1 And RIVA > 0");
        st.Set("ID", pn.ID_PN());
        st.Set("S", pn.NSOGG());
        st.Set("D", rec::Valore(pn.DATDOC()));
        st.Set("N", pn.NDOCALFA());
        if (st.Next()) {
            trovata = true;
            nreg = st.IsNull(0) ? 0 : static_cast<int>(st.GetInt64(0));
        }
    });
    if (trovata) Avviso("Fattura già registrata nella scrittura n° " + std::to_string(nreg));
}

bool TPrimaNota::SetDare(int riga, zel::Currency v) {
    if (v < zel::Currency()) {
        Avviso("Non si può inserire un numero negativo in prima nota !");
        return false;
    }
    modello_.SetDARE(riga, v);
    return true;
}

// A negative amount is refused as in SetDare, but here an amount already on the credit side is
// also set to zero, so the line does not keep the figure being replaced.
bool TPrimaNota::SetAvere(int riga, zel::Currency v) {
    if (v < zel::Currency()) {
        Avviso("Non si può inserire un numero negativo in prima nota !");
        auto& r = PN().PNCONT.at(static_cast<std::size_t>(riga));
        if (r.R.DARAV() == "A") {
            r.AVERE = zel::Currency();
            r.R.SetCIFRA(zel::Currency());
        }
        return false;
    }
    modello_.SetAVERE(riga, v);
    return true;
}

void TPrimaNota::SetConto(int riga, const std::string& cco) {
    modello_.SetCCO(riga, cco);
    PareggiaScrittura(riga);
}

// Gives the line whatever balances the entry. With 122 in debit and 100 in credit on the other
// lines, an empty line gets 22 in credit. An entry already balanced is left alone, and if the
// other lines balance by themselves this one ends with no side and no amount. SetConto calls it,
// so changing an account in an unbalanced entry also changes that line's amount.
void TPrimaNota::PareggiaScrittura(int riga) {
    auto& r = PN().PNCONT.at(static_cast<std::size_t>(riga));
    if (r.R.CCO().empty()) return;
    const zel::Currency D = Somma(PN(), "D"), A = Somma(PN(), "A");
    if (D == A) return;
    // The line's own amount does not count: it takes the whole difference.
    const zel::Currency d = D - (r.R.DARAV() == "D" ? r.R.CIFRA() : zel::Currency()),
                        a = A - (r.R.DARAV() == "A" ? r.R.CIFRA() : zel::Currency());
    r.R.SetDARAV("");
    r.R.SetCIFRA(zel::Currency());
    r.DARE = r.AVERE = zel::Currency();
    if (a < d) modello_.SetAVERE(riga, d - a);
    else if (a > d) modello_.SetDARE(riga, a - d);
}

void TPrimaNota::InvertiDareAvere(int riga) {
    auto& r = PN().PNCONT.at(static_cast<std::size_t>(riga));
    // The amount is copied before the setter runs, since the setter rewrites the line; a line
    // without a side is not touched.
    const zel::Currency v = r.R.CIFRA();
    if (r.R.DARAV() == "D") modello_.SetAVERE(riga, v);
    else if (r.R.DARAV() == "A") modello_.SetDARE(riga, v);
}

bool TPrimaNota::SbloccaProtocollo() {
    if (!Aperta() || RichProtocollo != 1 || (Stato != TStato::stEdit && Stato != TStato::stInsert)) return false;
    return Domanda("Cambiare il n° di protocollo?", "OK", "Annulla");
}

// Compares the sides rounded to two decimals, as the save does, so a difference beyond the cents
// does not stop the user. With no entry open there is nothing to refuse.
bool TPrimaNota::ControllaPareggio() {
    if (!Aperta() || Arrotonda(Somma(PN(), "D"), 2) == Arrotonda(Somma(PN(), "A"), 2)) return true;
    Avviso("La registrazione non pareggia, non può essere salvata");
    return false;
}

bool TPrimaNota::CambiaBlocco() {
    if (!Aperta() || !imp_.PotereBlocco || (Stato != TStato::stEdit && Stato != TStato::stInsert)) return false;
    auto& pn = PN().Pn;
    // Toggles only between 0 and 1; another value stays as it is, though the method still returns
    // true.
    if (pn.BLOCCO() == 0 || pn.BLOCCO() == 1) pn.SetBLOCCO(static_cast<std::int16_t>(1 - pn.BLOCCO()));
    return true;
}

// Dates are compared without their time, so an entry on the last day of the fiscal year is
// accepted at any hour. A registration before the document is refused only when the causal asks
// for a document number.
bool TPrimaNota::ControllaDataRegistrazione() {
    const auto& pn = PN().Pn;
    if (!pn.DATREG()) return true;
    const zel::TDateTime dr = zel::DateOf(*pn.DATREG());
    if (imp_.LimitaDate && imp_.InizioEsercizio && imp_.FineEsercizio &&
        (dr > zel::DateOf(*imp_.FineEsercizio) || dr < zel::DateOf(*imp_.InizioEsercizio))) {
        Avviso("La data di registrazione deve essere compresa tra il " + zel::DateToStr(*imp_.InizioEsercizio) +
               " e il " + zel::DateToStr(*imp_.FineEsercizio));
        return false;
    }
    if (pn.DATDOC() && RichNumeroDoc == 1 && dr < zel::DateOf(*pn.DATDOC())) {
        Avviso("La data di registrazione è precedente alla data del documento!");
        return false;
    }
    ControllaCompetenzaDF();
    return true;
}

bool TPrimaNota::ControllaDataDocumento() {
    const auto& pn = PN().Pn;
    // Set before the early returns because the document date is the base of the due dates: they
    // have to be regenerated on save even when there is not enough here to check.
    Gs = true;
    if (!pn.DATDOC() || !pn.DATREG()) return true;
    ControllaCompetenzaDF();
    const zel::TDateTime dr = zel::DateOf(*pn.DATREG()), dd = zel::DateOf(*pn.DATDOC());
    if (RichNumeroDoc == 1 && dr < dd) {
        Avviso("La data di registrazione è precedente alla data del documento!");
        return false;
    }
    // Only a warning, for customer entries on a VAT register: a document of 10 March registered on
    // 2 April triggers it, one registered on 31 March does not.
    if (pn.TSOGG() == 0 && pn.RIVA() >= 1 &&
        dr > zel::EncodeDate(zel::YearOf(dd), zel::MonthOf(dd), zel::DaysInMonth(zel::YearOf(dd), zel::MonthOf(dd))))
        Avviso("La data di registrazione non è entro il mese della data fattura!");
    ControllaFatturaFornitore();
    return true;
}

// Opens the stored entry for editing. Final printing in the journal excludes it, final printing in
// the VAT register asks for confirmation, and a lock stops users without the power to lift it. Gs
// starts false, so the save leaves the due dates alone unless an edit sets it.
bool TPrimaNota::Modifica() {
    Gs = false;
    if (!Aperta()) return false;
    const rPN& pn = PN().Pn;
    if (pn.STAMPATO() == 1) {
        Avviso("Impossibile Modificare questa scrittura perchè è già stata stampata sul libro giornale in modo "
               "definitivo");
        return false;
    }
    if (pn.STAMIVA() != 0 &&
        !Domanda("Questa scrittura è stata stampata sul Registro Iva in modo definitivo,  non si possono modificare "
                 "gli importi ma solo i sottoconti.\nVuoi entrare comunque in modifica",
                 "OK", "Annulla"))
        return false;
    if (pn.BLOCCO() == 1 && !imp_.PotereBlocco) {
        Avviso("Scrittura bloccata da chi si occupa della contabilità");
        return false;
    }
    ImpostaCausale(pn.ID_CAUS());
    LeggiRegistro();
    Stato = TStato::stEdit;
    return true;
}

zel::Currency TPrimaNota::TotaleScrittura() const {
    return Arrotonda(Somma(PN(), "D"), 2);
}

// While the slots are open they hold amounts not yet written to the register lines, so they are
// the ones to add up; otherwise the register lines count.
zel::Currency TPrimaNota::TotaleRegistroIva() const {
    zel::Currency t;
    if (PerPnAperto) {
        for (const auto& s : Per_Pn) t += s.V.IMPORTO;
    } else {
        t = PN().S_IMPORTO();
    }
    return Arrotonda(t, 2);
}

namespace {
const char* const kScadenzaPagata = "La scadenza è già pagata: riaprirla prima di cambiarla o cancellarla";
}

bool TPrimaNota::SetDataScadenza(int i, TDataNull d) {
    auto& v = PN().SCADFA;
    if (i < 0 || i >= static_cast<int>(v.size())) return false;
    v[static_cast<std::size_t>(i)].R.SetSCAD(d);
    return true;
}

bool TPrimaNota::SetImportoScadenza(int i, zel::Currency x) {
    auto& v = PN().SCADFA;
    if (i < 0 || i >= static_cast<int>(v.size())) return false;
    rSCADFA& r = v[static_cast<std::size_t>(i)].R;
    // Confirming the same amount on a paid due date is accepted; only a real change is refused.
    if (ScadenzaPagata(r) && r.IMPOR() != x) {
        Avviso(kScadenzaPagata);
        return false;
    }
    r.SetIMPOR(x);
    return true;
}

bool TPrimaNota::CancellaScadenza(int i) {
    auto& v = PN().SCADFA;
    if (i < 0 || i >= static_cast<int>(v.size())) return false;
    if (ScadenzaPagata(v[static_cast<std::size_t>(i)].R)) {
        Avviso(kScadenzaPagata);
        return false;
    }
    // The row leaves the database with the save (a deleted row of a stored entry goes then).
    v.erase(v.begin() + i);
    return true;
}

// Paid status can be changed only on a stored due date of a stored entry that is not being edited,
// since CambioPagato works in the database through the due date's key.
bool TPrimaNota::PuoCambiarePagato(int i) {
    if (!Aperta() || i < 0 || i >= static_cast<int>(PN().SCADFA.size())) return false;
    if (Stato == TStato::stInsert || Stato == TStato::stEdit || PN().Pn.ID_PN() < 1 ||
        PN().SCADFA[static_cast<std::size_t>(i)].R.ID_SCADFA() < 1) {
        Avviso("Salvare la scrittura prima mettere pagato");
        return false;
    }
    return true;
}

TEsitoPagato TPrimaNota::CambioPagato(int i, int nuovo) {
    if (!PuoCambiarePagato(i)) return TEsitoPagato::Rifiutato;
    const int id = PN().SCADFA[static_cast<std::size_t>(i)].R.ID_SCADFA();
    TEsitoPagato esito = TEsitoPagato::Nulla;
    Lavoro([&](TAnnoSeguente& a) { esito = CambioPagatoScadenza(a, id, nuovo); });
    return esito;
}

zel::Currency TPrimaNota::TotaleScadenze() const {
    zel::Currency t;
    for (const auto& d : PN().SCADFA) t += d.R.IMPOR();
    return Arrotonda(t, 2);
}

// Due dates are compared with the debit total when the entry is on no VAT register, otherwise with
// the register total. Signs are ignored, and an entry without due dates is not reported as
// different.
bool TPrimaNota::ScadenzeDiverse() const {
    if (!Aperta() || PN().SCADFA.empty()) return false;
    const zel::Currency atteso = PN().Pn.RIVA() < 1 ? TotaleScrittura() : TotaleRegistroIva();
    return TotaleScadenze().Abs() != atteso.Abs();
}

// The one way to the jobs that write or delete entries and due dates: the handler from the
// settings when there is one, otherwise the editor's own connection.
void TPrimaNota::Lavoro(const std::function<void(TAnnoSeguente&)>& lavoro) {
    if (imp_.LavoroAnni) imp_.LavoroAnni(lavoro);
    else LavoroScadenze(amb_.Connessione(), nullptr, lavoro);
}

bool TPrimaNota::EliminaDalDatabase(int idPn) {
    try {
        Lavoro([&](TAnnoSeguente& anni) { EliminaScrittura(anni, idPn, imp_.PotereBlocco); });
    } catch (const std::exception& e) {
        Avviso(e.what());
        return false;
    }
    return true;
}

void TPrimaNota::EliminaScritturaVuota() {
    modello_.Clear();
    PerPnAperto = false;
    Stato = TStato::stBrowse;
}

// Looks for a stored invoice with the same number, date and subject, among causals that ask for a
// payment term. It runs only for entries on a register with a term of their own. Here "=" is used,
// so a missing date matches nothing. The caller decides whether to go on.
bool TPrimaNota::FatturaDoppia() {
    const rPN& pn = PN().Pn;
    if (pn.RIVA() < 1 || pn.ID_PAG() < 1) return false;
    int nreg = 0;
    bool trovata = false;
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              "Select PN.NREG, PN.ID_PN, PN.ID_CAUS, PN.CAUSALE From PN Join CAUS On CAUS.ID_CAUS = "
                              "PN.ID_CAUS Where CAUS.TPAG = 1 And PN.NDOCALFA = :N And PN.DATDOC = :D And PN.TSOGG = "
                              ":T And PN.NSOGG = :S And PN.RIVA > 0 And PN.ID_PN <> :ID");
        st.Set("N", pn.NDOCALFA());
        st.Set("D", rec::Valore(pn.DATDOC()));
        st.Set("T", pn.TSOGG());
        st.Set("S", pn.NSOGG());
        st.Set("ID", pn.ID_PN());
        if (st.Next()) {
            trovata = true;
            nreg = st.IsNull(0) ? 0 : static_cast<int>(st.GetInt64(0));
        }
    });
    if (trovata) Avviso("Esiste già una fattura con gli stessi dati registrata con la scrittura n°" + std::to_string(nreg));
    return trovata;
}

// Checks the entry and writes it. True means the editor is done with it, which includes an empty
// entry being discarded; false leaves it open for correction. Most failed checks only lower `go`,
// so that the user sees the following warnings in the same attempt.
bool TPrimaNota::Salvataggio() {
    if (!Aperta() || (Stato != TStato::stEdit && Stato != TStato::stInsert)) return false;
    auto& s = PN();
    // Amounts still in the slots go into the lines first; otherwise the zero and balance tests
    // below would judge the old figures.
    if (PerPnAperto && std::any_of(Per_Pn.begin(), Per_Pn.end(), [](const TSlotIva& x) { return x.Variazione; }))
        ButtaRegistroIva();
    bool go = true, fatturaZero = false;
    // all_of is true on an empty list, so an entry without lines also counts as all zero.
    const bool righeZero =
        std::all_of(s.PNCONT.begin(), s.PNCONT.end(), [](const TRigaModelloPN& r) { return r.R.CIFRA() == zel::Currency(); });
    // An invoice at zero is asked for only when every line is zero; the checks still run.
    // A subject entry without its subject is empty, not an invoice at zero.
    const bool senzaSoggetto = (s.Pn.TSOGG() == 0 || s.Pn.TSOGG() == 1) && s.Pn.NSOGG() == 0;
    if (s.Pn.RIVA() > 0 && righeZero && !senzaSoggetto && TotaleRegistroIva() == zel::Currency())
        fatturaZero = Domanda("Vuoi salvare una fattura con saldo zero?", "Sì", "No");
    if (!fatturaZero) {
        // Lines at zero are dropped before saving, except in an invoice at zero the user has
        // confirmed, where they are all the entry has.
        s.PNCONT.erase(std::remove_if(s.PNCONT.begin(), s.PNCONT.end(),
                                      [](const TRigaModelloPN& r) { return r.R.CIFRA() == zel::Currency(); }),
                       s.PNCONT.end());
        if ((s.Pn.TSOGG() == 0 || s.Pn.TSOGG() == 1) && s.Pn.NSOGG() == 0 && s.PNCONT.empty()) {
            if (Stato == TStato::stInsert) {
                if (dlg_.Debug) dlg_.Debug("Cancello scrittura perchè vuota");
                EliminaScritturaVuota();
                return true;
            }
            Avviso("Non ci sono cifre nei sottoconti ?");
        }
        if (s.PNCONT.empty()) {
            go = false;
            if (Domanda("La registrazione non contiene sottoconti, non può essere salvata, la vuoi eliminare?", "Sì",
                        "No")) {
                // An entry never stored is only cleared from the editor; a stored one must leave
                // the database first, and if that fails it stays on screen.
                if (Stato == TStato::stInsert || s.Pn.ID_PN() < 1) {
                    EliminaScritturaVuota();
                    return true;
                }
                if (!EliminaDalDatabase(s.Pn.ID_PN())) return false;
                EliminaScritturaVuota();
                return true;
            }
        }
    }
    if (go && Arrotonda(Somma(s, "D"), 2) != Arrotonda(Somma(s, "A"), 2)) {
        go = false;
        Avviso("La registrazione non pareggia, non può essere salvata");
    }
    if (go && RichNumeroDoc == 1) {
        // A date with value 0 counts as missing. On a VAT register a missing date or number stops
        // the save; elsewhere it is only reported.
        if (!s.Pn.DATDOC() || s.Pn.DATDOC()->Val == 0) {
            Avviso("Manca la data del documento!");
            if (s.Pn.RIVA() > 0) go = false;
        }
        if (s.Pn.NDOCALFA().empty()) {
            Avviso("Manca il n° del documento!");
            if (s.Pn.RIVA() > 0) go = false;
        }
        if (go && FatturaDoppia() && !Domanda("Salvo lo stesso?", "OK", "Annulla")) go = false;
    }
    if (go && imp_.LimitaDate && s.Pn.DATREG() && imp_.InizioEsercizio && imp_.FineEsercizio &&
        (*s.Pn.DATREG() > *imp_.FineEsercizio || *s.Pn.DATREG() < *imp_.InizioEsercizio)) {
        Avviso("La data di registrazione deve essere compresa tra il " + zel::DateToStr(*imp_.InizioEsercizio) +
               " e il " + zel::DateToStr(*imp_.FineEsercizio));
        go = false;
    }
    if (s.Pn.DATDOC() && s.Pn.DATREG()) {
        const zel::TDateTime dr = zel::DateOf(*s.Pn.DATREG()), dd = zel::DateOf(*s.Pn.DATDOC());
        if (RichNumeroDoc == 1 && s.Pn.RIVA() > 0 && s.Pn.ID_PAG() > 0 && dr < dd) {
            Avviso("La data di registrazione è precedente alla data del documento!");
            // With cash VAT the early registration is reported but does not stop the save.
            if (s.Pn.IVA_PER_CASSA() != 1) go = false;
        }
        const zel::TDateTime fineMese =
            zel::EncodeDate(zel::YearOf(dd), zel::MonthOf(dd), zel::DaysInMonth(zel::YearOf(dd), zel::MonthOf(dd)));
        if (s.Pn.TSOGG() == 0 && s.Pn.RIVA() > 0 && s.Pn.ID_PAG() > 0 && dr > fineMese)
            Avviso("La data di registrazione non è entro il mese della data fattura!");
    }
    // Totals are compared without sign, because journal lines hold positive amounts while register
    // amounts may be negative: -122 in the register agrees with 122 in the entry. Due dates adding
    // up to zero are not compared. Each difference can be accepted by the user.
    if (go && RegistroIva != 0) {
        const zel::Currency ts = TotaleScrittura(), tri = TotaleRegistroIva(), tsc = TotaleScadenze();
        if (ts.Abs() != tri.Abs() &&
            !Domanda("Il totale nel registro iva è diverso dal totale della scrittura salvo lo stesso?", "OK", "Annulla"))
            go = false;
        if (tsc != zel::Currency() && tsc.Abs() != tri.Abs() &&
            !Domanda("Il totale nel registro iva è diverso dal totale nello scadenzario salvo lo stesso?", "OK",
                     "Annulla"))
            go = false;
    }
    // Protocol messages only inform: `go` is not touched, and an error in the check itself does
    // not prevent the save.
    if (RichProtocollo == 1 && s.Pn.NPROT() > 0 && s.Pn.RIVA() > 0 && s.Pn.DATREG()) {
        try {
            Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
                ControlloProtocollo(tr, s.Pn.NPROT(), *s.Pn.DATREG(), s.Pn.RIVA(),
                                    [this](const std::string& t) { Avviso(t); });
            });
        } catch (const std::exception&) {
        }
    }
    if (!go) return false;
    // The confirmed invoice at zero still needs a line in the register, so an empty one is added,
    // with the first slot's rate when the slots are open and 0 otherwise.
    if (fatturaZero && s.REIV.empty()) {
        const int rate = PerPnAperto ? Per_Pn[0].PER_PN : 0;
        modello_.AggiungiIva(rate, {}, {}, {});
    }
    if (!RegistraScrittura()) return false;
    Stato = TStato::stBrowse;
    return true;
}

// Writes a copy of the entry, so that after an error the editor still shows what the user typed,
// provisional numbers included. On success the entry is read again by its key, which replaces
// those with the stored ones.
bool TPrimaNota::RegistraScrittura() {
    auto& s = PN();
    const bool nuova = Stato == TStato::stInsert;
    // Due dates are regenerated before the copy is taken, or the copy would carry the old ones.
    if (RichPagamento == 1 && Gs) GeneraScadenze();
    rPN r = s.Record();
    if (nuova) {
        // The provisional numbers give way to the ones the save takes.
        r.SetID_PN(0);
        r.SetNREG(0);
        if (RichProtocollo == 1) r.SetNPROT(0);
    }
    try {
        Lavoro([&](TAnnoSeguente& anni) {
            TOpzioniScrittura opz;
            opz.PotereBlocco = imp_.PotereBlocco;
            opz.Anni = &anni;
            ScriviScrittura(anni.Aperto(), r, opz);
        });
    } catch (const std::exception& e) {
        Avviso(e.what());
        return false;
    }
    // Date and causal of a new entry become the proposal for the next insertion.
    if (nuova) {
        DataDefault = r.DATREG();
        CausaleDefault = r.ID_CAUS();
    }
    PerPnAperto = false;
    Apri(r.ID_PN());
    return true;
}

// Without a register the amounts are read from the position of the lines: the first is the total
// and the third, if there is one, the VAT. Lines of 122, 100 and 22 give total 122, VAT 22 and
// taxable 100; two lines give no VAT. The order of the lines therefore matters.
void TPrimaNota::BaseScadenzeSenzaRegistro() {
    const auto& s = PN();
    zel::Currency scifra;
    for (const auto& r : s.PNCONT) scifra += r.R.CIFRA();
    if (scifra <= zel::Currency() || s.PNCONT.empty()) return;
    Importo = s.PNCONT[0].R.CIFRA();
    Iva = s.PNCONT.size() >= 3 ? s.PNCONT[2].R.CIFRA() : zel::Currency();
    Imponibile = Importo - Iva;
}

// Adds to the members, so GeneraScadenze must zero them before each call.
void TPrimaNota::BaseScadenzeDaRegistro() {
    Imponibile += PN().S_IMPONIBILE();
    Importo += PN().S_IMPORTO();
    Iva += PN().S_IMPOSTA();
    // Split payment: the customer pays the taxable amount only.
    if (TipoRegistro == static_cast<int>(riSplitPayment)) Iva = zel::Currency();
}

// Rebuilds the due dates from amounts, payment term and base date. Existing ones are thrown away
// only once it is certain that none is paid, as payment entries may depend on them.
void TPrimaNota::GeneraScadenze() {
    auto& s = PN();
    Imponibile = Importo = Iva = zel::Currency();
    if (s.Pn.RIVA() < 1) BaseScadenzeSenzaRegistro();
    else BaseScadenzeDaRegistro();
    const std::vector<rSCADFA> righe = s.Record().SCADFA();
    bool pagata = std::any_of(righe.begin(), righe.end(), ScadenzaPagata);
    // The rows on screen show no payment; for a stored entry the database is asked too, and if it
    // cannot answer the present due dates are kept.
    if (!pagata && s.Pn.ID_PN() > 0) {
        try {
            Lavoro([&](TAnnoSeguente& a) { pagata = a.ScritturaPagata(s.Pn.ID_PN(), righe); });
        } catch (const std::exception& e) {
            Avviso(e.what());
            return;
        }
    }
    if (pagata) {
        Avviso("Sono presenti delle scadenze già pagate: le scadenze non vengono rigenerate. Eliminare prima le "
               "scritture relative ai pagamenti.");
        return;
    }
    s.SCADFA.clear();
    // Due dates run from the document date, or from the registration date when the document has
    // none.
    const TDataNull base = s.Pn.DATDOC() && s.Pn.DATDOC()->Val != 0 ? s.Pn.DATDOC() : s.Pn.DATREG();
    if (Imponibile + Iva == zel::Currency() || !base) return;
    try {
        std::vector<rSCADFA> nuove;
        Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
            const std::optional<TRegolaPagamento> regola = LeggiRegolaPagamento(tr, s.Pn.ID_PAG());
            // Leaves only the lambda: with an unknown payment term `nuove` stays empty and the
            // entry ends up without due dates.
            if (!regola) return;
            nuove = ScadenzeScrittura(*regola, *base, Iva, Imponibile, DatiScrittura(tr, s.Pn));
        });
        for (rSCADFA& r : nuove) {
            r.SetID_PN_SCADFA(-1);
            modello_.AggiungiScadenza().R = std::move(r);
        }
    } catch (const std::exception&) {
        Avviso("Errore nel creare le scadenze");
    }
    Gs = false;
}

// Refusals come before the question, so the user is not asked to confirm something that cannot be
// done. An entry never stored is dropped without asking, and true means that no entry is left
// open.
bool TPrimaNota::Cancella() {
    if (!Aperta()) return true;
    const rPN& pn = PN().Pn;
    if (const std::string no = DivietoEliminazione(pn.STAMPATO(), pn.STAMIVA()); !no.empty()) {
        Avviso(no);
        return false;
    }
    if (pn.ID_PN() < 1) {
        EliminaScritturaVuota();
        return true;
    }
    if (pn.BLOCCO() == 1 && !imp_.PotereBlocco) {
        Avviso("Scrittura bloccata da chi si occupa della contabilità");
        return false;
    }
    // Said before the question; the delete checks again, the following year's copies too.
    const auto& scadenze = PN().SCADFA;
    if (std::any_of(scadenze.begin(), scadenze.end(), [](const auto& d) { return ScadenzaPagata(d.R); })) {
        Avviso(kScritturaConScadenzePagate);
        return false;
    }
    if (!Domanda("Cancellare scrittura di prima nota n° " + std::to_string(pn.NREG()) + "?", "OK", "Annulla"))
        return false;
    if (!EliminaDalDatabase(pn.ID_PN())) return false;
    EliminaScritturaVuota();
    return true;
}

// ---- VAT slots

bool TPrimaNota::ApriRegistroIva() {
    if (!Aperta() || (Stato != TStato::stEdit && Stato != TStato::stInsert) || PN().Pn.RIVA() <= 0) return false;
    // Loading opens the slots, so each refusal below has to close them again; otherwise
    // TotaleRegistroIva would go on reading them in place of the register lines.
    CaricaReiv();
    if (PN().Pn.STAMIVA() != 0) {
        Avviso("Impossibile modificare gli importi di questa scrittura perchè sono già stati stampati nel Registro Iva "
               "in modo definitivo.");
        PerPnAperto = false;
        return false;
    }
    // VAT amounts need a subject, except on a takings register (corrispettivi), which has none.
    if (PN().Pn.NSOGG() == 0 && TipoRegistro != static_cast<int>(riCorrispettivi)) {
        PerPnAperto = false;
        return false;
    }
    return true;
}

// Fills the slots with the rates remembered in APP, then places each register line in a slot. A
// free slot with the line's rate is preferred; failing that, the first free slot takes over that
// rate. Two lines with the same rate use two slots, because an occupied one is skipped.
void TPrimaNota::CaricaReiv() {
    Per_Pn = {};
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              "Select APP.ID, APP.PER_PN, IVA.ALIVA, IVA.IVAINDETR From APP Left Join IVA On "
                              "IVA.ID_IVA = APP.PER_PN Where APP.ID > 0 And APP.ID <= 6 Order By APP.ID");
        while (st.Next()) {
            const int id = static_cast<int>(st.GetInt64(0));
            TSlotIva& s = Per_Pn[static_cast<std::size_t>(id - 1)];
            s.PER_PN = st.IsNull(1) ? 0 : static_cast<int>(st.GetInt64(1));
            s.ALIVA = st.IsNull(2) ? zel::Currency() : st.GetCurrency(2);
            s.IVAINDETR = st.IsNull(3) ? zel::Currency() : st.GetCurrency(3);
        }
    });
    // Slots with no row in APP get their number too: SetRateSlot uses it as the key of its update.
    for (std::size_t i = 0; i < Per_Pn.size(); ++i) Per_Pn[i].ID = static_cast<int>(i) + 1;
    const auto& reiv = PN().REIV;
    for (std::size_t k = 0; k < reiv.size(); ++k) {
        const rREIV& r = reiv[k].R;
        auto it = std::find_if(Per_Pn.begin(), Per_Pn.end(),
                               [&](const TSlotIva& s) { return s.PER_PN == r.ID_IVA() && s.Vuoto() && s.ID_REIV == 0; });
        if (it == Per_Pn.end()) {
            it = std::find_if(Per_Pn.begin(), Per_Pn.end(), [](const TSlotIva& s) { return s.Vuoto() && s.ID_REIV == 0; });
            if (it == Per_Pn.end()) continue;  // more rates than slots: the line stays, unshown
            SetRateSlot(static_cast<int>(it - Per_Pn.begin()), r.ID_IVA());
        }
        it->V.IMPONIBILE = r.IMPONIBILE();
        it->V.IMPOSTA = r.IMPOSTA();
        it->V.IMPORTO = r.IMPORTO();
        // The non-deductible part of the tax: 22 at 50 percent gives 11.
        it->V.ImpostaIND = Arrotonda(r.IMPOSTA() * it->IVAINDETR / zel::Currency::FromInt(100), 2);
        // Stored as position plus one, so that 0 can mean a slot tied to no register line.
        it->ID_REIV = static_cast<int>(k) + 1;
        it->Variazione = false;
    }
    PerPnAperto = true;
}

// Changes a slot's rate and remembers it in APP, in one transaction. Amounts already in the slot
// are recomputed from the taxable one and marked as changed.
void TPrimaNota::SetRateSlot(int i, int idIva) {
    TSlotIva& s = Per_Pn.at(static_cast<std::size_t>(i));
    if (idIva == 0) return;  // an emptied rate keeps its value
    s.PER_PN = idIva;
    try {
        TTransazioneDati t(amb_.Connessione());
        zel::db::Statement q(t.Tr(), "Select ALIVA, IVAINDETR From IVA Where ID_IVA = :ID");
        q.Set("ID", idIva);
        if (q.Next()) {
            s.ALIVA = q.IsNull(0) ? zel::Currency() : q.GetCurrency(0);
            s.IVAINDETR = q.IsNull(1) ? zel::Currency() : q.GetCurrency(1);
        }
        // The slot's rate is remembered for the next entries.
        zel::db::Statement u(t.Tr(), "Update APP Set PER_PN = :R Where ID = :ID");
        u.Set("R", idIva);
        u.Set("ID", s.ID);
        u.Execute();
        t.Commit();
    } catch (const std::exception& e) {
        Avviso(e.what());
    }
    if (!s.Vuoto() || s.V.IMPORTO != zel::Currency()) {
        s.V = CalcolaAliquota(s.V, TCampoIva::Imponibile, s.ALIVA, s.IVAINDETR, TipoRegistro == static_cast<int>(riCorrispettivi), Acc);
        s.Variazione = true;
    }
}

void TPrimaNota::SetImportoSlot(int i, TCampoIva campo, zel::Currency v) {
    TSlotIva& s = Per_Pn.at(static_cast<std::size_t>(i));
    (campo == TCampoIva::Imponibile ? s.V.IMPONIBILE : campo == TCampoIva::Importo ? s.V.IMPORTO : s.V.IMPOSTA) = v;
    s.V = CalcolaAliquota(s.V, campo, s.ALIVA, s.IVAINDETR, TipoRegistro == static_cast<int>(riCorrispettivi), Acc);
    // ButtaRegistroIva writes only the slots marked here or by SetRateSlot.
    s.Variazione = true;
}

bool TPrimaNota::CiSonoImportiIva() const {
    if (!PerPnAperto) return false;
    if (PN().Pn.RIVA() <= 0) return false;
    return std::any_of(Per_Pn.begin(), Per_Pn.end(), [](const TSlotIva& s) {
        return s.V.IMPONIBILE + s.V.IMPORTO + s.V.IMPOSTA != zel::Currency();
    });
}

zel::Currency TPrimaNota::IvaIndetraibileSlot() const {
    zel::Currency t;
    if (PerPnAperto)
        for (const TSlotIva& s : Per_Pn) t += s.V.ImpostaIND;
    return t;
}

// Copies the journal lines for the non-deductible VAT step; a line whose side is not "A" is shown
// in debit, including one with no side.
std::vector<TRigaIndetraibile> TPrimaNota::RigheIndetraibile() const {
    std::vector<TRigaIndetraibile> v;
    for (const auto& r : PN().PNCONT) {
        const bool dare = r.R.DARAV() != "A";
        v.push_back({r.PDC_IT_DES, r.R.CCO(), r.R.CIFRA(), dare ? r.R.CIFRA() : zel::Currency(),
                     dare ? zel::Currency() : r.R.CIFRA(), dare ? 'D' : 'A', r.R.A()});
    }
    return v;
}

// Replaces the lines carrying the non-deductible marker with those in `righe`. The old ones go
// first, so applying the list twice does not double them; unmarked rows are skipped because their
// lines are still in the entry.
void TPrimaNota::ApplicaRigheIndetraibile(const std::vector<TRigaIndetraibile>& righe) {
    auto& linee = PN().PNCONT;
    std::erase_if(linee, [](const TRigaModelloPN& r) { return r.R.A() == kMarcatoreIndetraibile; });
    for (const TRigaIndetraibile& n : righe) {
        if (n.A != kMarcatoreIndetraibile) continue;
        modello_.AggiungiRiga(n.CCO, std::string(1, n.DARAV));
        const int i = static_cast<int>(linee.size()) - 1;
        if (n.DARAV == 'A') modello_.SetAVERE(i, n.AVERE);
        else modello_.SetDARE(i, n.DARE);
        linee.back().R.SetA(n.A);
    }
}

bool TPrimaNota::ControllaDF(zel::TDateTime DF, zel::TDateTime DR) const {
    return zelvora::ControllaDF(DF, DR, TipoRegistro, imp_.RegimeIva);
}

void TPrimaNota::ControllaCompetenzaDF() {
    auto& pn = PN().Pn;
    // Only ever clears the flag: dates that pass the check do not set it again.
    if (pn.DATDOC() && pn.DATREG() && !ControllaDF(*pn.DATDOC(), *pn.DATREG())) pn.SetCOMPETENZADF(0);
}

// Brings one slot into the register lines: a slot tied to a line rewrites it, an untied one with
// amounts adds a line and remembers its position. SegnoImporto applies the causal's sign, since
// the slots hold the figures as typed. A tied slot emptied to zero is left to ButtaRegistroIva,
// which erases its line.
void TPrimaNota::ScriviAliquotaReiv(TSlotIva& s) {
    const zel::Currency somma = s.V.IMPONIBILE + s.V.IMPORTO + s.V.IMPOSTA;
    auto& reiv = PN().REIV;
    if (s.ID_REIV > 0) {
        const std::size_t k = static_cast<std::size_t>(s.ID_REIV - 1);
        if (somma == zel::Currency()) return;  // deleted by the caller
        auto& r = reiv.at(k);
        r.R.SetIMPONIBILE(SegnoImporto(Acc, s.V.IMPONIBILE));
        r.R.SetIMPOSTA(SegnoImporto(Acc, s.V.IMPOSTA));
        r.R.SetIMPORTO(SegnoImporto(Acc, s.V.IMPORTO));
        modello_.SetID_IVA(static_cast<int>(k), s.PER_PN);
    } else if (somma != zel::Currency()) {
        modello_.AggiungiIva(s.PER_PN, SegnoImporto(Acc, s.V.IMPONIBILE), SegnoImporto(Acc, s.V.IMPOSTA),
                             SegnoImporto(Acc, s.V.IMPORTO));
        s.ID_REIV = static_cast<int>(reiv.size());
    }
}

// Puts a rounded, positive amount on the line while keeping its side; a line with no side is
// forced into debit and the user is told.
void TPrimaNota::ScriviImportoRiga(int riga, zel::Currency x) {
    auto& r = PN().PNCONT.at(static_cast<std::size_t>(riga));
    x = Arrotonda(x, 2).Abs();
    if (r.R.DARAV() == "A") {
        modello_.SetAVERE(riga, x);
    } else {
        if (r.R.DARAV() != "D") Avviso("Riga senza dare o avere ? Forzo inserimento in DARE, controllare la scrittura");
        modello_.SetDARE(riga, x);
    }
}

// Carries the slots into the entry: changed slots into the register lines, then the totals into
// the journal lines by position. The totals cover every slot, changed or not, because the journal
// lines hold the whole invoice.
void TPrimaNota::ButtaRegistroIva() {
    auto& s = PN();
    zel::Currency TI, TV;
    for (const auto& x : Per_Pn) {
        TI += x.V.IMPONIBILE;
        TV += x.V.IMPOSTA;
    }
    bool modificato = false;
    std::vector<std::size_t> via;
    for (auto& x : Per_Pn) {
        if (!x.Variazione) continue;
        if (x.ID_REIV > 0 && x.V.IMPONIBILE + x.V.IMPORTO + x.V.IMPOSTA == zel::Currency()) {
            via.push_back(static_cast<std::size_t>(x.ID_REIV - 1));
            x.ID_REIV = 0;
        } else {
            ScriviAliquotaReiv(x);
        }
        x.Variazione = false;
        modificato = true;
    }
    std::sort(via.rbegin(), via.rend());
    for (std::size_t k : via) {
        s.REIV.erase(s.REIV.begin() + static_cast<std::ptrdiff_t>(k));
        for (auto& x : Per_Pn)
            if (x.ID_REIV > static_cast<int>(k)) --x.ID_REIV;
    }
    const std::size_t n = s.PNCONT.size();
    if (modificato) {
        // Two lines both take the total. With three or more, taxable 100 and tax 22 put 122, 100
        // and 22 on the first three; any further lines are not touched.
        if (n == 2) {
            ScriviImportoRiga(0, TI + TV);
            ScriviImportoRiga(1, TI + TV);
        } else if (n >= 3 && TipoRegistro != static_cast<int>(riSplitPayment)) {
            ScriviImportoRiga(0, TI + TV);
            ScriviImportoRiga(1, TI);
            ScriviImportoRiga(2, TV);
        } else if (n >= 3) {
            // Split payment: the VAT is charged and reversed on the same account.
            ScriviImportoRiga(0, TI);
            ScriviImportoRiga(1, TI);
            ScriviImportoRiga(2, TV);
            if (n == 3) modello_.AggiungiRiga(s.PNCONT[2].R.CCO(), "");
            // The side is set before the amount, since ScriviImportoRiga would force a line
            // without a side into debit. With 100 and 22 the entry balances as 100 against 100 and
            // 22 against 22.
            s.PNCONT[3].R.SetDARAV(s.PNCONT[2].R.DARAV() == "A" ? "D" : "A");
            if (s.PNCONT[3].R.CCO() != s.PNCONT[2].R.CCO()) modello_.SetCCO(3, s.PNCONT[2].R.CCO());
            ScriviImportoRiga(3, TV);
        }
    }
    if (s.PNCONT.empty()) {
        // Builds the subject's ten-digit account from a three-digit prefix and the key padded to
        // seven: customer 45 becomes 3000000045, which falls in the range SetSoggetto recognises.
        std::string cco = std::to_string(s.Pn.NSOGG());
        const std::string prefisso = s.Pn.TSOGG() == 1 ? "700" : "300";
        cco = prefisso + std::string(cco.size() < 7 ? 7 - cco.size() : 0, '0') + cco;
        modello_.AggiungiRiga(cco, "D");
        ScriviImportoRiga(0, TI + TV);
    }
    // Comes last because the due dates are computed from the register lines just written.
    if (RichPagamento == 1) GeneraScadenze();
}

}  // namespace zelvora
