#pragma once
// TFProcedureFirebird ("Procedure per il database"): a script file loaded into
// an editor and run on the database of the main connection with the login typed
// here, in one transaction (U_ProcedureFirebird of the rules).
#include <memory>
#include <string>

#include "app/admin/manutenzione/windows/U_AmbienteManutenzione.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "platform/db/Connection.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFProcedureFirebird : public TShapedForm {
public:
    TFProcedureFirebird(zel::ui::TComponent* AOwner, const TAmbienteManutenzione& amb);
    ~TFProcedureFirebird() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ProcedureFirebird.zfm

    // Loads the file into the editor unless it is the one already loaded.
    void SetScriptFile(const std::string& percorso);
    const std::string& ScriptFile() const { return FScriptFile; }
    bool Collegato() const { return db_.IsOpen(); }

    void cxButtonEdit1PropertiesButtonClick();
    void cxCollegaClick();
    void cxEseguiClick();
    void FormDropFiles(zel::ui::TObject* Sender, const std::vector<std::string>& files);
    void FormCloseQuery(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);
    void FormKeyDown(zel::ui::Word& key, zel::ui::TShiftState shift);

    zel::ui::TEdit *cxButtonEdit1 = nullptr, *cxLogin = nullptr, *cxPassword = nullptr;
    ZelBitBtn *cxSfoglia = nullptr, *cxCollega = nullptr, *cxEsegui = nullptr;
    zel::ui::TMemo *Editor = nullptr, *Risultati = nullptr;

private:
    void Scollega();
    TAmbienteManutenzione amb_;
    std::string FScriptFile;
    zel::db::Connection db_;
};

}  // namespace zelvora
