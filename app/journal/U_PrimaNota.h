#pragma once
// TPrimaNota: the rules of the journal-entry editor without its window. It holds
// the entry being browsed or edited in a TModelloPN and offers what the editor's
// buttons and fields call: the causal's settings, the six VAT slots of the
// register popup and their transfer into VAT lines and account lines, the due
// dates of the entry, the checks and the save, editing and deletion.
//
// Questions and warnings go through TDialoghiPN (the window's message boxes; a
// test's script). The save is one transaction on the entry's database: numbers,
// head, lines, VAT lines and due dates together. Old due dates are replaced only
// by that save, and never while one of them is settled.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/core/U_FunzioniGlobali.h"
#include "app/journal/U_IvaPN.h"
#include "app/journal/U_ModelloPN.h"
#include "app/records/U_ObjContratti.h"
#include "app/journal/U_ScadenzeAnni.h"
#include "app/records/U_RegolePagamentiIva.h"

namespace zelvora {

struct TDialoghiPN {
    // The warning box "Attenzione !" with one "OK".
    std::function<void(const std::string& testo)> Avviso;
    // A two-button question; true for the first button (`si`).
    std::function<bool(const std::string& testo, const std::string& si, const std::string& no)> Domanda;
    // The debug window (shown only with the debug switch).
    std::function<void(const std::string& testo)> Debug;
};

// What the editor reads of the company and the login.
struct TImpostazioniPN {
    bool LimitaDate = false;
    TDataNull InizioEsercizio, FineEsercizio;
    std::string RegimeIva = "M";  // "M" monthly, else quarterly
    int IvaPerCassa = 0;          // the company's cash-basis setting
    bool PotereBlocco = false;    // the login's right on locked entries
    // The unit of work over the open year's database and, when that is the
    // previous year, the current one (the copies of the due dates); empty: the
    // main connection alone.
    std::function<void(const std::function<void(TAnnoSeguente&)>&)> LavoroAnni;
};

// One slot of the register popup (settings rows 1-6 and their rate PER_PN).
struct TSlotIva {
    int ID = 0;
    int PER_PN = 0;
    zel::Currency ALIVA, IVAINDETR;
    TImportiIva V;
    bool Variazione = false;  // modified since loaded
    int ID_REIV = 0;          // the VAT line it came from: its position in the entry + 1 (0: none)
    bool Vuoto() const { return Arrotonda(V.IMPOSTA, 2) + Arrotonda(V.IMPONIBILE, 2) == zel::Currency(); }
};

class TPrimaNota {
public:
    // The editor's state; numbers are assigned only when an entry is saved in stInsert.
    enum class TStato { stClose, stBrowse, stEdit, stInsert };

    TPrimaNota(const TAmbienteRecord& amb, TDialoghiPN dialoghi, TImpostazioniPN imp);

    TModelloPN& Modello() { return modello_; }
    const TImpostazioniPN& Impostazioni() const { return imp_; }
    TScritturaModelloPN& PN() { return modello_.Corrente(); }
    const TScritturaModelloPN& PN() const { return modello_.Corrente(); }
    bool Aperta() const { return modello_.NumeroScritture() > 0; }
    TStato Stato = TStato::stBrowse;

    // ---- the causal's settings
    int Acc = 0, RichPagamento = 0, RichNumeroDoc = 0, RichProtocollo = 0, RegistroIva = 0, TipoSoggetto = 0,
        RegVeloce = 0;
    std::string Descrizione;
    int NProtocollo = 0, TipoRegistro = 0;
    int CausaleDefault = 1;
    TDataNull DataDefault;
    void ImpostaCausale(int idCaus);

