#include "app/core/windows/S_ScegliAzFinestra.h"

#include <stdexcept>

#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/core/U_ZelRisorseGrafiche.h"
#include "platform/ui/Dialogs.h"

namespace zelvora {

using namespace zel::ui;

TFinestraScegliAz::TFinestraScegliAz(TComponent* AOwner, TAmbienteScegliAz amb)
    : TShapedForm(AOwner),
      amb_(std::move(amb)),
      aziende_(zel::db::Dataset::CreateInMemory(
          {{"Azienda", zel::db::FieldType::String, 80}, {"OK", zel::db::FieldType::Boolean}})) {
    if (!amb_.VarGlob) throw std::invalid_argument("TFinestraScegliAz: settings missing");
    CAvviso messaggio = amb_.Messaggio ? amb_.Messaggio : CAvviso([](const std::string& t) { ShowMessage(t); });
    logica_ = std::make_unique<TFScegliAz>(*amb_.VarGlob, std::move(messaggio), amb_.Termina, amb_.Caption);

    SetName("FScegliAz");
    SetCaption("Scegli azienda");
    SetBorderStyle(TFormBorderStyle::bsNone);
    SetPosition(poDesktopCenter);
    SetBounds(0, 0, 420, 330);

    dsAziende = new TDataSource(this);
    dsAziende->SetName("dsAziende");
    dsAziende->SetAutoEdit(false);
    dsAziende->SetDataSet(&aziende_);
    grdAziende = new TDBGrid(this);
    grdAziende->SetName("grdAziende");
    grdAziende->SetParent(this);
    grdAziende->SetBounds(16, 36, 388, 236);
    grdAziende->SetReadOnly(true);
    grdAziende->SetOptions(dgTitles | dgColLines | dgRowLines | dgRowSelect | dgAlwaysShowSelection);
    grdAziende->AddColumn("Azienda", "Azienda", 360).Tag = 0;  // ColAziende
    TColumn& ok = grdAziende->AddColumn("OK", "OK", 30);        // colDisponibile
    ok.Visible = false;
    grdAziende->ColumnsChanged();
    grdAziende->SetDataSource(dsAziende);

    BtnOk = new ZelBitBtn(this);
    BtnOk->SetName("BtnOk");
    BtnOk->SetParent(this);
    BtnOk->SetCaption("OK");
    BtnOk->SetBounds(158, 288, 104, 25);
    BtnOk->OnClick = [this](TObject*) { BtnOkClick(); };

    OnCreate = [this](TObject*) { FormCreate(); };
    OnClose = [this](TObject*, TCloseAction&) { FormClose(); };
}

TFinestraScegliAz::~TFinestraScegliAz() {
    // The grid must not outlive the rows it shows.
    dsAziende->SetDataSet(nullptr);
}

void TFinestraScegliAz::FormCreate() {
    if (amb_.Bmp) {
        ZelOKBot(*BtnOk, *amb_.Bmp);
        BtnOk->Disegna();
    }
    logica_->FormCreate();
    aziende_.EmptyDataSet();
    for (const TRigaAzienda& r : logica_->Righe()) aziende_.LoadRow({r.Nome, r.Disponibile});
    aziende_.First();
    grdAziende->ColumnsChanged();
    SetActiveControl(grdAziende);
}

void TFinestraScegliAz::BtnOkClick() {
    if (logica_->ScegliAzienda(grdAziende->Row())) SetModalResult(mrOk);
    if (!Modal() && ModalResult() == mrOk) Close();
}

void TFinestraScegliAz::FormClose() { logica_->FormClose(); }

const TStileRiga* TFinestraScegliAz::grdAziendeStylesGetContentStyle(int riga) const {
    const auto& righe = logica_->Righe();
    if (riga < 0 || riga >= static_cast<int>(righe.size())) return nullptr;
    return righe[static_cast<std::size_t>(riga)].Disponibile ? nullptr : &cxStyleGrigio;
}

void ScegliAziendaModale(TAmbienteScegliAz amb) {
    Owned<TFinestraScegliAz> f(CreateForm<TFinestraScegliAz>(nullptr, std::move(amb)));
    f->ShowModal();
}

}  // namespace zelvora
