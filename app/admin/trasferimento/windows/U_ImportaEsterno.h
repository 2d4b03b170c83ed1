/*
 * Ties the import window's controls and event handlers to the state they work on: the transfer
 * module in dm_, the list altri_ and the two datasets teste_ and righe_. The handlers and controls
 * are public, while the loading and display helpers stay private. The form owns the module and the
 * datasets, so what Dm(), Docmast() and DocDet() return lives no longer than the form.
 */
#pragma once
// "Importa da altri Zelvora": the other databases this company exchanges data
// with, the documents of the chosen one, the import and the synchronisation.
#include <functional>
#include <memory>

#include "app/admin/trasferimento/U_TrasferimentoDati.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// Registers TFImportaEsterno; `ambiente` gives the open company's connection and messages.
void RegistraFinestraImportaEsterno(std::function<TAmbienteRecord()> ambiente);

class TFImportaEsterno : public TShapedForm {
public:
    // amb_ is held by value, so the form does not need the caller's own record object to stay
    // alive.
    TFImportaEsterno(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFImportaEsterno() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ImportaEsterno.zfm

    // These start null; a handler that uses one depends on it having been set first.
    zel::ui::TComboBox *cxZelvoraEsterno = nullptr, *cbDocumento = nullptr, *cbMagazzino = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *tabDocumenti = nullptr, *tabImpostazioni = nullptr;
    zel::ui::TDataSource *DsTeste = nullptr, *DsRighe = nullptr;
    zel::ui::TDBGrid *cxGDoc = nullptr, *cxGDet = nullptr;
    zel::ui::TLabel *labDB = nullptr, *LabSync = nullptr, *Label7 = nullptr;
    zel::ui::TEdit *edALIAS = nullptr, *edCOMPUTER = nullptr, *edDB = nullptr;
    ZelBitBtn *btnCollega = nullptr, *btnImporta = nullptr, *btnSincronizza = nullptr, *btnNuovo = nullptr,
              *btnSalva = nullptr, *btnElimina = nullptr;

    void cxZelvoraEsternoPropertiesEditValueChanged();
    void btnCollegaClick();
    void btnImportaClick();
    void btnSincronizzaClick();
    void btnNuovoClick();
    void btnSalvaClick();
    void btnEliminaClick();
    void Label7Click();
    void tabDocumentiShow();
    void tabImpostazioniShow();
    void FormShow();
    void FormKeyDown(zel::ui::Word& key, zel::ui::TShiftState shift);
    void FormClose(zel::ui::TCloseAction& Action);

    // Dereferences dm_ without a check, so it may be called only while dm_ holds a module.
    TdmTrasferimentoDati& Dm() { return *dm_; }
    zel::db::Dataset& Docmast() { return teste_; }
    zel::db::Dataset& DocDet() { return righe_; }

private:
    void CaricaAltri(int scegli);
    void MostraAltro();
    void Mostra();
    void MostraRighe();
    void Stato(zel::ui::TLabel* l, const std::string& t);
    int Scelto() const;
    TAmbienteRecord amb_;
    std::unique_ptr<TdmTrasferimentoDati> dm_;
    std::vector<TAltroZelvora> altri_;
    std::vector<std::pair<int, std::string>> documenti_, magazzini_;
    // Docmast() and DocDet() hand out these very objects, so changes made through them reach the
    // form.
    zel::db::Dataset teste_, righe_;
    bool tutte_ = false, carica_ = false;
};

}  // namespace zelvora
