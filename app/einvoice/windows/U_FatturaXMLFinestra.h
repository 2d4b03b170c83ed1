#pragma once
// TFFatturaXML ("Fatture XML"): the received invoices loaded into the import
// model, one document at a time, checked by the user (causal, line accounts) and
// posted with "Importa" into the journal-entry template. The rules are in
// app/einvoice/U_FatturaXML.
#include <functional>
#include <memory>

#include "app/core/windows/WindowsForms.h"
#include "app/einvoice/U_FatturaXML.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// The official schema of the invoice files and the catalogue its imports resolve through.
struct TSchemaFatturaPA {
    std::string schema, catalogo;
};

// What the window takes from the program.
struct TAmbienteFatturaXML {
    TSQLConnection* Dati = nullptr;            // the main connection
    std::function<std::string()> PartitaIva;   // the company's VAT number
    std::function<int()> CartellaDati;         // the open fiscal-year folder (0: the current year)
    std::function<int()> Decimali;             // the company's amount decimals (empty: 2)
    std::function<std::string()> CartellaScambio;  // the exchange folder (the model's files after the settings)
    std::function<std::string()> FileGriglie;      // the workstation's grid-layout file
    std::function<TSchemaFatturaPA()> SchemaFE;    // what a file is checked against before it is read (empty: no check)
};
void ImpostaAmbienteFatturaXML(TAmbienteFatturaXML amb);
const TAmbienteFatturaXML& AmbienteFatturaXML();

class TFFatturaXML : public TShapedForm {
public:
    explicit TFFatturaXML(zel::ui::TComponent* AOwner);
    ~TFFatturaXML() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FatturaXML.zfm

    zel::ui::TEdit *TipoDocumento = nullptr, *numero = nullptr, *Data = nullptr, *ImportoTotaleDocumento = nullptr,
                   *Divisa = nullptr, *Fattura = nullptr, *ImportoBollo = nullptr, *ImportoRitenuta = nullptr,
                   *NOME_FILE = nullptr, *FormatoTrasmissione = nullptr, *denominazioneCP = nullptr,
                   *idCodiceCP = nullptr, *CodiceFiscaleCP = nullptr, *denominazioneCC = nullptr, *idCodiceCC = nullptr,
                   *CodiceFiscaleCC = nullptr;
    zel::ui::TLabel *LabdenominazioneCC = nullptr, *LabidCodiceCC = nullptr, *LabCodiceFiscaleCC = nullptr,
                    *LabGiaCarico = nullptr, *LabGiaPN = nullptr, *Posizione = nullptr;
    zel::ui::TPanel *LampFornitore = nullptr, *LampCliente = nullptr;
    zel::ui::TComboBox* Causale = nullptr;
    // Hidden: "Normale", "Finto Cliente", "Finto Fornitore", left on the first.
    zel::ui::TComboBox* Forzatura = nullptr;
    zel::ui::TCheckBox* CaricoMerce = nullptr;
    zel::ui::TDataSource *DsDocdet = nullptr, *DsIva = nullptr, *DsPagamenti = nullptr, *DsOrdini = nullptr,
                         *DsDDT = nullptr, *DsAltriDati = nullptr;
    zel::ui::TDBGrid *GrDocdet = nullptr, *GrIva = nullptr, *GrPagamenti = nullptr, *GrOrdini = nullptr,
                     *GrDDT = nullptr, *GrAltriDati = nullptr;
    // Pages without tabs: the lines and VAT are shown; the payments, purchase
    // orders, transport documents and the lines' other management data are kept
    // beside them.
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *PagRighe = nullptr, *PagPagamenti = nullptr, *PagOrdini = nullptr, *PagDDT = nullptr,
                       *PagAltriDati = nullptr;
    zel::ui::TButton *btnPrimo = nullptr, *btnPrecedente = nullptr, *btnSuccessivo = nullptr, *btnUltimo = nullptr,
                     *btnElimina = nullptr, *btnImpostazioni = nullptr, *btnImporta = nullptr, *BtnFornitore = nullptr,
                     *btnVisualizzaXML = nullptr;  // hidden

