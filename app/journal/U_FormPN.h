#pragma once
// The journal-entry template: the entries of a TModelloPN reviewed one at a
// time and written together. The window is a thin view over it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/journal/U_ModelloPN.h"

namespace zelvora {

class TFormPN {
public:
    enum class TStato { stClose, stBrowse, stEdit, stInsert };

    // `domanda`: the two-button question, true for the first button; `regimeIva`
    // the company's VAT regime ("M" monthly).
    TFormPN(const TAmbienteRecord& amb, std::function<bool(const std::string&, const std::string&, const std::string&)> domanda,
            std::string regimeIva, int ivaPerCassa = 0, CConnessioneAnno connessione = {});

    TModelloPN& Dati() { return *dati_; }
    TStato Stato = TStato::stBrowse;
    // The received-invoice row the entries come from (0 none).
    int idSDI = 0;
    // Runs once the entries are written and the invoice marked (the opener's lists).
    std::function<void()> OnSalvate;

    // Loads the stored entries; a failure is reported ("Impossibile caricare i
    // dati!!!") and what was read stays. The first entry becomes current.
    void Load(const std::vector<int>& ID_PN, int Anno);
    // "3 di 5".
    std::string Posizione() const;
    // Whether the current entry may keep VAT competence by its document date.
    bool ControllaDF() const;
    bool InModifica() const { return Stato == TStato::stEdit || Stato == TStato::stInsert; }
    // The two-button question ("OK", "Annulla"); true for "OK".
    bool Chiedi(const std::string& testo) const;

    // ---- account lines and due dates of the current entry, while it is edited
    // A new line before line `prima` (appended past the last); its position, -1 when not editing.
    int NuovaRiga(int prima);
    // Line `riga` deleted after asking; false when refused or not editing.
    bool CancellaRiga(int riga);
    int NuovaScadenza(int prima);
    // A settled due date is refused by the model.
    bool CancellaScadenza(int riga);
    // New lines and due dates left as they were added (no account, date or
    // amount) are dropped, as rows left untouched in an editing grid.
    void ScartaVuote();

    // An account of the chart (PDC_IT) with this code.
    bool ContoEsiste(const std::string& cco) const;

    // ---- the header's pickers, while editing (false, and nothing changes, otherwise)
    // A causal copies its template: lines, VAT lines and due dates start again.
    // The same causal again changes nothing; one of another subject kind drops the subject.
    bool ScegliCausale(int idCaus);
    // The subject's name and accounts; the lines on the former subject's account
    // move to the new one's (without a former one, an empty first line takes it).
    bool ScegliSoggetto(int nsogg);
    // The due dates rebuilt on the new term over the entry's VAT lines (without
    // any, over the amount of the due dates they replace).
    bool ScegliPagamento(int idPag);

    // The balance check of the current entry; balanced, back to browsing.
    bool Salva();
    // Asks, then writes every entry; only once they are all written is the
    // received invoice marked "Registrato". False when refused, cancelled or failed.
    bool SalvaScritture();

private:
    TAmbienteRecord amb_;
    std::function<bool(const std::string&, const std::string&, const std::string&)> domanda_;
    std::string regimeIva_;
    std::unique_ptr<TModelloPN> dati_;
};

// The template window as its openers outside the journal reach it through the
// window registry ("TFFormPN"): they fill its entries, then show it.
class IFinestraFormPN {
public:
    virtual ~IFinestraFormPN() = default;
    virtual TFormPN& Template() = 0;
    // The current entry shown again after the model was filled.
    virtual void Aggiorna() = 0;
};

}  // namespace zelvora
