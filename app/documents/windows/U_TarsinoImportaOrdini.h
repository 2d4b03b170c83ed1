#pragma once
// TFTarsinoImportaOrdini ("Tarsino importa ordini"): a customer's order spreadsheet
// chosen, its customer and items shown as found, a document name picked (the last one
// used on this workstation offered again), and "Importa" starting a new document in
// the sales editor with the found items. Thin handlers over
// app/documents/U_TarsinoImportaOrdini.h.
#include <string>
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/documents/U_ImportaTerminale.h"
#include "app/documents/U_TarsinoImportaOrdini.h"
#include "app/documents/windows/U_Documento.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// Registers TFTarsinoImportaOrdini, which the sales editor's "Importa ordine" opens.
void RegistraTarsinoImportaOrdini();

class TFTarsinoImportaOrdini : public TShapedForm {
public:
    TFTarsinoImportaOrdini(zel::ui::TComponent* AOwner, const TAmbienteDocumenti& amb);
    ~TFTarsinoImportaOrdini() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_TarsinoImportaOrdini.zfm

    zel::ui::TEdit *NomeFile = nullptr, *CLIENTE = nullptr;
    zel::ui::TButton* BtnFile = nullptr;
    zel::ui::TLabel *RAG = nullptr, *NUMERO = nullptr;
    zel::ui::TComboBox* ID_NOMEDOC = nullptr;
    zel::ui::TDataSource* DsCorpo = nullptr;
    zel::ui::TDBGrid* GrCorpo = nullptr;
    ZelBitBtn *BtnImporta = nullptr, *BtnAnnulla = nullptr;
    zel::ui::TOpenDialog* dlgFile = nullptr;

    // The file chosen in the open dialog, read.
    void FileClick();
    // Reads the order of `file`; an unreadable file is said and the window keeps what it showed.
    void LeggiFile(const std::string& file);
    // The customer's name typed again: looked up again.
    void ClienteExit();
    // The name picked is remembered on this workstation.
    void NomeDocChange();
    // The new document in the sales editor; this window then closes.
    void ImportaClick();
    void AnnullaClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

    const TOrdineTarsino& Ordine() const { return ordine_; }
    int NomeDocScelto() const;

private:
    void Avvisa(const std::string& t) const;
    void MostraCliente();
    void MostraRighe();
    TVariabiliINI* Ini() const;

    TAmbienteDocumenti amb_;
    TOrdineTarsino ordine_;
    std::vector<TNomeDocTerminale> nomi_;
    zel::db::Dataset corpo_;
};

}  // namespace zelvora