    // Set by the openers: the exchange-system row, its receipt time, the file as
    // the exchange service stored it and the full path to load.
    int IDsdi = 0;
    zel::TDateTime DataRicezione{};
    std::string FileXMLOrig, FileXML;
    std::string FfileXML;  // the file loaded last
    bool Unlock_Caus = false;  // the user is in the causal box

    // Loads FileXML into the model (appending to what is there) and shows it; a
    // reading error reaches the caller, the model keeps what it held. A file that
    // fails the official schema is told first and loaded only when the user says
    // so: false when it was not.
    bool CaricaXML();
    // The customer's fields hidden (the desk's purchases have no customer to show).
    void NascondiCliente();
    TFatturaXML* Modello() { return modello_.get(); }

    void PrimoClick();
    void PrecedenteClick();
    void SuccessivoClick();
    void UltimoClick();
    void EliminaClick();
    void ImportaClick();
    void ImpostazioniClick();
    // Typing "*text" narrows the causals to those whose description holds it.
    void CausaleChange();
    void CausaleEnter();
    void CausaleExit();
    void CaricoMerceClick();
    void BtnFornitoreClick();
    // The file loaded last in the plain XML viewer.
    void VisualizzaXMLClick();
    // Each dropped ".xml"/".p7m" file joins the model in turn; other files are
    // ignored and an unreadable one is told without stopping the rest.
    void FileTrascinati(const std::vector<std::string>& files);
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    TImpDocumento* Corrente();
    void Vai(int i);
    // The current document into the controls and grids.
    void Mostra();
    // The lines' edited accounts and goods marks back into the model.
    void Riprendi();
    // The causal box's list for that side; `simile` narrows it (LIKE pattern).
    void CaricaCausali(bool vendite, const std::string& simile = {});
    // The box on the current document's causal (none when the list lacks it).
    void MostraCausale();
    // The settings window, modally; afterwards the model takes what was set there.
    void Impostazioni(bool modifica);
    // The entries of the model in a new journal-entry template, shown modally.
    void PrimaNota();
    std::unique_ptr<TFatturaXML> modello_;
    zel::db::Dataset docdet_, iva_, pagamenti_, ordini_, ddt_, altriDati_;
    // The sub-accounts a line's "Sottoconto" is chosen from: CCO, DES.
    zel::db::Dataset conti_;
    zel::ui::TDataSource* dsConti_ = nullptr;
    std::vector<int> causali_;  // ID_CAUS of each item of the causal box
    bool vendite_ = false, filtrate_ = false;  // the box's side; narrowed by "*"
    int corrente_ = -1;
    bool mostra_ = false;
};

// The window when open, else nullptr.
TFFatturaXML* FFatturaXML();
// The window, created when not open; nullptr, told to the user, when it cannot be
// (without its database it does not open).
TFFatturaXML* CreaFatturaXML();
// The model's entries in a new journal-entry template, shown modally; its save
// marks the received row `idSdi` (0 none) and refreshes the desk.
void MostraPrimaNota(TFatturaXML& modello, int idSdi, zel::TDateTime ricezione);
// A received invoice file posted without the import window (dropped on the goods
// receipt): its purchases become goods receipts, then its entries are shown in
// the template; a file that fails the official schema only when the user says
// so. A reading or writing error reaches the caller.
void ImportaFatturaRicevuta(const std::string& file);
// An invoice the company sent itself, received back through the exchange system:
// `file` loaded into the import window (opened when needed) with the name it was
// received under and its date as the receipt date. An unreadable file is told.
void ApriFatturaPropria(const std::string& file, const std::string& nomeOrig, zel::TDateTime dataRicezione);
// Registers "TFFatturaXML" and "TFImpostazioniImportXML" with the main program's window registry.
void RegistraFinestraFatturaXML();

}  // namespace zelvora