    // ---- entries
    // Shows the stored entry (nothing when it does not exist).
    void Apri(int idPn);
    // A new entry with the default causal and date; its numbers are provisional.
    void Inserimento();
    // Into edit mode: false for an entry printed in the journal book or locked
    // without the right.
    bool Modifica();
    // The causal chosen: its template replaces the lines, the document data and
    // the subject are cleared, the register and provisional protocol follow it.
    void SetCausale(int idCaus);
    // The subject chosen: name, payment term, and its ledger account on the
    // template's generic subject line (a 3000-3010 or 7000-7010 account of ten
    // characters or with "xx"); a supplier's cost account on line 2.
    void SetSoggetto(int nsogg);
    std::string NomeSoggetto, CodSoggetto;
    // The subject chosen asks for its note to be shown in the journal (ALARMPN).
    bool NotaSoggetto = false;
    int IdPagamento = 0, IdBanca = 0;
    // ---- contracts
    // The contracts of the entry's customer (kind 0) or supplier (kind 1); none
    // without one.
    std::vector<TContratto> ContrattiSoggetto() const;
    void SetContratto(int idContratto);
    // ---- accruals
    // A line on an accrual account (code starting with 8 or 9) as the accrual popup shows it.
    struct TRigaCompetenza {
        std::size_t Riga = 0;  // index into the entry's lines
        int ID_PNCONT = 0;
        std::string CCO, DES;
        TDataNull DAL, AL;
        zel::Currency CIFRA;
    };
    // The lines on accrual accounts; empty (the popup refused) unless the entry is
    // typed, when its customer or supplier is missing, or when no line qualifies.
    std::vector<TRigaCompetenza> RigheCompetenza() const;
    // The accrual period of line `riga` (its start and end, each may be empty).
    void SetCompetenza(std::size_t riga, TDataNull dal, TDataNull al);
    // ---- lines
    // An amount typed on a side: a negative debit is refused (the old value
    // stays), a negative credit is cleared; false when refused.
    bool SetDare(int riga, zel::Currency v);
    bool SetAvere(int riga, zel::Currency v);
    // An account typed on a line: its description, then the line balances the entry.
    void SetConto(int riga, const std::string& cco);
    // The open difference of the entry onto line `riga` (nothing on a line
    // without account or when the entry balances).
    void PareggiaScrittura(int riga);
    void InvertiDareAvere(int riga);
    // Leaving the lines: debits and credits must agree (told when they do not).
    bool ControllaPareggio();
    // The protocol typed by hand (only while editing an entry that has one); asked first.
    bool SbloccaProtocollo();
    // The padlock: locks or unlocks while editing, for a login with the right.
    bool CambiaBlocco();
    // The checks made when the dates are left; false when the focus goes back.
    bool ControllaDataRegistrazione();
    bool ControllaDataDocumento();
    // Another entry of the same supplier invoice is told (never blocks).
    void ControllaFatturaFornitore();
    // Checks, numbers and saves the entry (true), or removes an empty one (true);
    // false when a check stopped it (it stays in edit).
    bool Salvataggio();
    // Deletes the shown entry after confirmation; true also with nothing to delete.
    bool Cancella();

    // ---- due dates
    zel::Currency Imponibile, Iva, Importo;
    bool Gs = false;
    void GeneraScadenze();
    // The due dates' grid while the entry is typed: a date may change; a settled
    // due date keeps its amount and stays (reopen it first). False when refused (told).
    bool SetDataScadenza(int i, TDataNull d);
    bool SetImportoScadenza(int i, zel::Currency v);
    bool CancellaScadenza(int i);
    // The paid tick of due date `i` may change: only on a saved entry that is not
    // being typed ("Salvare la scrittura prima mettere pagato" otherwise).
    bool PuoCambiarePagato(int i);
    // Settles or reopens due date `i` as the tick asks (the unit of due-date work of
    // the settings); what the caller does next.
    TEsitoPagato CambioPagato(int i, int nuovo);

    // ---- VAT slots
    std::array<TSlotIva, 6> Per_Pn{};
    bool PerPnAperto = false;
    // Opens the register popup (false when it may not open).
    bool ApriRegistroIva();
    void CaricaReiv();
    // Slot `i` changed: a new rate (stored for the next entries) or an amount.
    void SetRateSlot(int i, int idIva);
    void SetImportoSlot(int i, TCampoIva campo, zel::Currency v);
    void ButtaRegistroIva();
    bool CiSonoImportiIva() const;
    // The non-deductible VAT of the slots (0 while the popup was not loaded).
    zel::Currency IvaIndetraibileSlot() const;
    // The entry's lines as the split window takes them, and its answer back:
    // the lines of an earlier split are replaced by the marked ones it returns.
    std::vector<TRigaIndetraibile> RigheIndetraibile() const;
    void ApplicaRigheIndetraibile(const std::vector<TRigaIndetraibile>& righe);
    bool ControllaDF(zel::TDateTime DF, zel::TDateTime DR) const;
    // After the document or registration date changed: VAT competence by document
    // date is dropped when the entry may not keep it.
    void ControllaCompetenzaDF();

    // ---- totals of the checks
    zel::Currency TotaleScrittura() const;
    zel::Currency TotaleRegistroIva() const;
    zel::Currency TotaleScadenze() const;
    // The due dates do not add up to the entry: there are some, and their total is
    // not its debit total (without a VAT register) or its VAT total (with one).
    // Signs aside, as a credit note's due dates are negative.
    bool ScadenzeDiverse() const;

private:
    void Avviso(const std::string& t) const;
    bool Domanda(const std::string& t, const std::string& si, const std::string& no) const;
    void BaseScadenzeSenzaRegistro();
    void BaseScadenzeDaRegistro();
    bool FatturaDoppia();
    bool RegistraScrittura();
    void ScriviImportoRiga(int riga, zel::Currency x);
    void ScriviAliquotaReiv(TSlotIva& s);
    void LeggiRegistro();
    void EliminaScritturaVuota();
    // Runs `lavoro` in the unit of work of LavoroAnni (both years or the open one).
    void Lavoro(const std::function<void(TAnnoSeguente&)>& lavoro);
    // Deletes the stored entry with its due dates' copies; false (shown) when refused.
    bool EliminaDalDatabase(int idPn);

    TAmbienteRecord amb_;
    TDialoghiPN dlg_;
    TImpostazioniPN imp_;
    TModelloPN modello_;
};

}  // namespace zelvora
