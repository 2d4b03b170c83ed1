#pragma once
// TFEsportaLunardo "Esporta fatture": the chain's file of the deferred invoices the
// batch window passes, saved or mailed. TFImpostazioniLunardo "Impostazioni
// Lunardo": the export's three settings in the program's INI file.
#include <string>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/documents/U_EsportaLunardo.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/reports/windows/U_StampaDocumentoDaA.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

void RegistraLunardo();

class TFEsportaLunardo : public TShapedForm, public IEsportaDocumenti {
public:
    TFEsportaLunardo(zel::ui::TComponent* AOwner, const TAmbienteDocumenti& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_EsportaLunardo.zfm

    zel::ui::TMemo* mLUNARDO = nullptr;
    zel::ui::TLabel* lblEsito = nullptr;
    zel::ui::TButton *btnSalva = nullptr, *btnEmail = nullptr;

    // Reads the settings and builds the file's records of the invoices; a value that
    // does not fit the layout is said and leaves nothing to save or send.
    void EsportaDocumenti(const std::vector<int>& ID_DOC) override;
    const std::vector<std::string>& Record() const { return record_; }

    void SalvaClick();
    void EmailClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    std::string FileIni() const;
    void Mostra();
    TAmbienteDocumenti amb_;
    TImpostazioniLunardo imp_;
    std::vector<std::string> record_;
};

class TFImpostazioniLunardo : public TShapedForm {
public:
    TFImpostazioniLunardo(zel::ui::TComponent* AOwner, const TAmbienteDocumenti& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_ImpostazioniLunardo.zfm

    zel::ui::TEdit *cxCodFornitore = nullptr, *cxMailLunardo = nullptr;
    zel::ui::TComboBox* cxCodiceArticolo = nullptr;
    zel::ui::TButton *btnOK = nullptr, *btnAnnulla = nullptr;

    void OKClick();
    void AnnullaClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    std::string fileIni_;
};

}  // namespace zelvora
