#pragma once
// The registry-card pattern every card of the records shares: the record
// navigator over the card's table, the form state (browse, edit, insert), the
// quick insert for another window (the new key written into its dataset), and
// save and delete going through the card's rules. A card derives from it, loads
// its form file, calls Prepara and fills in the five steps.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/windows/U_NAV.h"
#include "app/core/windows/U_TipiComuni.h"
#include "app/core/windows/WindowsForms.h"
#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

class TCopiatore;
class TFGrigliaAnagrafica;
struct TGeneratori;
class TLookupScheda;
class TPopupScheda;

// Where the cards copy a record saved for the first time: the open data folder,
// the database of a folder, the workstation's NoSync switch. The program sets it
// once the main window is up; while unset nothing is copied.
struct TAnniSchede {
    std::function<TCartellaDati()> Cartella;
    std::function<std::string(TCartellaDati)> Percorso;
    std::function<bool()> NoSync;
};
void ImpostaAnniSchede(TAnniSchede a);
const TAnniSchede& AnniSchede();

class TSchedaBase : public TShapedForm {
public:
    TSchedaBase(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TSchedaBase() override;

    TNAV* NAV = nullptr;
    // Return target of a quick insert: the dataset and its field that get the new key.
    zel::db::Dataset* ds = nullptr;
    std::string idRisultato;

    TStato frmStato() const { return stato_; }
    void SetfrmStato(TStato s);
    // The key shown (0: none).
    int Chiave() const;

    // "new": a new record in insert state.
    void Inserimento();
    // "edit": the record shown in edit state (insert when none is shown).
    void Modifica();
    // "save": through the card's rules; an empty record is dropped; with a return
    // target the key is written there and the card closes.
    void Salvataggio();
    // "delete": asks, flags the record deleted, moves to the neighbour.
    void Cancellazione();
    // The card's key handlers: the navigator's keys by the card's own state (editing: Esc saves).
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void TastoSu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void PuoChiudere(bool& CanClose);

protected:
    // After LoadForm: the navigator on `tabella` by `chiave` (rows with D=1 skipped
    // unless the table has no deletion mark, ordered by N unless told to follow the
    // key), opened on the last row.
    void Prepara(const std::string& tabella, const std::string& chiave, bool perNumero = true,
                 bool conCancellati = true);
    const TAmbienteRecord& Ambiente() const { return amb_; }
    // The country box offers the names of the company's country table.
    void ElencoNazioni(zel::ui::TComboBox& box) const;
    // The company's image folder: the records' one, else the main window's.
    std::string CartellaImmagini() const;
    // Shows the navigator's funnel button: it opens the import of this registry.
    void ImportaDalNavigatore(int tipoImportazione);
    // Shows the navigator's table button: the table of the live customers or suppliers.
    void TabellaDalNavigatore(bool fornitori);
    // Shows the navigator's picture button: the picture viewer on `prefisso` + the shown key.
    void ImmagineDalNavigatore(const std::string& prefisso);
    // The navigator's print button: the print window of report area `area` under
    // `caption`; with `variabile` ("ID_CLI") the shown key goes along as "ID_CLI=<key>".
    void StampaDalNavigatore(const std::string& area, const std::string& caption, const std::string& variabile = {});
    // The workstation keeps contracts (setting "Contratti"): the main window's
    // settings, else the program folder's file.
    static bool ContrattiAttivi();
    // Shows the record of key k in browse state (when not editing).
    void VaiA(int k);

    // Shows the record of key k (0: an empty card).
    virtual void Mostra(int k) = 0;
    // Starts a new record and shows it.
    virtual void NuovoRecord() = 0;
    // Takes the controls into the record and saves it: the key, 0 when the record
    // was empty (nothing written), -1 when the save failed.
    virtual int SalvaRecord(bool inserimento) = 0;
    // A record may be changed or deleted (false: the card said why).
    virtual bool Modificabile(int k) { (void)k; return true; }
    virtual bool Cancellabile(int k) { (void)k; return true; }
    // The question before a delete, and the delete.
    virtual std::string DomandaCancella() = 0;
    virtual void CancellaRecord(int k) = 0;
    // After every change of state (controls read-only in browse).
    virtual void StatoCambiato();
    // A drop-down of the card read again whenever an edit starts, so that rows
    // added meanwhile (a VAT rate just created on its card) can be picked.
    void SeguiElenco(TLookupScheda* l) { elenchi_.push_back(l); }
    // A box over a shared search: its drop-down opens only while the card edits.
    void SeguiPopup(TPopupScheda* p) { popup_.push_back(p); }
    // The record of key k, just inserted, into the other fiscal year (the card's
    // own copy of the copier; false: the card copies nothing).
    virtual bool CopiaNuovo(TCopiatore& c, int k) { (void)c; (void)k; return false; }
    // A new key from the table's generator, first brought level with the other
    // fiscal year's so that the copy above finds its key free; the key procedure
    // alone while the program has not said where the years are.
    TNuovaChiave ChiaveAnni(int (*nuovoID)(const TGeneratori&, zel::db::Transaction&), std::string procedura) const;

private:
    void CopiaAltroAnno(int k);
    std::vector<TLookupScheda*> elenchi_;
    std::vector<TPopupScheda*> popup_;
    TAmbienteRecord amb_;
    std::unique_ptr<TCdsChiave> cds_;
    // The generic search writes the chosen key here; the card moves to it.
    zel::db::Dataset ricerca_;
    TStato stato_ = stClose;
    bool carica_ = false;
    int mostrata_ = -1;  // the key the card shows
    TFGrigliaAnagrafica* tabella_ = nullptr;  // the table button's window, owned by the card
};

// The quick insert from a drop-down where the user typed `testo` that no row has:
// the shared question of `lookup`, then the card `crea` makes in insert state with
// the text typed into its edit `campo`, shown modally. The key it saved under
// `chiave`, 0 when none (refused, cancelled).
int NuovoDaTesto(const std::string& lookup, const std::string& chiave, const std::string& testo,
                 const std::function<TSchedaBase*()>& crea, const std::string& campo);

// Focus to a control when it can take it (a card not shown yet cannot).
void Focalizza(zel::ui::TWinControl* c);
// Whether the user answered OK to a question titled "Attenzione !" ("Annulla"/"OK").
bool ConfermaScheda(const std::string& domanda);

}  // namespace zelvora
