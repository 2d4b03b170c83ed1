#pragma once
// TFPrimaNota ("Prima nota"): the journal-entry window, thin over TPrimaNota.
// The header fields, the account lines (an editable grid), the VAT lines and
// the due dates of the entry shown; the register popup with its six VAT slots;
// new, edit, save, delete and the moves between entries by registration number.
#include <functional>
#include <memory>
#include <vector>

#include "app/core/windows/U_NAV.h"
#include "app/journal/U_Bridge_OSRA.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/journal/U_PnMultiple.h"
#include "app/journal/U_PrimaNota.h"
#include "platform/os/ShellOpen.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TVariabiliDB;
class TVariabiliINI;

// What the window takes from the program: the main connection, the message boxes
// and, read when the window opens, the company's settings and the login's right.
struct TAmbientePrimaNota {
    TAmbienteRecord Record;
    TDialoghiPN Dialoghi;
    std::function<TImpostazioniPN()> Impostazioni;
    // The workstation's grid-layout file (the quick entry keeps its columns there).
    std::function<std::string()> FileGriglie;
    // The workstation's "Attiva potere di blocco": whether the padlock is shown
    // (empty: shown to a login with the lock right). It grants no right.
    std::function<bool()> MostraLucchetto;
    // The company's and the workstation's settings the journal preferences write
    // (empty or null: the preferences cannot open).
    std::function<TVariabiliDB*()> VariabiliDB;
    std::function<TVariabiliINI*()> VariabiliINI;
    // The program's debug switch: the editor's debug aids answer only when on.
    std::function<bool()> Debug;
    // The firm's fiscal code, VAT number and name, as the OSRA export names it.
    std::function<TIdentitaOSRA()> IdentitaAzienda;
    // The company's folder with a trailing '/' (the school-fee import keeps its settings there).
    std::function<std::string()> CartellaAzienda;
    // The e-invoice of the self-invoice an automatism's run saved, with the user's
    // attachments; returns what to tell the user (empty: the e-invoice cannot be made here).
    std::function<std::string(const TAutofatturaSalvata&)> Autofattura;
    // The folder of the entries' attached files, with a trailing '/' (empty: no attachments).
    std::function<std::string()> CartellaAllegati;
    // Starts the system's viewer on an attachment (empty: the desktop's default handler).
    zel::os::ShellLauncher AvvioVisualizzatore;
};

void ImpostaAmbientePrimaNota(TAmbientePrimaNota amb);
const TAmbientePrimaNota& AmbientePrimaNota();
// Registers TFPrimaNota with the dispatcher's window registry ("FPrimaNota").
void RegistraFinestrePrimaNota();

class TFPrimaNota : public TShapedForm {
public:
    TFPrimaNota(zel::ui::TComponent* AOwner, const TAmbientePrimaNota& amb);
    ~TFPrimaNota() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_PN.zfm

    // The record navigator over the entries by registration number; its new, edit,
    // save, delete, refresh and print buttons run the handlers below.
    TNAV* NAV = nullptr;
    ZelBitBtn *PopREGISTRO_IVA = nullptr, *BPn = nullptr, *BRiva = nullptr, *Bsca = nullptr, *OkIva = nullptr, *NoIva = nullptr;
    // The line grid's menu: "Inverti dare-avere", shown while an entry is typed;
    // "Controllo", the account card of the line's account.
    zel::ui::TPopupMenu* MenuRighe = nullptr;
    zel::ui::TMenuItem *Inverti = nullptr, *Controllo = nullptr;
    zel::ui::TComboBox* cxDESCON = nullptr;
    zel::ui::TEdit *NREG = nullptr, *DATREG = nullptr, *NPROT = nullptr, *NDOCALFA = nullptr, *DATDOC = nullptr;
    // Subject and payment term: typed as numbers or chosen in the shared searches.
    zel::ui::TDBPopupEdit *NSOGG = nullptr, *Pagamento = nullptr;
    zel::ui::TLabel *etichetta = nullptr, *SOGGETTO = nullptr, *PAGAME = nullptr, *REGISTRO_IVA = nullptr,
                    *TotIva = nullptr;
    zel::ui::TCheckBox* IVA_PER_CASSA = nullptr;
    // The padlock: the shared closed or open picture; a click while editing locks
    // or unlocks the entry (shown only to a login with the right).
    zel::ui::TImage* Lucchetto = nullptr;
    zel::ui::TDataSource *DsTestata = nullptr, *DsPNCONT = nullptr, *DsREIV = nullptr, *DsSCADFA = nullptr, *DsPer_Pn = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *PagPN = nullptr, *PagReiv = nullptr, *PagScad = nullptr;
    zel::ui::TDBGrid *GrPNCONT = nullptr, *greiv = nullptr, *GrSCADFA = nullptr, *GrReiv = nullptr;
    zel::ui::TPanel* PanReiv = nullptr;
    // The entry's contract, among its customer's or supplier's, with the workstation's
    // switch "Contratti": "..." shows it in the contracts window, "+" starts a new one there.
    zel::ui::TLabel* LabContratto = nullptr;
    // Shown only with the workstation's debug switch.
    zel::ui::TLabel* LabDescrizione = nullptr;
    zel::ui::TComboBox* cxContratto = nullptr;
    ZelBitBtn *btnVediContratto = nullptr, *btnNuovoContratto = nullptr;
    void ContrattoChange();
    void VediContratto();
    void NuovoContratto();
    // The accrual periods of the lines on accounts 8 and 9, in the drop-down of
    // `ratei` while the entry is typed; "Dal" and "Al" go to the lines at once.
    zel::ui::TLabel* LabRatei = nullptr;
    zel::ui::TPopupEdit* ratei = nullptr;
    zel::ui::TPanel* PanCompetenze = nullptr;
    zel::ui::TDBGrid* gCompetenzeTW = nullptr;
    zel::ui::TDataSource* DsComp = nullptr;

