#pragma once
// TFGestioneVarianti: a parent's children ("Gestione varianti"). The head shows
// the parent and takes the values the "*" and copy buttons write into every
// child (each copy asked, one transaction, then the window reloads); the grid
// edits the children's codes, purchase price and warehouse, the price tab the
// focused child's prices; every change is written at once and a failure shown.
#include <memory>
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_GestioneVarianti.h"
#include "app/stock/U_VariantiArticolo.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "app/stock/windows/U_ApriMagazzino.h"
#include "app/records/windows/U_AggiuntiviScheda.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFGestioneVarianti : public TShapedForm, public IFinestraGestioneVarianti {
public:
    TFGestioneVarianti(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFGestioneVarianti() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FGestioneVarianti.zfm

    zel::ui::TEdit *CODN = nullptr, *CODA = nullptr, *DES = nullptr, *Marca = nullptr, *ACQ = nullptr,
                   *SCONTO1 = nullptr, *QUA_1 = nullptr, *SCONTO2 = nullptr, *QUA_2 = nullptr;
    zel::ui::TComboBox *ID_M = nullptr, *NuovaTaglia = nullptr, *NuovoColore = nullptr, *NuovoAltro = nullptr;
    ZelBitBtn *cxCopiaCODN = nullptr, *cxCopiaCODA = nullptr, *cxCopiaMarca = nullptr, *cxCopiaID_M = nullptr,
              *cxCopiaACQ = nullptr, *cxCopiaSconti = nullptr, *cxRicarichi = nullptr, *cxCopiaDescEstesa = nullptr,
              *cxCopiaFornitore = nullptr, *cxNuovaVariante = nullptr, *cxGeneraCodAlfa = nullptr;
    zel::ui::TDataSource *DsVarianti = nullptr, *DsListiniColori = nullptr, *DsAAA_DES = nullptr, *DsAAA_FOR = nullptr;
    zel::ui::TDBGrid *GrigliaVarianti = nullptr, *GrigliaListini = nullptr, *GrigliaDescrizioni = nullptr,
                     *GrigliaFornitori = nullptr;
    zel::ui::TPageControl* PagineFiglio = nullptr;
    zel::ui::TCheckBox* cxCD = nullptr;
    zel::ui::TTabSheet *PagListini = nullptr, *PagDescrizioni = nullptr, *PagFornitori = nullptr,
                       *PagAggiuntivi = nullptr, *PagImmagini = nullptr;
    // The focused child's three pictures, shown only (their buttons stay disabled:
    // pictures are kept from the item card).
    zel::ui::TPageControl* PagineFoto = nullptr;
    zel::ui::TImage *Foto1 = nullptr, *Foto2 = nullptr, *Foto3 = nullptr;
    ZelBitBtn *cxCancellaFoto = nullptr, *cxApriFoto = nullptr, *cxCopiaFoto = nullptr, *cxIncollaFoto = nullptr;
    // The parent's own extra fields, shown only.
    zel::ui::TScrollBox* sbAggiuntivi = nullptr;

    void CaricaPadre(int ID_AAA) override;
    int ChiaveListini() const { return FchiaveListini; }

    void FormClose(zel::ui::TCloseAction& Action);
    void cxCopiaID_MClick() { Copia(TCopiaVarianti::Magazzino); }
    void cxCopiaCODNClick() { Copia(TCopiaVarianti::CodiceNumerico); }
    void cxCopiaCODAClick() { Copia(TCopiaVarianti::CodiceAlfa); }
    void cxCopiaACQClick() { Copia(TCopiaVarianti::PrezzoAcquisto); }
    void cxCopiaMarcaClick() { Copia(TCopiaVarianti::Marca); }
    void cxCopiaScontiClick() { Copia(TCopiaVarianti::Sconti); }
    void cxRicarichiClick() { Copia(TCopiaVarianti::Listini); }
    void cxCopiaDescEstesaClick() { Copia(TCopiaVarianti::DescEstese); }
    void cxCopiaFornitoreClick() { Copia(TCopiaVarianti::Fornitore); }
    // A child of the size, colour and other value chosen, written at once with the parent's codes and prices.
    void VARIANTINewRecord();
    // The children are always all in the grid; the box lets the user order them by a column.
    void cxCDClick();
    // The code generator for this parent (modeless).
    void cxGeneraCodAlfaClick();

private:
    std::unique_ptr<TAggiuntiviScheda> aggiuntivi_;
    void MostraFoto();
    void Copia(TCopiaVarianti c);
    // The focused child's price tab (again when the child changed).
    void VARIANTIAfterScroll();
    void CaricaListini();
    void MostraListini();
    // A child's column edited: written at once.
    void ApplicaModifiche(const std::string& campo, const zel::db::Field& f);
    void CambioPrezzo(const std::string& campo, const zel::db::Field& f);
    // Runs a write in one transaction; false after the failure was shown.
    bool Scrivi(const std::function<void(zel::db::Transaction&)>& f);
    TAmbienteMagazzino amb_;
    int FID_AAA = 0, FchiaveListini = -1, ID_ListinoSconto = 0;
    std::vector<int> magazzini_;
    std::vector<TNomeVariante> taglie_, colori_, altri_;
    zel::db::Dataset varianti_, listini_, descrizioni_, fornitori_;
    std::vector<TDescrizioneFiglio> righeDes_;
    std::vector<TFornitoreFiglio> righeFor_;
    // The focused child's descriptions and suppliers shown again; a row posted written at once.
    void CaricaSchede();
    void AAA_DESBeforePost();
    void AAA_FORBeforePost();
    std::vector<TPrezziVariante> prezzi_;  // the focused child's (one or none)
    bool Cambio = false;
};

}  // namespace zelvora
