#pragma once
// TFEtichette ("Etichette"): label prints of items, customers or suppliers. One
// page per kind with its list (subject and number of labels), beside the
// template picker of the kind's report area; print, preview and design first
// write the page's label table (unless it still holds the list).
#include <array>
#include <memory>

#include "app/core/windows/WindowsForms.h"
#include "app/reports/windows/U_CaricaReport.h"
#include "app/stock/U_Etichette.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "app/stock/windows/U_ApriMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TPopupScheda;

class TFEtichette : public TShapedForm, public IDestinazioneVarianti {
public:
    TFEtichette(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFEtichette() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_Etichette.zfm

    zel::ui::TSpeedButton *Articoli = nullptr, *Clienti = nullptr, *Fornitori = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *PagArticoli = nullptr, *PagClienti = nullptr, *PagFornitori = nullptr;
    zel::ui::TDBPopupEdit *cxArticolo = nullptr, *cxCliente = nullptr, *cxFornitore = nullptr;
    zel::ui::TDataSource *DsArticoli = nullptr, *DsClienti = nullptr, *DsFornitori = nullptr;
    zel::ui::TDBGrid *GArticoli = nullptr, *GClienti = nullptr, *GFornitori = nullptr;
    zel::ui::TComboBox* cxCategoria = nullptr;
    zel::ui::TButton *btnArticoliCategorie = nullptr, *btnArticoliTutti = nullptr, *btnClientiTutti = nullptr,
                     *btnFornitoriTutti = nullptr;
    zel::ui::TPanel* PannelloReport = nullptr;
    TFrmCaricaReport* FrmCaricaReport1 = nullptr;

    TListeEtichette& Liste() { return liste_; }
    TTipoEtichette Tipo() const { return tipo_; }
    // The page of a kind; the picker lists the kind's area.
    void MostraPagina(TTipoEtichette t);
    // A subject chosen on the page shown (an item with variants through the
    // colour x size picker: the child picked is the row).
    void Scegli(int id);
    void VarianteScelta(int ID_AAA) override;
    void VariantiCaricate(const std::vector<TQuantitaVariante>& righe) override;

    void PaginaClick(zel::ui::TObject* Sender);
    void btnArticoliTuttiClick();
    void btnClientiTuttiClick();
    void btnFornitoriTuttiClick();
    void btnCancellaClick();
    void btnArticoliCategorieClick();
    void FrmCaricaReport1BtnStampaClick();
    void FrmCaricaReport1BtnVideoClick();
    void FrmCaricaReport1BtnDesignerClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    // Writes the label table of the page shown; false (with the error shown) when it failed.
    bool ScriviTabella();
    void Mostra(TTipoEtichette t);
    void Varianti(int id);
    zel::db::Dataset& Righe(TTipoEtichette t) { return righe_[static_cast<std::size_t>(t)]; }
    TAmbienteMagazzino amb_;
    TListeEtichette liste_;
    TTipoEtichette tipo_ = TTipoEtichette::Articoli;
    std::array<zel::db::Dataset, 3> righe_;
    std::array<std::unique_ptr<TPopupScheda>, 3> scelte_;
    std::vector<int> categorie_;
    bool carica_ = false;
};

}  // namespace zelvora
