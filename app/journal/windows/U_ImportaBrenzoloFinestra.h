#pragma once
// TFImportaBrenzolo Brenzolo "el importador": a marketplace order file's orders and
// lines, reviewed and completed, then turned into sales documents; the import's
// settings on the page "Impostazioni". TFBrenzoloArticoliNuovi "Brenzolo articoli
// nuovi": the lines whose item was not found, where one can be chosen.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/journal/U_ImportaBrenzolo.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFBrenzoloArticoliNuovi : public TShapedForm {
public:
    TFBrenzoloArticoliNuovi(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb, std::vector<TRigaBrenzolo>& righe);
    ~TFBrenzoloArticoliNuovi() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_BrenzoloArticoliNuovi.zfm

    zel::ui::TDataSource* DsNuovi = nullptr;
    zel::ui::TDBGrid* cxGrid1 = nullptr;
    zel::ui::TButton* cxChiudi = nullptr;
    void ChiudiClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    zel::db::Dataset& Nuovi() { return nuovi_; }

private:
    TAmbienteRecord amb_;
    std::vector<TRigaBrenzolo>& righe_;
    std::vector<std::size_t> indici_;
    zel::db::Dataset nuovi_;
    bool carica_ = true;
};

class TFImportaBrenzolo : public TShapedForm {
public:
    TFImportaBrenzolo(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFImportaBrenzolo() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ImportaBrenzolo.zfm

    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TButton *btnApriFile = nullptr, *cxArticoliNuovi = nullptr, *cxImporta = nullptr;
    zel::ui::TDataSource *DsOrdini = nullptr, *DsRighe = nullptr, *DsPagamenti = nullptr, *DsCodici = nullptr;
    zel::ui::TDBGrid *cxGrid1 = nullptr, *cxGrid2 = nullptr, *GrPagamenti = nullptr, *GrCodici = nullptr;
    zel::ui::TComboBox* cxDocumento = nullptr;
    zel::ui::TEdit *cxSpedizione = nullptr, *cxAssicurazione = nullptr, *cxContrassegno = nullptr;

    void btnApriFileClick();
    // Reads an order file (a name not ending in ".csv" is left alone).
    void ApriFile(const std::string& file);
    void cxArticoliNuoviClick();
    void cxImportaClick();
    void cxDocumentoPropertiesEditValueChanged();
    void SpeseExit(zel::ui::TObject* Sender);
    void AggiungiPagamentoClick();
    void EliminaPagamentoClick();
    void AggiungiCodiceClick();
    void EliminaCodiceClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

    TFileBrenzolo& File() { return file_; }
    const TImpostazioniBrenzolo& Impostazioni() const { return imp_; }
    zel::db::Dataset& Ordini() { return ordini_; }
    zel::db::Dataset& Pagamenti() { return pagamenti_; }

private:
    void MostraOrdini();
    void MostraRighe();
    void CaricaImpostazioni();
    void MostraSpese();
    std::string Articolo(int id);
    // The settings grids (payments, codes): a new row, and the current one deleted
    // with its stored row, the settings read again.
    // A settings row posted (kind 'P' payments with their value, 'C' codes): written
    // at once, its key taken back.
    void RigaScritta(zel::db::Dataset& d, char tipo, bool conValore);
    static void AggiungiRiga(zel::db::Dataset& d);
    void EliminaRiga(zel::db::Dataset& d);

    TAmbienteRecord amb_;
    TImpostazioniBrenzolo imp_;
    TFileBrenzolo file_;
    std::vector<int> documenti_;
    zel::db::Dataset ordini_, righe_, pagamenti_, codici_;
    bool carica_ = true;
};

}  // namespace zelvora
