#pragma once
// TFBREVI ("Importa listino Brevi"): the distributor's XML price list dropped on
// the item card or chosen with "Apri file", the five defaults of the items it
// writes (kept in brevi.ini), and the import with its progress.
#include <memory>
#include <string>

#include "app/core/windows/WindowsForms.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/core/DateTime.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFBREVI : public TShapedForm {
public:
    TFBREVI(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFBREVI() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FBREVI.zfm

    zel::ui::TDataSource* DsValori = nullptr;
    zel::ui::TLookupEdit *ID_IVA = nullptr, *ID_M = nullptr, *ID_VAL = nullptr, *ID_UM = nullptr;
    zel::ui::TDBPopupEdit* ID_BREVI = nullptr;
    zel::ui::TButton *btnApriFile = nullptr, *cxImporta = nullptr;
    zel::ui::TLabel *lblFile = nullptr, *lblStato = nullptr;
    zel::ui::TProgressBar* Progresso = nullptr;

    // A new path becomes the file to import with the date of its name; the
    // "Apri file" button shows in any case.
    void ImpostaFile(const std::string& file);
    const std::string& File() const { return file_; }
    zel::TDateTime DataListino() const { return data_; }
    void btnApriFileClick();
    void cxImportaClick();
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void FormClose(zel::ui::TCloseAction& Action);

    // The settings file (brevi.ini of the program folder).
    static std::string FileImpostazioni();

private:
    int Valore(const char* campo) const;
    const TAmbienteMagazzino& amb_;
    std::unique_ptr<TConnessioniCartelle> cartelle_;
    zel::db::Dataset valori_;
    std::string file_;
    zel::TDateTime data_{};
};

}  // namespace zelvora
