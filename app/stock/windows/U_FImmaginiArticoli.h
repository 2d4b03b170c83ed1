#pragma once
// The item pictures' tools, thin over U_ImportaImmagini: the import of a folder
// of pictures onto the items by their codes, and the picture maintenance (empty
// captions filled from the files, the folder's files read back into captions).
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_ImportaImmagini.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFImportaImmagini : public TShapedForm {
public:
    TFImportaImmagini(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFImportaImmagini() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FImportaImmagini.zfm

    zel::ui::TComboBox *cxCampo = nullptr, *cxSlot = nullptr;
    zel::ui::TEdit *Cartella = nullptr, *Prefisso = nullptr, *Postfisso = nullptr, *Sostituisci = nullptr, *Con = nullptr;
    ZelBitBtn *BtnImporta = nullptr, *BtnCopia = nullptr;
    zel::ui::TDataSource* DsLista = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    zel::ui::TPanel* Sfondo = nullptr;

    // Lists the folder's files with the item each one links to.
    void ImportaClick();
    // Copies every row marked for import; a row's error is shown and the next follows.
    void CopiaClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormResize();
    void FormClose(zel::ui::TCloseAction& Action);
    const std::vector<TRigaImportaImmagine>& Righe() const { return righe_; }

private:
    void Mostra();
    void Copia(std::size_t i);
    TAmbienteMagazzino amb_;
    std::vector<TRigaImportaImmagine> righe_;
    zel::db::Dataset lista_;
    bool mostra_ = false;
};

class TFArticoliImmagini : public TShapedForm {
public:
    TFArticoliImmagini(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFArticoliImmagini() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FArticoliImmagini.zfm

    ZelBitBtn *BtnManutenzione = nullptr, *BtnCerca = nullptr;
    zel::ui::TProgressBar* Avanzamento = nullptr;
    zel::ui::TDataSource *DsArticoli = nullptr, *DsFile = nullptr;
    zel::ui::TDBGrid *GrigliaArticoli = nullptr, *GrigliaFile = nullptr;

    void ManutenzioneClick();
    void CercaClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void MostraArticoli();
    TAmbienteMagazzino amb_;
    std::vector<TImmaginiArticolo> articoli_;
    zel::db::Dataset vista_, file_;
};

}  // namespace zelvora
