#pragma once
// TFImportaTerminale: the handheld-terminal import window. The terminal watch
// hands it a file; its rows are shown for checking and editing, and "Importa"
// carries them into a new sales document ("Vendite") or a new goods movement
// ("Carico/Scarico merce") left open in its window for the user to complete.
// Only then are the files it was handed reported imported.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/windows/U_Terminali.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/documents/U_ImportaTerminale.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/records/U_ObjRicerca.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TPannelloRicerca;

class TFImportaTerminale : public TShapedForm, public IImportaTerminale {
public:
    TFImportaTerminale(zel::ui::TComponent* AOwner, const TAmbienteDocumenti& amb);
    ~TFImportaTerminale() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FImportaTerminale.zfm

    ZelBitBtn *bVendite = nullptr, *bCarico = nullptr, *cxImporta = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *PagVendite = nullptr, *PagCarico = nullptr;
    zel::ui::TPopupEdit *Cliente = nullptr, *Fornitore = nullptr;
    zel::ui::TDBLookupComboBox* NomeDoc = nullptr;  // over DsNomiDoc: name and numbering
    zel::ui::TComboBox* TipoMovimento = nullptr;
    zel::ui::TCheckBox* IVAINV = nullptr;
    zel::ui::TProgressBar* Progresso = nullptr;  // the CUSTOM sale's rows done, in percent
    zel::ui::TDataSource *DsIMP = nullptr, *DsNomiDoc = nullptr;
    zel::ui::TDBGrid* gImportaDaTerminale = nullptr;

    // The watch's hand-over: the file read into the preview (a FORMULA file adds
    // to it, the others replace it); `importato` once its rows were transferred.
    void Importa(TTerminale tipo, const std::string& file, std::function<void()> importato) override;

    void bVenditeClick();
    void bCaricoClick();
    void cxImportaClick();
    void ClienteChange();
    void FornitoreChange();
    void NomeDocChange();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

    // A customer or supplier chosen in its search (0: none).
    void SceltoCliente(int ID_CLI);
    void SceltoFornitore(int ID_FOR);
    int ID_CLI() const { return idCli_; }
    int ID_FOR() const { return idFor_; }
    int ID_NOMEDOC() const;
    zel::db::Dataset& IMP() { return imp_; }
    TRicerca& RicercaClienti() { return *popCCC_; }
    TRicerca& RicercaFornitori() { return *popFORN_; }

private:
    // A CUSTOM file through the template, or through the columns the user maps;
    // false when the user gave none.
    bool LeggiCustomConModello(const std::string& file, TLetturaTerminale& l);
    void MostraRighe(const std::vector<TRigaTerminale>& righe, bool aggiungi);
    std::vector<TRigaTerminale> RigheAnteprima();
    bool ImportaInVendita();
    bool ImportaInCarico();
    void Avvisa(const std::string& t) const;
    // The workstation's grid layouts (empty: none kept).
    std::string FileGriglie() const;
    TAmbienteDocumenti amb_;
    zel::db::Dataset imp_;
    zel::db::Dataset nomiDoc_;  // ID_NOMEDOC, NOMEDOC, NUM
    std::vector<std::pair<std::string, std::string>> tipi_;
    std::unique_ptr<TRicerca> popCCC_, popFORN_;
    // The files whose rows the preview holds, each put away once.
    std::map<std::string, std::function<void()>> importati_;
    int idCli_ = 0, idFor_ = 0;
    bool carica_ = false;
    bool custom_ = false;  // the last file read was a CUSTOM one
};

}  // namespace zelvora