    void NuovoClick();
    void ModificaClick();
    void SalvaClick();
    void CancellaClick();
    // "Aggiorna": the entry shown read again (refused while it is being typed).
    void AggiornaClick();
    void StampaClick();
    // The navigator's keys while the focus is not in the line grid: browsing,
    // Enter edits, Esc closes, the arrows move, "+" starts a new entry; editing,
    // Enter goes to the next control and Esc saves.
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormKeyUp(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    // In the VAT slots' amount cells the thousands-separator key types the decimal separator.
    void FormKeyPress(char32_t& Key);
    // The non-deductible VAT of the slots spread over the cost lines in the
    // split window (when the slots have some).
    void ApriIvaIndetraibile();
    void CausaleChange();
    void NDOCALFAExit();
    void DATDOCExit();
    void DATREGExit();
    void LucchettoClick();
    // Debug aid: the cash-basis VAT inspection of the current entry.
    void LabDATREGClick();
    // Debug aid: the trial balance of the fiscal year as a tree.
    void LabPagamentoClick();
    // Debug aid: the current entry in the journal-entry template.
    void LabCausaleClick();
    // Debug aid: the template on a fixed set of entries, for trying it on a test company.
    void LabDescrizioneClick();
    void InvertiClick();
    void ControlloClick();
    // Entering the accrual field without the entry's customer or supplier goes to the subject.
    void rateiEnter();
    void NPROTDblClick();
    void NPROTExit();
    void GrPNCONTEnter();
    void GrPNCONTExit();
    void NSOGGExit();
    void PagamentoExit();
    void IvaPerCassaClick();
    void RegistroIvaClick();
    void OkIvaClick();
    void NoIvaClick();
    // The "Pagato" cell of the due dates clicked: the due date settled through the
    // generator, or reopened (its settling entry then shown here).
    void PagatoClick();
    void BPnClick();
    void BRivaClick();
    void BscaClick();
    void FormClose(zel::ui::TCloseAction& Action);

    // Shows the stored entry `idPn` (the way other windows open an entry here).
    void Apri(int idPn);
    // The journal search's "Vai": entry `idPn` shown, unless one is being typed
    // (a warning, false).
    bool VaiAScrittura(int idPn);
    // The navigator's search and drawer buttons: the journal search (once, only
    // when the journal holds entries) and the journal preferences.
    void CercaClick();
    void CassettoClick();
    // The gear: the journal checks, centred over this window.
    void ControlliClick();
    // A click on "N° reg.": the journal tree, on a workstation with the beta switch.
    void LabNREGClick();
    // The padlock shown or hidden as the workstation setting now says.
    void AggiornaLucchetto();
    // The navigator's picture buttons: the entry's attached file opened in the
    // system's viewer, or, without one, a file chosen and copied in as it; the
    // attachment deleted after asking. Whether the entry shown has one.
    void ImmagineClick();
    void EliminaAllegatoClick();
    bool Foto() const { return foto_; }
    TPrimaNota& Editor() { return editor_; }
    // Header, lines, VAT lines, due dates and slots shown again from the entry.
    void Mostra();
    // Lines, VAT lines, due dates and slots only (the header as typed stays).
    void MostraRighe();
    // Whether the padlock shows the entry locked.
    bool Lock_on_off() const { return lock_; }
    void SetLock_on_off(bool v);

private:
    // False after the warning of a number the header cannot read.
    bool LeggiTestata();
    void AbilitaTestata();
    void MostraSlot();
    // Enter and Esc on the slot grid: next cell or slot, the last slot confirms; Esc
    // closes the popup without writing.
    void TastoSlot(zel::ui::Word& Key);
    // The subject or payment term chosen (typed or picked in a search) into the entry.
    void Soggetto(int nsogg);
    void ImpostaPagamento(int idPag);
    // The header's subject and payment term into the editors' row (no events).
    void CampiTestata();
    void RigaInGriglia(int i);
    void ApriVeloce();
    void ApriMultipla(int idCausW);
    // The navigator moved: the entry it holds is shown (not while one is typed).
    void Segui();
    // The navigator onto entry idPn without showing it again.
    void Posiziona(int idPn);
    // Shows a window of this one's tools centred over it.
    void Centra(zel::ui::TForm* f);
    // The contract box: the subject's contracts, the entry's chosen.
    void FiltraContratti();
    std::vector<int> contratti_;
    // The accrual rows of the entry being typed; false (no drop-down) when none.
    bool CaricaCompetenze();
    // The picture buttons as the entry shown has an attachment or not.
    void AggiornaIconaAllegato();
    std::string CartellaAllegati() const;

    TAmbientePrimaNota amb_;
    TPrimaNota editor_;
    std::vector<int> causali_;
    zel::db::Dataset tes_, pnc_, reiv_, scad_, per_, comp_;
    std::unique_ptr<TCdsChiave> cds_;
    zel::ui::TEditRepositoryItem* importo_ = nullptr;
    bool carica_ = false, segue_ = false, lock_ = false, foto_ = false;
};

}  // namespace zelvora
